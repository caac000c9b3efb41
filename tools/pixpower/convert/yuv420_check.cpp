#include "tools/pixpower/convert/yuv420_check.h"

#include <mutex>

#include "tools/pixpower/convert/probe_frame.h"
#include "tools/pixpower/convert/yuv420_arithmetic.h"

namespace pixpower {
namespace {

constexpr int kProbeWidth = 1024, kProbeRows = 32;
constexpr uint32_t kChromaPerProbe = (kProbeWidth / 2) * (kProbeRows / 2);

// Fills the probe frame with the combinations from chroma sample `first` on: each chroma
// sample holds one (U, V) pair and four luma values, in its 2×2 block. Over every
// combination, pair k / 64 meets luma 4 (k % 64) to 4 (k % 64) + 3; over every pair,
// pair (U, V) meets luma 4 V + U to 4 V + U + 3 (mod 256), so that each U and each V meets
// every luma value.
void fillProbe(AVFrame* frame, uint32_t first, Yuv420Probe probe) {
    for (int cy = 0; cy < kProbeRows / 2; ++cy) {
        for (int cx = 0; cx < kProbeWidth / 2; ++cx) {
            const uint32_t k = first + uint32_t(cy) * (kProbeWidth / 2) + uint32_t(cx);
            const bool every = probe == Yuv420Probe::EveryCombination;
            const uint32_t pair = every ? k >> 6 : k;
            const uint32_t luma = every ? (k & 63) * 4 : 4 * (pair & 255) + (pair >> 8);
            frame->data[1][cy * frame->linesize[1] + cx] = static_cast<uint8_t>(pair >> 8);
            frame->data[2][cy * frame->linesize[2] + cx] = static_cast<uint8_t>(pair & 255);
            uint8_t* top = frame->data[0] + ptrdiff_t(2 * cy) * frame->linesize[0] + 2 * cx;
            top[0] = static_cast<uint8_t>(luma);
            top[1] = static_cast<uint8_t>(luma + 1);
            top[frame->linesize[0]] = static_cast<uint8_t>(luma + 2);
            top[frame->linesize[0] + 1] = static_cast<uint8_t>(luma + 3);
        }
    }
}

}  // namespace

bool yuv420ArithmeticHolds(AVPixelFormat format, const FrameColour& colour, Yuv420Probe probe) {
    FramePtr frame = probeFrame(format, kProbeWidth, kProbeRows);
    if (!frame) return false;
    ProbeConversion conversion(frame.get(), colour);
    if (!conversion.ready()) return false;
    const Yuv420Coefficients c = yuv420Coefficients(colour.swsMatrix(), colour.fullRange);
    const uint32_t chromaSamples = probe == Yuv420Probe::EveryCombination ? (1u << 24) / 4 : 1u << 16;
    for (uint32_t first = 0; first < chromaSamples; first += kChromaPerProbe) {
        fillProbe(frame.get(), first, probe);
        if (!conversion.convert(frame.get())) return false;
        for (int y = 0; y < kProbeRows; ++y) {
            const uint8_t* luma = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
            const uint8_t* u = frame->data[1] + ptrdiff_t(y / 2) * frame->linesize[1];
            const uint8_t* v = frame->data[2] + ptrdiff_t(y / 2) * frame->linesize[2];
            for (int x = 0; x < kProbeWidth; ++x) {
                if (!conversion.pixelIs(x, y, yuvToRgb(c, luma[x], u[x / 2], v[x / 2]))) return false;
            }
        }
    }
    return true;
}

bool isPlanarYuv420(AVPixelFormat format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

bool swscaleConvertsAsYuv420Arithmetic(AVPixelFormat format, const FrameColour& colour) {
    if (!isPlanarYuv420(format) || colour.rgb) return false;
    // By layout, matrix and range: each is checked the first time a frame needs it.
    static std::once_flag checked[2][3][2];
    static bool agrees[2][3][2];
    const int f = format == AV_PIX_FMT_YUVJ420P ? 1 : 0, m = static_cast<int>(colour.matrix),
              r = colour.fullRange ? 1 : 0;
    std::call_once(checked[f][m][r], [&] { agrees[f][m][r] = yuv420ArithmeticHolds(format, colour, Yuv420Probe::EveryChromaPair); });
    return agrees[f][m][r];
}

}  // namespace pixpower
