#include "tools/pixpower/panel/panel_row_cache.h"

#include <cstring>

namespace pixpower {

PanelRowCache::Row PanelRowCache::rowOf(const std::vector<Piece>& bytes) {
    // Eight bytes at a time, multiplied and folded, in four lanes that do not wait on each
    // other: fast, and any difference is checked against the bytes kept.
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (const Piece& piece : bytes) {
        const unsigned char* p = static_cast<const unsigned char*>(piece.data);
        uint64_t lane[4] = {h ^ piece.size, h + 1, h + 2, h + 3};
        size_t i = 0;
        for (; i + 32 <= piece.size; i += 32) {
            for (int k = 0; k < 4; ++k) {
                uint64_t word;
                memcpy(&word, p + i + 8 * k, 8);
                lane[k] = (lane[k] ^ word) * 0xff51afd7ed558ccdull;
                lane[k] ^= lane[k] >> 32;
            }
        }
        h = ((lane[0] * 0xc4ceb9fe1a85ec53ull) ^ lane[1]) * 0xc4ceb9fe1a85ec53ull;
        h = ((h ^ lane[2]) * 0xc4ceb9fe1a85ec53ull ^ lane[3]) * 0xc4ceb9fe1a85ec53ull;
        for (; i + 8 <= piece.size; i += 8) {
            uint64_t word;
            memcpy(&word, p + i, 8);
            h = (h ^ word) * 0xc4ceb9fe1a85ec53ull;
            h ^= h >> 32;
        }
        for (; i < piece.size; ++i) h = (h ^ p[i]) * 0xc4ceb9fe1a85ec53ull;
    }
    return Row{bytes, h ^ (h >> 29)};
}

bool PanelRowCache::same(const Entry& kept, const std::vector<Piece>& bytes) const {
    size_t at = 0;
    for (const Piece& piece : bytes) {
        if (kept.bytesSize - at < piece.size || memcmp(bytes_.data() + kept.bytesAt + at, piece.data, piece.size) != 0) return false;
        at += piece.size;
    }
    return at == kept.bytesSize;
}

bool PanelRowCache::find(const Row& row, std::vector<double>* sums) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = rows_.find(row.hash);
    if (found == rows_.end() || !same(found->second, row.bytes)) return false;
    const Entry& e = found->second;
    sums->assign(sums_.begin() + ptrdiff_t(e.sumsAt), sums_.begin() + ptrdiff_t(e.sumsAt + e.sumsSize));
    return true;
}

void PanelRowCache::store(const Row& row, const std::vector<double>& sums) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Counted by the rows stored, not the rows kept, so that the buffers stay bounded
    // however often one hash comes back; and by their bytes, so that wide rows do too.
    size_t size = 0;
    for (const Piece& piece : row.bytes) size += piece.size;
    if (++stored_ > maxRows_ || bytes_.size() + size > kMostBytes) rows_.clear(), bytes_.clear(), sums_.clear(), stored_ = 1;
    Entry e{bytes_.size(), 0, sums_.size(), sums.size()};
    for (const Piece& piece : row.bytes) {
        const char* p = static_cast<const char*>(piece.data);
        bytes_.insert(bytes_.end(), p, p + piece.size);
        e.bytesSize += piece.size;
    }
    sums_.insert(sums_.end(), sums.begin(), sums.end());
    rows_[row.hash] = e;  // a row of the same hash before: its bytes stay in the buffer, unused
}

}  // namespace pixpower
