/*
 * Settles how a frame's pixels are turned into RGB. It starts from BT.601 in the limited range,
 * puts the stream's own declaration over that, and the user's override over both, noting where a
 * declaration was replaced. One table of names serves both the lookup by matrix and the lookup by
 * name.
 */
#include "tools/pixpower/convert/frame_colour.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "tools/pixpower/base/names.h"

namespace pixpower {

int FrameColour::swsMatrix() const {
    switch (matrix) {
        case ColourMatrix::Bt709: return SWS_CS_ITU709;
        case ColourMatrix::Bt2020: return SWS_CS_BT2020;
        // Leaves the switch for the return below, so that the function has a value to give on
        // every path.
        case ColourMatrix::Bt601: break;
    }
    return SWS_CS_ITU601;
}

FrameColour frameColour(const AVFrame* frame, const ColourOverride& override) {
    FrameColour c;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // Grey is one or two components, the second being alpha, with neither the RGB nor the palette
    // flag.
    const bool grey = desc != nullptr && desc->nb_components <= 2 && !(desc->flags & AV_PIX_FMT_FLAG_RGB) &&
                      !(desc->flags & AV_PIX_FMT_FLAG_PAL);
    // A format without a descriptor is also treated as needing no matrix.
    c.rgb = desc == nullptr || grey || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
    switch (frame->colorspace) {
        case AVCOL_SPC_BT709: c.matrix = ColourMatrix::Bt709; c.matrixDeclared = true; break;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: c.matrix = ColourMatrix::Bt2020; c.matrixDeclared = true; break;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        // These use the BT.601 coefficients or nearly so; c.matrix already holds that default, and
        // only the declaration is noted.
        case AVCOL_SPC_FCC: c.matrixDeclared = true; break;
        default: break;
    }
    c.rangeDeclared = frame->color_range == AVCOL_RANGE_JPEG || frame->color_range == AVCOL_RANGE_MPEG;
    c.fullRange = frame->color_range == AVCOL_RANGE_JPEG || (grey && frame->color_range != AVCOL_RANGE_MPEG);
    if (override.matrix) {
        // Reads the declaration, not the value, so replacing a mere assumption does not count as
        // overriding.
        c.overridden = c.overridden || c.matrixDeclared;
        c.matrix = *override.matrix;
    }
    if (override.fullRange) {
        c.overridden = c.overridden || c.rangeDeclared;
        c.fullRange = *override.fullRange;
    }
    return c;
}

namespace {

const Named<ColourMatrix> kMatrixNames[] = {
    {ColourMatrix::Bt601, "bt601"}, {ColourMatrix::Bt709, "bt709"}, {ColourMatrix::Bt2020, "bt2020"}};

}  // namespace

const char* matrixName(ColourMatrix matrix) { return nameOf(kMatrixNames, matrix); }

std::optional<ColourMatrix> matrixNamed(const std::string& name) { return valueNamed(kMatrixNames, name); }

}  // namespace pixpower
