/*
 * Parses a json file and checks its "arguments" object value by value before it builds the struct,
 * so that a missing or mistyped value ends as a Failure with the path.
 */
#include "tools/pixpower/input/calibration_file.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "tools/pixpower/base/failure.h"

namespace pixpower {

CalibrationArguments readCalibrationFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(path, strerror(errno));
    // With exceptions turned off, a syntax error gives a discarded value, which the next line
    // tests for.
    const nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
    if (file.is_discarded()) throw Failure(path, "not json");
    if (!file.is_object() || !file.contains("arguments") || !file["arguments"].is_object()) {
        throw Failure(path, "no \"arguments\" object (write one with pixpower calibrate fit --write)");
    }
    const nlohmann::json& a = file["arguments"];
    // Integers pass as well as fractions: 3 becomes 3.0, but the string "3" throws.
    auto number = [&](const char* name) {
        if (!a.contains(name) || !a[name].is_number() || !std::isfinite(a[name].get<double>())) {
            throw Failure(path, std::string("\"arguments\" has no number \"") + name + "\"");
        }
        return a[name].get<double>();
    };
    // Compared in 64 bits before the cast narrows it: 2147483648 throws instead of wrapping. 3.0
    // is refused too, being a float in json.
    if (!a.contains("sampling") || !a["sampling"].is_number_integer() ||
        a["sampling"].get<int64_t>() < INT32_MIN || a["sampling"].get<int64_t>() > INT32_MAX) {
        throw Failure(path, "\"arguments\" has no whole number \"sampling\"");
    }
    return CalibrationArguments{static_cast<int32_t>(a["sampling"].get<int64_t>()), number("self"), number("white"),
                                number("black"), number("red"), number("green"), number("blue")};
}

}  // namespace pixpower
