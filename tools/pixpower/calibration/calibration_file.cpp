/*
 * Reads a saved calibration from json and produces the text of one. Reading first refuses repeated
 * keys, then checks each part it uses and throws a Failure naming the file at the first one that
 * does not fit; optional parts that are absent or null stay unset. "arguments" is read before
 * "by_level", whose sampling counts are compared with it, and "level" before both
 * "at_other_levels", which depends on it, and "by_level", which excludes it. Writing uses the same
 * keys and adds "source" and "java", which the reader does not look at.
 */
#include "tools/pixpower/calibration/calibration_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/rgba_image.h"
#include "tools/pixpower/input/text_file.h"
#include "tools/pixpower/base/json_text.h"

namespace pixpower {
namespace {

constexpr long kMaxCalibrationFileBytes = 1L << 20;

}  // namespace

// The parsed value would hold only one of two equal keys, so repeats are caught by a callback
// while the text is parsed. `keys` holds one set for each object still open, so the same name in
// two different objects is fine, as "level" is in each entry of "by_level".
nlohmann::json parseWithoutDuplicates(const std::string& path, const std::string& text) {
    std::vector<std::set<std::string>> keys;
    std::string duplicate;
    const nlohmann::json::parser_callback_t callback = [&](int, nlohmann::json::parse_event_t event,
                                                           nlohmann::json& parsed) {
        switch (event) {
            case nlohmann::json::parse_event_t::object_start: keys.emplace_back(); break;
            case nlohmann::json::parse_event_t::object_end:
                if (!keys.empty()) keys.pop_back();
                break;
            case nlohmann::json::parse_event_t::key:
                // insert() reports false for a key already in the innermost object; only the first
                // repeat is kept for the message.
                if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second && duplicate.empty()) {
                    duplicate = parsed.get<std::string>();
                }
                break;
            default: break;
        }
        // Returning false would drop the value from the result.
        return true;
    };
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which is tested before the duplicate so that it is reported as "not json".
    const nlohmann::json file = nlohmann::json::parse(text, callback, false);
    if (file.is_discarded()) throw Failure(path, "not json");
    if (!duplicate.empty()) throw Failure(path, "the key \"" + excerpt(duplicate) + "\" is given twice in one object");
    return file;
}

