#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pixpower/input/ffmpeg_owners.h"

namespace pixpower {

// A pixel's samples and its powers at the measured levels a tag asks for, side by side: one
// line of the cache.
struct PanelMemoEntry {
    uint32_t samples, unused;
    double power[2];  // read only where the samples match
};

// The last 4:2:0 frame one thread evaluated, and the sums of its blocks of sixteen pixels.
// An encoder copies most blocks of a frame that scrolls or stands from the frame before,
// bit for bit, even where the rows they make up differ somewhere: a block of the next frame
// whose bytes are those of the block at the same place here, or where the content has moved
// to, takes its sums from here (the same pixels, so the same sums to the last bit), and a
// row that repeats one of its rows whole, that row's sums.
struct PanelLastFrame {
    FramePtr frame;      // a reference to its planes, which it keeps
    std::string tag;     // the conversion, size, model and levels its sums are of
    uint32_t blocksPerRow = 0;
    std::vector<double> sums[2];    // each row's whole blocks, row after row
    std::vector<double> spare[2];   // the room of the frame before it, for the next
    std::vector<double> rowSums[2];  // each row's
    std::vector<uint8_t> rowKnown;  // rows whose sums and blocks' sums are all there
    // The powers of the samples its frames met, for the next frame of its tag: a scrolled
    // photograph's colours come back frame after frame.
    std::vector<PanelMemoEntry> memo;
    std::vector<size_t> memoLevels;  // the measured levels they are of
};

}  // namespace pixpower
