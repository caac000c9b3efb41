#pragma once

#include <optional>
#include <string>

#include "tools/pixpower/input/ffmpeg_owners.h"

namespace pixpower {

// How a frame's YUV becomes RGB: the matrix and the range. A stream may declare them;
// the platform's screen recorder does not, and then BT.601 in the limited range is
// assumed, unless the user says otherwise.
enum class ColourMatrix { Bt601, Bt709, Bt2020 };

struct ColourOverride {
    std::optional<ColourMatrix> matrix;
    std::optional<bool> fullRange;
};

struct FrameColour {
    bool rgb = false;  // RGB or grey pixels: no matrix applies
    ColourMatrix matrix = ColourMatrix::Bt601;
    bool fullRange = false;
    bool matrixDeclared = false;  // by the stream
    bool rangeDeclared = false;
    bool overridden = false;      // an override replaced what the stream declared
    int swsMatrix() const;        // swscale's coefficients for the matrix
};

// What a frame's conversion uses: an override where one is given, else the stream's
// declaration, else the assumption. Grey is full range unless declared limited.
FrameColour frameColour(const AVFrame* frame, const ColourOverride& override);

const char* matrixName(ColourMatrix matrix);  // "bt601", "bt709", "bt2020"
std::optional<ColourMatrix> matrixNamed(const std::string& name);

}  // namespace pixpower