namespace {

// The seven of one "arguments" object; `where` names it in a Failure.
CalibrationArguments argumentsOf(const std::string& path, const nlohmann::json& a, const std::string& where) {
    if (!a.is_object()) throw Failure(path, where + " is not an object");
    // Integers and fractions both pass; a string, a null or a missing key does not.
    auto number = [&](const char* name) {
        if (!a.contains(name) || !a[name].is_number() || !std::isfinite(a[name].get<double>())) {
            throw Failure(path, where + " has no number \"" + name + "\"");
        }
        return a[name].get<double>();
    };
    // Unsigned and signed are told apart: 2^64 - 1 is no -1.
    const nlohmann::json* sampling = a.contains("sampling") ? &a["sampling"] : nullptr;
    // Unlike a level, a count written as 26.0 is refused, because the parser stores it as a
    // floating-point number.
    const bool whole = sampling != nullptr && sampling->is_number_integer();
    // The parser stores 18446744073709551615 as unsigned, so it is compared as unsigned and
    // exceeds 2147483647; read as int64_t it would turn into -1 and pass.
    const bool fits = whole && (sampling->is_number_unsigned()
                                    ? sampling->get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                                    : sampling->get<int64_t>() >= INT32_MIN && sampling->get<int64_t>() <= INT32_MAX);
    if (!fits) {
        throw Failure(path, where + " has no whole number \"sampling\" from " + std::to_string(INT32_MIN) +
                                " to " + std::to_string(INT32_MAX) +
                                (sampling != nullptr ? " (it has " + excerpt(jsonText(*sampling, -1)) + ")" : ""));
    }
    // `fits` implies that `sampling` is not null and within int32_t, so the dereference and the
    // narrowing keep the value. Braces evaluate from left to right, so the first bad number in
    // this order is the one reported.
    return CalibrationArguments{static_cast<int32_t>(sampling->get<int64_t>()), number("self"), number("white"),
                                number("black"), number("red"), number("green"), number("blue")};
}

// A whole number from 1 to 255 at `key` of `object` however it is written (26 or 26.0, as
// other programs write numbers), or a Failure naming `where` (the file's own key if empty).
int levelOf(const std::string& path, const nlohmann::json& object, const char* key, const std::string& where) {
    // 26.0 equals its floor and passes; 26.5 has floor 26 and does not.
    const bool whole = object.contains(key) && object[key].is_number() &&
                       std::floor(object[key].get<double>()) == object[key].get<double>();
    // The range is tested on the double, before the cast to int: 1e300 is whole too, but
    // converting it would be undefined.
    if (!whole || object[key].get<double>() < 1 || object[key].get<double>() > 255) {
        if (where.empty()) throw Failure(path, std::string("\"") + key + "\" is not a whole number from 1 to 255");
        throw Failure(path, where + " has no \"" + key + "\": a whole number from 1 to 255");
    }
    return static_cast<int>(object[key].get<double>());
}

// "at_other_levels": what a one-level calibration costs at the other measured levels.
std::vector<OtherLevelError> otherLevelsOf(const std::string& path, const nlohmann::json& file, int own) {
    std::vector<OtherLevelError> errors;
    // An absent key, a null and an empty array all give an empty list.
    if (!file.contains("at_other_levels") || file["at_other_levels"].is_null()) return errors;
    const nlohmann::json& entries = file["at_other_levels"];
    if (!entries.is_array()) throw Failure(path, "\"at_other_levels\" is not an array of levels");
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string where = "\"at_other_levels\"[" + std::to_string(i) + "]";
        const nlohmann::json& entry = entries[i];
        if (!entry.is_object()) throw Failure(path, where + " is not an object");
        const int level = levelOf(path, entry, "level", where);
        if (level == own) throw Failure(path, where + " is the calibration's own level " + std::to_string(own));
        auto percent = [&](const char* name) {
            // Zero is allowed, as an error of 0 percent can be measured.
            if (!entry.contains(name) || !entry[name].is_number() || !(entry[name].get<double>() >= 0) ||
                !std::isfinite(entry[name].get<double>())) {
                throw Failure(path, where + " has no percent \"" + name + "\" of 0 or more");
            }
            return entry[name].get<double>();
        };
        for (const OtherLevelError& known : errors) {
            if (known.level == level) throw Failure(path, "level " + std::to_string(level) + " is given twice in \"at_other_levels\"");
        }
        errors.push_back(OtherLevelError{level, percent("median_percent"), percent("p95_percent")});
    }
    // Sorting waits until the loop is done, so an index in a message is the entry's position in
    // the file, and callers get ascending levels whatever the file's order.
    std::sort(errors.begin(), errors.end(), [](const auto& a, const auto& b) { return a.level < b.level; });
    return errors;
}

}  // namespace

SavedCalibration readCalibrationFile(const std::string& path) {
    const nlohmann::json file = parseWithoutDuplicates(
        path, readTextFile(path, "a calibration (json)", kMaxCalibrationFileBytes));
    if (!file.is_object() || !file.contains("arguments") || !file["arguments"].is_object()) {
        throw Failure(path, "no \"arguments\" object (write one with pixpower calibrate fit --write)");
    }
    SavedCalibration saved;
    saved.arguments = argumentsOf(path, file["arguments"], "\"arguments\"");
    if (file.contains("size") && !file["size"].is_null()) {
        // A "size" that is not a string takes the same path as one that does not parse, and gets
        // the same message.
        const auto size = file["size"].is_string() ? parseScreenSize(file["size"].get<std::string>(), kMaxPixels) : std::nullopt;
        if (!size) throw Failure(path, "\"size\" is no screen size such as \"1080x2400\"");
        saved.size = size;
    }
    if (file.contains("level") && !file["level"].is_null()) {
        saved.level = levelOf(path, file, "level", "");
        // Read only when "level" is given, since the entries are compared with that level; without
        // it, "at_other_levels" is not looked at.
        saved.elsewhere = otherLevelsOf(path, file, *saved.level);
    }
    // Without bands the result is complete here, and an empty `byLevel` tells the caller so.
    if (!file.contains("by_level") || file["by_level"].is_null()) return saved;
    if (saved.level) throw Failure(path, "\"level\" names one level, and \"by_level\" holds several: which one serves is not told");
    const nlohmann::json& levels = file["by_level"];
    // An empty array is an error, not a way to say there are no bands; leaving the key out or null
    // says that.
    if (!levels.is_array() || levels.empty()) throw Failure(path, "\"by_level\" is not an array of levels");
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::string where = "\"by_level\"[" + std::to_string(i) + "]";
        const nlohmann::json& entry = levels[i];
        if (!entry.is_object()) throw Failure(path, where + " has no \"level\": a whole number from 1 to 255");
        const int level = levelOf(path, entry, "level", where);
        if (!entry.contains("arguments")) throw Failure(path, where + " has no \"arguments\"");
        const CalibrationArguments a = argumentsOf(path, entry["arguments"], where + "[\"arguments\"]");
        for (const auto& known : saved.byLevel) {
            if (known.first == level) throw Failure(path, "level " + std::to_string(level) + " is given twice in \"by_level\"");
        }
        // If "arguments" samples 1000 and one band samples 500, the file is refused; the other six
        // values may differ from band to band.
        if (a.sampling != saved.arguments.sampling) {
            throw Failure(path, where + " samples " + std::to_string(a.sampling) + " where \"arguments\" samples " +
                                    std::to_string(saved.arguments.sampling) +
                                    ": the Java side passes one count at every level");
        }
        saved.byLevel.emplace_back(level, a);
    }
    // Bands leave in ascending level, and the loop above has made sure that no level occurs twice.
    std::sort(saved.byLevel.begin(), saved.byLevel.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return saved;
}

