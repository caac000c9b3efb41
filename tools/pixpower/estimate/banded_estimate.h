#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "model/power_estimator.h"
#include "tools/pixpower/input/ffmpeg_owners.h"
#include "tools/pixpower/convert/frame_colour.h"
#include "tools/pixpower/estimate/full_scan.h"
#include "tools/pixpower/convert/rgba_converter.h"
#include "tools/pixpower/convert/yuv420_arithmetic.h"

namespace pixpower {

// A decoded frame's sampled and full-image channel averages, from a conversion to RGBA
// that goes band by band through a buffer small enough to stay in the cache: the frame
// is never written out whole, which on many threads at once is what memory bandwidth
// cannot keep up with. The sampled averages are those of the device's pattern
// (pixPowerSamplePattern), truncated as the estimator truncates, so
// evaluatePixPowerModel on them gives exactly what estimatePixPower gives on the whole
// converted frame. One per thread.
class BandedEstimator {
public:
    struct Averages {
        zelolun::ChannelAverages sampled;
        zelolun::ChannelAverages full;
    };
    // The sampled averages at each of several counts, in their order, from one pass.
    struct AveragesAtCounts {
        std::vector<zelolun::ChannelAverages> sampled;
        zelolun::ChannelAverages full;
        // The rows the one pass took, from the first: whether each repeats the row above it
        // (addYuv420Sums), for whoever reads them next. Empty where it took none.
        std::vector<uint8_t> repeatsAbove;
    };

    // How 8-bit planar 4:2:0 frames are summed: straight from the planes where swscale's
    // conversion was checked to be the same arithmetic, or always through RGBA bands (to
    // compare the two).
    enum class Route { Fastest, ThroughRgba };
    explicit BandedEstimator(Route route = Route::Fastest) : route_(route) {}

    // Throws Failure (with no subject) when the frame's pixels cannot be converted. The
    // colour details are the frame's own but where `override` gives them.
    Averages channelAverages(const AVFrame* frame, int32_t samples, const ColourOverride& override = {});
    AveragesAtCounts channelAverages(const AVFrame* frame, const std::vector<int32_t>& counts,
                                     const ColourOverride& override = {});

private:
    // What a converter was made for.
    struct ScalerKey {
        int format, width, rows;
        bool fullRange;
        int matrix;
        bool operator==(const ScalerKey& o) const {
            return format == o.format && width == o.width && rows == o.rows &&
                   fullRange == o.fullRange && matrix == o.matrix;
        }
    };
    struct Scaler {
        ScalerPtr context;
        ScalerKey key{};
    };

    struct Sums;  // a frame's full and sampled sums as they are added up
    // 8-bit planar 4:2:0 straight from its planes, where swscale converts it with the same
    // arithmetic: the rows that took (from the first), 0 where it does not apply.
    int addOnePass(const AVFrame* frame, const FrameColour& colour, int bandRows, Sums& sums,
                   std::vector<uint8_t>* repeatsAbove);
    // Rows from `first` on, converted to RGBA band by band.
    void addThroughRgba(const AVFrame* frame, const FrameColour& colour, int first, int bandRows, Sums& sums);

    // rgbaConverter's converter, made anew only when the layout, size or colour details
    // change: setting the colour details rebuilds tables.
    static SwsContext* converterFor(Scaler& scaler, const AVFrame* frame, int rows, const FrameColour& colour);

    static constexpr int kBandRows = 32;
    // swscale's vector code may store a few bytes past the last row: slack after it.
    static constexpr size_t kSlack = 256;

    // The last frame summed in one pass, by reference (its format and size are its own),
    // the coefficients it was summed with, and its rows' sums, three a row: the next frame
    // of its format, size and coefficients takes what it repeats from it (Yuv420Before).
    struct OnePassBefore {
        FramePtr frame;
        Yuv420Coefficients c;
        std::vector<uint64_t> rowSums;
    };

    Route route_;
    OnePassBefore before_;
    std::vector<uint64_t> rowSums_;  // the frame's being summed
    Scaler bandScaler_;  // kBandRows rows, or the whole frame
    Scaler lastScaler_;  // the shorter last band
    std::vector<uint8_t> band_;
};

}  // namespace pixpower
