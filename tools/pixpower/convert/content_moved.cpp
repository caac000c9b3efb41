/*
 * Estimates a vertical scroll between two frames by taking one block of sixteen pixels on each of
 * seven evenly spaced rows and letting the shifts they find vote. Each block is looked for in the
 * earlier frame along its own column, nearest rows first, so the smallest shift that fits wins. A
 * row with no usable block, or no match, casts no vote.
 */
#include "tools/pixpower/convert/content_moved.h"

#include <algorithm>

namespace pixpower {
namespace {

// The same of the block at x of row `row` of `a` and the one at x of row `rowB` of `b`.
bool sameBlockAt(const Yuv420Planes& a, int row, const Yuv420Planes& b, int rowB, int x) {
    const Yuv420Row r = a.rowAt(row), rB = b.rowAt(rowB);
    return sameBlock(r.y + x, r.u + (x >> 1), r.v + (x >> 1), rB.y + x, rB.u + (x >> 1), rB.v + (x >> 1));
}

}  // namespace

bool contentMoved(const Yuv420Planes& before, const Yuv420Planes& now, int height, int* moved) {
    constexpr int kProbes = 7;
    int found[kProbes], n = 0;
    for (int i = 1; i <= kProbes; ++i) {
        const int y = int(int64_t(height) * i / (kProbes + 1));
        const uint8_t* luma = now.y + ptrdiff_t(y) * now.yStride;
        int x = 0;
        // The multiplication repeats the first pixel's byte eight times. A block of even luma is
        // skipped because it would match in too many places.
        while (x + 16 <= now.width && load64(luma + x) == 0x0101010101010101ull * luma[x] &&
               load64(luma + x + 8) == 0x0101010101010101ull * luma[x])
            x += 16;
        if (x + 16 > now.width) continue;
        for (int d = 0; d < height; ++d) {
            // A block now at row 100 that was at row 90 gives d = 10, so positive means down.
            if (y - d >= 0 && sameBlockAt(before, y - d, now, y, x)) {
                found[n++] = d;
                break;
            }
            if (d > 0 && y + d < height && sameBlockAt(before, y + d, now, y, x)) {
                found[n++] = -d;
                break;
            }
        }
    }
    int best = 0, bestVotes = 0;
    for (int i = 0; i < n; ++i) {
        const int votes = int(std::count(found, found + n, found[i]));
        // Strictly greater, so a tie goes to the shift found higher up in the frame.
        if (votes > bestVotes) best = found[i], bestVotes = votes;
    }
    *moved = best;
    return n > 0;
}

}  // namespace pixpower