// An ordered json keeps the keys as listed here. They must stay the names argumentsOf reads, or a
// written file could not be read back.
nlohmann::ordered_json argumentsJson(const CalibrationArguments& a) {
    return {{"sampling", a.sampling}, {"self", a.self},   {"white", a.white}, {"black", a.black},
            {"red", a.red},           {"green", a.green}, {"blue", a.blue}};
}

// The order is fixed by the call: sampling, self, white, black, red, green, blue. exactDouble
// makes each figure read back as the same double.
std::string nativeSetParamCall(const CalibrationArguments& a) {
    return "nativeSetParam(" + std::to_string(a.sampling) + ", " + exactDouble(a.self) + ", " +
           exactDouble(a.white) + ", " + exactDouble(a.black) + ", " + exactDouble(a.red) + ", " +
           exactDouble(a.green) + ", " + exactDouble(a.blue) + ")";
}

std::string calibrationFileText(const std::string& path, const SavedCalibration& saved, const std::string& source) {
    // Json has no infinity or NaN; such a value would be dumped as null, which argumentsOf
    // refuses. Throwing here means no text is returned at all.
    auto refuseNonFinite = [&](const CalibrationArguments& each) {
        for (double value : {each.self, each.white, each.black, each.red, each.green, each.blue}) {
            if (!std::isfinite(value)) throw Failure(path, "the calibration holds a value that is not a finite number; nothing is written");
        }
    };
    refuseNonFinite(saved.arguments);
    nlohmann::ordered_json doc = {{"arguments", argumentsJson(saved.arguments)}, {"source", source},
                                  {"java", nativeSetParamCall(saved.arguments)}};
    if (saved.size) doc["size"] = std::to_string(saved.size->first) + "x" + std::to_string(saved.size->second);
    if (saved.level) {
        doc["level"] = *saved.level;
        // Written even when it is empty, as [], which otherLevelsOf reads as no entries.
        nlohmann::ordered_json others = nlohmann::ordered_json::array();
        for (const OtherLevelError& e : saved.elsewhere) {
            // An entry without both figures is left out, because a null percent would make the
            // reader refuse the whole file.
            if (!std::isfinite(e.median) || !std::isfinite(e.p95)) continue;  // no figure to give
            others.push_back({{"level", e.level}, {"median_percent", e.median}, {"p95_percent", e.p95}});
        }
        doc["at_other_levels"] = others;
    }
    // The key is left out when there are no bands, as readCalibrationFile refuses an empty array.
    if (!saved.byLevel.empty()) {
        nlohmann::ordered_json levels = nlohmann::ordered_json::array();
        for (const auto& band : saved.byLevel) {
            // Each band is checked as the main arguments were; a bad one discards the document
            // built so far.
            refuseNonFinite(band.second);
            levels.push_back({{"level", band.first}, {"arguments", argumentsJson(band.second)},
                              {"java", nativeSetParamCall(band.second)}});
        }
        doc["by_level"] = levels;
    }
    return jsonText(doc) + "\n";
}

}  // namespace pixpower
