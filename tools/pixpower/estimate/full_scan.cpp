#include "tools/pixpower/estimate/full_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pixpower {

namespace {

// Two pixels a 64-bit word: masking keeps red and blue (or, shifted, green and alpha) in
// 16-bit lanes, so one add sums two channels of two pixels. A lane takes 256 words of at
// most 255 before it could wrap; then it is folded into the 64-bit sums.
constexpr uint64_t kLanes = 0x00ff00ff00ff00ffull;
constexpr uint64_t kWordsPerChunk = 256;

uint64_t lane(uint64_t word, int k) { return (word >> (16 * k)) & 0xffff; }

// Wider vectors where the processor has them, chosen once at load. Not under the
// sanitizers: the choice runs before ThreadSanitizer's runtime is up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void addWords(const uint8_t* p, uint64_t words, uint64_t sums[4]) {
    while (words > 0) {
        const uint64_t n = words < kWordsPerChunk ? words : kWordsPerChunk;
        uint64_t redBlue = 0, greenAlpha = 0;
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t word;
            memcpy(&word, p + 8 * i, 8);
            redBlue += word & kLanes;
            greenAlpha += (word >> 8) & kLanes;
        }
        sums[0] += lane(redBlue, 0) + lane(redBlue, 2);
        sums[2] += lane(redBlue, 1) + lane(redBlue, 3);
        sums[1] += lane(greenAlpha, 0) + lane(greenAlpha, 2);
        sums[3] += lane(greenAlpha, 1) + lane(greenAlpha, 3);
        p += 8 * n;
        words -= n;
    }
}

}  // namespace

void FullScan::add(const uint8_t* p, uint64_t count) {
    count_ += count;
    uint64_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The lanes hold bytes in memory order only on a little-endian host.
    addWords(p, count / 2, sums_);
    i = count / 2 * 2;
    p += 8 * (count / 2);
#endif
    for (; i < count; ++i, p += 4) {
        for (int k = 0; k < 4; ++k) sums_[k] += p[k];
    }
}

void FullScan::addSums(const uint64_t rgb[3], uint64_t count) {
    count_ += count;
    for (int k = 0; k < 3; ++k) sums_[k] += rgb[k];
}

zelolun::ChannelAverages FullScan::averages() const {
    zelolun::ChannelAverages averages{0, 0, 0};
    if (count_ == 0) return averages;
    averages.red = static_cast<uint32_t>(sums_[0] / count_);
    averages.green = static_cast<uint32_t>(sums_[1] / count_);
    averages.blue = static_cast<uint32_t>(sums_[2] / count_);
    return averages;
}

zelolun::ChannelAverages averageEveryPixel(const zelolun::PixelImage& image) {
    FullScan scan;
    if (image.pixels != nullptr) scan.add(image.pixels, uint64_t{image.width} * image.height);
    return scan.averages();
}

}  // namespace pixpower
