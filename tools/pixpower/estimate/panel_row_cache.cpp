#include "tools/pixpower/estimate/panel_row_cache.h"

#include <cstring>

namespace pixpower {

uint64_t PanelRowCache::hashOf(const std::string& bytes) {
    // Eight bytes at a time, multiplied and folded: fast, and any difference is checked
    // against the bytes kept.
    uint64_t h = 0x9e3779b97f4a7c15ull ^ bytes.size();
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 29);
}

bool PanelRowCache::find(const std::string& bytes, std::vector<double>* sums) {
    const uint64_t key = hashOf(bytes);
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = rows_.find(key);
    if (found == rows_.end() || found->second.bytes != bytes) return false;
    *sums = found->second.sums;
    return true;
}

void PanelRowCache::store(const std::string& bytes, const std::vector<double>& sums) {
    const uint64_t key = hashOf(bytes);
    std::lock_guard<std::mutex> hold(mutex_);
    if (rows_.size() >= maxRows_) rows_.clear();
    rows_[key] = Entry{bytes, sums};
}

}  // namespace pixpower
