#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pixpower {

// The panel model's sums of rows already evaluated, by the rows' bytes as decoded: a
// recording that scrolls shows most of one frame's rows again in the next, and a row's sum
// is a function of its bytes alone, so taking it from here changes no bit of any figure.
// Shared by the threads that measure one recording's frames; at most `maxRows` rows (and
// 32 MB of their bytes) are kept (then it starts again), each with its bytes, so that a row
// is taken only for one with the very same bytes. A row's bytes are given as pieces (a tag,
// then its planes), read in place.
class PanelRowCache {
public:
    struct Piece {
        const void* data;
        size_t size;
    };
    explicit PanelRowCache(size_t maxRows = 8192) : maxRows_(maxRows) {}

    // A row's bytes with their hash, taken once for find and then store.
    struct Row {
        const std::vector<Piece>& bytes;
        uint64_t hash;
    };
    static Row rowOf(const std::vector<Piece>& bytes);
    // The sums stored for a row of exactly these bytes, into *sums; false when there are none.
    bool find(const Row& row, std::vector<double>* sums);
    void store(const Row& row, const std::vector<double>& sums);

private:
    // A row's bytes and sums, where they lie in the buffers below: the buffers keep their
    // room when the cache starts again, so that storing a row seldom allocates.
    struct Entry {
        size_t bytesAt, bytesSize, sumsAt, sumsSize;
    };
    bool same(const Entry& kept, const std::vector<Piece>& bytes) const;

    const size_t maxRows_;
    std::mutex mutex_;
    std::unordered_map<uint64_t, Entry> rows_;
    std::vector<char> bytes_;
    std::vector<double> sums_;
    size_t stored_ = 0;  // rows stored since it started again
    static constexpr size_t kMostBytes = size_t{32} << 20;
};

}  // namespace pixpower
