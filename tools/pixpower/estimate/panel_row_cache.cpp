/*
 * Remembers row sums in a hash map keyed by a 64-bit hash of the row's bytes. Both find and store
 * hash before taking the mutex, so threads hold each other up only around the map itself. A key
 * match is then confirmed against the kept bytes, so a collision reads as a miss.
 */
#include "tools/pixpower/estimate/panel_row_cache.h"

#include <cstring>

namespace pixpower {

uint64_t PanelRowCache::hashOf(const std::vector<Piece>& bytes) {
    // Eight bytes at a time, multiplied and folded: fast, and any difference is checked
    // against the bytes kept.
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (const Piece& piece : bytes) {
        const unsigned char* p = static_cast<const unsigned char*>(piece.data);
        // The size goes into the hash, so a row must be cut into the same pieces to be found
        // again, though same() compares only the joined bytes.
        h = (h ^ piece.size) * 0xc4ceb9fe1a85ec53ull;
        size_t i = 0;
        for (; i + 8 <= piece.size; i += 8) {
            uint64_t word;
            memcpy(&word, p + i, 8);
            h = (h ^ word) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        for (; i < piece.size; ++i) h = (h ^ p[i]) * 0xc4ceb9fe1a85ec53ull;
    }
    return h ^ (h >> 29);
}

bool PanelRowCache::same(const std::string& kept, const std::vector<Piece>& bytes) {
    size_t at = 0;
    for (const Piece& piece : bytes) {
        // `at` never passes kept.size(), so the subtraction cannot wrap, and the size test keeps
        // memcmp inside `kept`.
        if (kept.size() - at < piece.size || memcmp(kept.data() + at, piece.data, piece.size) != 0) return false;
        at += piece.size;
    }
    return at == kept.size();
}

bool PanelRowCache::find(const std::vector<Piece>& bytes, std::vector<double>* sums) {
    const uint64_t key = hashOf(bytes);
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = rows_.find(key);
    if (found == rows_.end() || !same(found->second.bytes, bytes)) return false;
    *sums = found->second.sums;
    return true;
}

void PanelRowCache::store(const std::vector<Piece>& bytes, const std::vector<double>& sums) {
    const uint64_t key = hashOf(bytes);
    std::string kept;
    for (const Piece& piece : bytes) kept.append(static_cast<const char*>(piece.data), piece.size);
    std::lock_guard<std::mutex> hold(mutex_);
    if (rows_.size() >= maxRows_) rows_.clear();
    // Two rows with one hash share a slot: the later replaces the earlier.
    rows_[key] = Entry{std::move(kept), sums};
}

}  // namespace pixpower
