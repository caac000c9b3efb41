#pragma once

#include <cstdint>
#include <string>

namespace pixpower {

// nativeSetParam's seven arguments, in its order.
struct CalibrationArguments {
    int32_t sampling;
    double self, white, black, red, green, blue;
};

// A calibration saved by `pixpower calibrate fit --write`: a json object whose
// "arguments" hold the seven, by name. Throws Failure naming the file and what is wrong.
CalibrationArguments readCalibrationFile(const std::string& path);

}  // namespace pixpower
