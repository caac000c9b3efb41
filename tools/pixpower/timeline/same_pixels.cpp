/*
 * Tells whether two decoded frames hold identical picture data, so that callers can reuse one
 * frame's figures for the other. Layout is compared first, then buffer addresses, then a few rows,
 * then every row; anything that cannot be compared counts as different, which costs the callers
 * only another measurement.
 */
#include "tools/pixpower/timeline/same_pixels.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace pixpower {
namespace {

bool sameRow(const AVFrame& a, const AVFrame& b, int plane, int row, int bytes) {
    // The stride steps between rows but only the visible bytes are compared, since padding may
    // differ between equal pictures. The offset is signed because FFmpeg allows negative strides.
    return std::memcmp(a.data[plane] + ptrdiff_t(row) * a.linesize[plane],
                       b.data[plane] + ptrdiff_t(row) * b.linesize[plane], static_cast<size_t>(bytes)) == 0;
}

}  // namespace

bool samePixels(const AVFrame& a, const AVFrame& b) {
    if (a.format != b.format || a.width != b.width || a.height != b.height) return false;
    const AVPixelFormat format = static_cast<AVPixelFormat>(a.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int planes = av_pix_fmt_count_planes(format);
    if (desc == nullptr || planes <= 0 || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return false;
    struct Plane {
        int rows, bytes;
    } sizes[4] = {};
    for (int p = 0; p < planes && p < 4; ++p) {
        if (a.data[p] == nullptr || b.data[p] == nullptr) return false;
        const int shift = (p == 1 || p == 2) ? desc->log2_chroma_h : 0;
        // Negating around the shift rounds up: 1081 rows at shift 1 give 541 chroma rows, so an
        // odd last row is not missed.
        sizes[p] = Plane{-((-a.height) >> shift), av_image_get_linesize(format, a.width, p)};
        if (sizes[p].bytes <= 0) return false;
    }
    // Equal indexes under different palettes show different colours.
    if ((desc->flags & AV_PIX_FMT_FLAG_PAL) && std::memcmp(a.data[1], b.data[1], 256 * 4) != 0) return false;
    // One buffer (a screenshot series' rows naming one file): the same pixels, unread.
    bool shared = true;
    for (int p = 0; p < planes && p < 4; ++p) shared = shared && a.data[p] == b.data[p] && a.linesize[p] == b.linesize[p];
    if (shared) return true;
    // Cheap first: eight rows spread over each plane.
    for (int p = 0; p < planes && p < 4; ++p) {
        if ((desc->flags & AV_PIX_FMT_FLAG_PAL) && p == 1) continue;
        for (int k = 0; k < 8; ++k) {
            // For 1080 rows this reads 0, 154, 308 and so on to 1079, both edges included.
            if (!sameRow(a, b, p, (sizes[p].rows - 1) * k / 7, sizes[p].bytes)) return false;
        }
    }
    for (int p = 0; p < planes && p < 4; ++p) {
        if ((desc->flags & AV_PIX_FMT_FLAG_PAL) && p == 1) continue;
        for (int row = 0; row < sizes[p].rows; ++row) {
            if (!sameRow(a, b, p, row, sizes[p].bytes)) return false;
        }
    }
    return true;
}

}  // namespace pixpower
