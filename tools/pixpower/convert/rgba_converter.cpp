/*
 * Builds a swscale context that converts a frame's layout to RGBA at the same width, and gives the
 * stride for its output rows. Options go onto a bare context, which is then initialised and only
 * after that given its matrix and range.
 */
#include "tools/pixpower/convert/rgba_converter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace pixpower {

// Adding 63 and clearing the low six bits rounds up to a multiple of 64: width 16 stays at 64
// bytes, width 17 goes from 68 to 128.
size_t rgbaStride(int width) { return (size_t(width) * 4 + 63) & ~size_t{63}; }

ScalerPtr rgbaConverter(const AVFrame* frame, int rows, const FrameColour& colour) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr) return nullptr;
    ScalerPtr scaler(sws_alloc_context());
    SwsContext* c = scaler.get();
    if (c == nullptr) return nullptr;
    // Past 8 bits swscale's vector code reads white as 253 at some widths unless chroma is
    // interpolated in full; 8-bit layouts keep their exact fast converters.
    const int flags = SWS_BILINEAR | (desc->comp[0].depth > 8 ? SWS_FULL_CHR_H_INT : 0);
    const bool set = av_opt_set_int(c, "srcw", frame->width, 0) >= 0 && av_opt_set_int(c, "srch", rows, 0) >= 0 &&
                     av_opt_set_int(c, "src_format", format, 0) >= 0 &&
                     av_opt_set_int(c, "dstw", frame->width, 0) >= 0 && av_opt_set_int(c, "dsth", rows, 0) >= 0 &&
                     av_opt_set_int(c, "dst_format", AV_PIX_FMT_RGBA, 0) >= 0 &&
                     av_opt_set_int(c, "sws_flags", flags, 0) >= 0;
    if (!set || sws_init_context(c, nullptr, nullptr) < 0) return nullptr;
    // The RGBA side is full range; brightness 0 and 1 << 16 for contrast and saturation change
    // nothing.
    sws_setColorspaceDetails(c, sws_getCoefficients(colour.swsMatrix()), colour.fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    return scaler;
}

}  // namespace pixpower
