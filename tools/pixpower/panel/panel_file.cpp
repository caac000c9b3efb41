/*
 * Turns a saved panel model into JSON text and reads such a file back. Reading goes from the
 * outside in: format and version first, then the levels with their curves and pair terms, each
 * number held to a range, then the model is built from them and tested on uniform screens. A
 * Reader carries the path through these steps, so that a refusal names the file and the place in
 * it. The writer and the reader share the key names and the rule for limits, and must be changed
 * together.
 */
#include "tools/pixpower/panel/panel_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_file.h"
#include "tools/pixpower/calibration/measurements.h"
#include "tools/pixpower/input/rgba_image.h"
#include "tools/pixpower/input/text_file.h"
#include "tools/pixpower/base/json_text.h"

namespace pixpower {
namespace {

// 4 MiB, or 4194304 bytes.
constexpr long kMaxPanelFileBytes = 4L << 20;
const char* const kFormat = "pixpower panel model";
// The order ties names to array positions: the writer and the reader both index a level's curves
// by it, and the pair names below do the same for the product and geometric terms. Reordering one
// of these lists would load older files into the wrong slots without an error.
const char* const kChannels[3] = {"red", "green", "blue"};
const char* const kPairs[3] = {"red_green", "green_blue", "red_blue"};
// Far beyond any panel's, and small enough that the model's sums stay finite.
constexpr double kMaxExponent = 20, kMaxTerm = 1e3;

// Checked access to the parsed document. Each check that fails throws a Failure with the path, so
// callers can use what is returned without testing it again.
class Reader {
public:
    explicit Reader(const std::string& path) : path_(path) {}

    // Returns a reference into the document, which must outlive it. The test comes first because
    // nlohmann's lookup on a const object is undefined for a missing key. A member that is null
    // counts as present, and callers that allow null handle it themselves.
    const nlohmann::json& member(const nlohmann::json& object, const char* key, const std::string& where) const {
        if (!object.is_object() || !object.contains(key)) throw Failure(path_, where + " has no \"" + key + "\"");
        return object[key];
    }
    double number(const nlohmann::json& value, const std::string& where, double low, double high) const {
        // The type is tested first, as get would throw the library's own exception on a string or
        // an array. Both bounds are allowed values.
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < low || value.get<double>() > high) {
            throw Failure(path_, where + " is no number from " + parameterText(low) + " to " + parameterText(high) +
                                     (value.is_null() ? "" : " (it is " + excerpt(jsonText(value, -1)) + ")"));
        }
        return value.get<double>();
    }
    // Goes by the value and not by how it is written: 128.0 passes and 128.5 is refused. The range
    // check before it keeps the cast to int within bounds.
    int whole(const nlohmann::json& value, const std::string& where, int low, int high) const {
        const double v = number(value, where, low, high);
        if (std::floor(v) != v) throw Failure(path_, where + " is no whole number (it is " + excerpt(jsonText(value, -1)) + ")");
        return static_cast<int>(v);
    }
    [[noreturn]] void fail(const std::string& why) const { throw Failure(path_, why); }

private:
    // A reference, so the string given to the constructor must live as long as the reader.
    const std::string& path_;
};

PanelCurve curveOf(const Reader& in, const nlohmann::json& json, const std::string& where) {
    PanelCurve curve;
    const nlohmann::json& points = in.member(json, "points", where);
    // Values run from 1 to 255 without repeats, so there can be no more than 255 points. An empty
    // array is accepted.
    if (!points.is_array() || points.size() > 255) in.fail(where + "[\"points\"] is no array of at most 255 [value, power]");
    for (size_t i = 0; i < points.size(); ++i) {
        const std::string at = where + "[\"points\"][" + std::to_string(i) + "]";
        if (!points[i].is_array() || points[i].size() != 2) in.fail(at + " is no [value, power]");
        const int value = in.whole(points[i][0], at + "[0]", 1, 255);
        // An equal value is refused as well: 64 after 64 fails just as 32 after 64 does.
        if (!curve.points.empty() && value <= curve.points.back().first) in.fail(at + ": the values are not ascending");
        // A negative power passes here; the model as a whole is tested later, on uniform screens.
        curve.points.emplace_back(value, in.number(points[i][1], at + "[1]", -kMaxReading, kMaxReading));
    }
    const nlohmann::json& form = in.member(json, "form", where);
    // A form that is no string compares unequal to all three names and so ends in the same
    // refusal.
    if (form == "through") curve.form = CurveForm::Through;
    else if (form == "smooth") curve.form = CurveForm::Smooth;
    else if (form == "lines") curve.form = CurveForm::Lines;
    else in.fail(where + "[\"form\"] is none of \"through\", \"smooth\" and \"lines\"");
    curve.exponent = in.number(in.member(json, "exponent", where), where + "[\"exponent\"]", 0, kMaxExponent);
    // The scale is demanded for this form alone, matching the writer, which leaves it out for the
    // others.
    if (curve.form == CurveForm::Smooth) {
        curve.scale = in.number(in.member(json, "scale", where), where + "[\"scale\"]", -kMaxReading, kMaxReading);
    }
    const nlohmann::json& shape = in.member(json, "shape_level", where);
    // Null stands for no borrowed shape and becomes -1, the mark the curve fit uses too. A number
    // is checked here for its range, not for whether the file has such a level.
    curve.shapeLevel = shape.is_null() ? -1 : in.whole(shape, where + "[\"shape_level\"]", 0, 255);
    return curve;
}

PanelLevel levelOf(const Reader& in, const nlohmann::json& json, const std::string& where, int version) {
    PanelLevel l;
    l.level = in.whole(in.member(json, "level", where), where + "[\"level\"]", 0, 255);
    l.black = in.number(in.member(json, "black", where), where + "[\"black\"]", -kMaxReading, kMaxReading);
    // Below 1: the frame's power keeps rising with its pixels' up to white.
    l.frame.drop = in.number(in.member(json, "drop", where), where + "[\"drop\"]", -1, 0.99);
    // Without this member the level keeps its default knee. The lower bound of 0.01 on the load
    // means that a limit read here has a knee above 0, which is what the writer goes by when it
    // writes the limit out again.
    if (json.contains("limit")) {
        const std::string at = where + "[\"limit\"]";
        if (version < 2) in.fail(at + ": a brightness limit is version 2's, and the file says version " + std::to_string(version));
        // A knee within the loads a frame has, past which the power still does not fall.
        l.frame.knee = in.number(in.member(json["limit"], "load", at), at + "[\"load\"]", 0.01, 1);
        l.frame.beyond = in.number(in.member(json["limit"], "beyond", at), at + "[\"beyond\"]", 0, 1);
    }
    const nlohmann::json& curves = in.member(json, "curves", where);
    for (int c = 0; c < 3; ++c) {
        l.curves[c] = curveOf(in, in.member(curves, kChannels[c], where + "[\"curves\"]"),
                              where + "[\"curves\"][\"" + kChannels[c] + "\"]");
    }
    const nlohmann::json& together = in.member(json, "together", where);
    const std::string at = where + "[\"together\"]";
    // All six pair terms must be present, even those that are 0. A missing one is reported by its
    // place, such as "levels"[0]["together"]["product"] has no "red_blue".
    for (int p = 0; p < 3; ++p) {
        l.product[p] = in.number(in.member(in.member(together, "product", at), kPairs[p], at + "[\"product\"]"),
                                 at + "[\"product\"][\"" + kPairs[p] + "\"]", -kMaxTerm, kMaxTerm);
        l.geometric[p] = in.number(in.member(in.member(together, "geometric", at), kPairs[p], at + "[\"geometric\"]"),
                                   at + "[\"geometric\"][\"" + kPairs[p] + "\"]", -kMaxTerm, kMaxTerm);
    }
    l.allThree = in.number(in.member(together, "all_three", at), at + "[\"all_three\"]", -kMaxTerm, kMaxTerm);
    return l;
}

// No panel draws less than nothing, and a lit screen draws more than nothing: each level's
// uniform screens are held to that (black at 0 is a display rail that reads 0).
void refuseImpossiblePower(const Reader& in, const PanelModel& model) {
    struct Uniform {
        const char* name;
        uint8_t r, g, b;
    };
    static const Uniform kScreens[] = {{"black", 0, 0, 0}, {"white", 255, 255, 255}, {"red", 255, 0, 0},
                                       {"green", 0, 255, 0}, {"blue", 0, 0, 255}};
    for (size_t i = 0; i < model.levels().size(); ++i) {
        for (const Uniform& u : kScreens) {
            // On a uniform screen the average power of the pixels is that of any one pixel, so a
            // single pixel's power can go straight into the frame's. Here i is the position in the
            // list of levels, not the brightness level.
            const double power = model.framePower(i, model.pixelPower(i, u.r, u.g, u.b));
            const bool black = u.r == 0 && u.g == 0 && u.b == 0;
            // Written as the condition to pass, so that a NaN, for which both comparisons are
            // false, is refused too. Black at 0 passes, black at -0.01 does not, and red at 0 does
            // not.
            if (black ? power >= 0 : power > 0) continue;
            in.fail("\"levels\"[" + std::to_string(i) + "] (level " + std::to_string(model.levels()[i].level) +
                    "): a uniform " + u.name + " screen would draw " + significant(power) + ", and a panel draws " +
                    (black ? "no less than 0" : "more than 0 for a lit screen"));
        }
    }
}

// These names must match the ones curveOf compares with, or a file written here could not be read
// back.
const char* formName(CurveForm form) {
    return form == CurveForm::Through ? "through" : form == CurveForm::Smooth ? "smooth" : "lines";
}

}  // namespace

// Builds the text and leaves writing it to the caller; the path serves for the message of a
// failure. As the exception comes before any text is returned, a model with a bad number yields no
// partial file.
std::string panelFileText(const std::string& path, const SavedPanel& panel) {
    // nlohmann writes NaN and infinity as null, which the reader would refuse as no number, so
    // they are stopped here.
    auto finite = [&](double v) {
        if (!std::isfinite(v)) throw Failure(path, "the panel model holds a value that is not a finite number; nothing is written");
        return v;
    };
    // The ordered kind keeps the members in the order they are added, where the plain one would
    // sort them by name.
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    bool limited = false;
    for (const PanelLevel& l : panel.model.levels()) {
        nlohmann::ordered_json curves = nlohmann::ordered_json::object();
        for (int c = 0; c < 3; ++c) {
            nlohmann::ordered_json points = nlohmann::ordered_json::array();
            for (const auto& p : l.curves[c].points) points.push_back({p.first, finite(p.second)});
            const PanelCurve& curve = l.curves[c];
            nlohmann::ordered_json json = {{"points", points}, {"form", formName(curve.form)}, {"exponent", finite(curve.exponent)}};
            if (curve.form == CurveForm::Smooth) json["scale"] = finite(curve.scale);
            // A default-constructed value is null. The member is written even when there is no
            // shape, because the reader demands it.
            json["shape_level"] = curve.shapeLevel < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(curve.shapeLevel);
            curves[kChannels[c]] = json;
        }
        nlohmann::ordered_json product = nlohmann::ordered_json::object(), geometric = nlohmann::ordered_json::object();
        for (int p = 0; p < 3; ++p) product[kPairs[p]] = finite(l.product[p]), geometric[kPairs[p]] = finite(l.geometric[p]);
        nlohmann::ordered_json level = {{"level", l.level}, {"black", finite(l.black)}, {"drop", finite(l.frame.drop)}};
        if (l.frame.knee > 0) level["limit"] = {{"load", finite(l.frame.knee)}, {"beyond", finite(l.frame.beyond)}};
        level["curves"] = curves;
        level["together"] = {{"product", product}, {"geometric", geometric}, {"all_three", finite(l.allThree)}};
        levels.push_back(level);
        limited = limited || l.frame.knee > 0;
    }
    // One level with a limit is enough to raise the version for the whole file, since the reader
    // refuses a limit in version 1. A model without limits is still written as version 1.
    nlohmann::ordered_json doc = {{"format", kFormat}, {"version", limited ? kPanelFileVersion : 1}};
    if (panel.size) doc["size"] = std::to_string(panel.size->first) + "x" + std::to_string(panel.size->second);
    const BlackCurve& black = panel.model.blackCurve();
    doc["black_curve"] = {{"offset", finite(black.offset)}, {"scale", finite(black.scale)}, {"exponent", finite(black.exponent)}};
    doc["levels"] = levels;
    // Left out altogether when there are no held-out figures; the reader takes a missing member
    // and a null one alike.
    if (panel.heldOut) {
        doc["held_out_on_your_screens"] = {{"readings", panel.heldOut->screens},
                                           {"median_percent", finite(panel.heldOut->median)},
                                           {"p95_percent", finite(panel.heldOut->p95)}};
    }
    return jsonText(doc, 1) + "\n";
}

// Puts the figures into words and makes no judgement of them: whether they are bad enough for this
// message is up to the caller.
std::string cannotFollowText(const PanelHeldOut& h) {
    return "the panel model is " + rounded(h.median, 1) + " % off your own screens (median, held out; p95 " +
           rounded(h.p95, 1) + " %, over " + std::to_string(h.screens) + " readings), far above a power monitor's "
           "noise: the panel draws what the model cannot follow (a backlight that follows the content, dimming by "
           "region, a brightness limit?), and every figure from it carries that error";
}

SavedPanel readPanelFile(const std::string& path) {
    // Must stay alive to the end of the function, because the references taken below point into
    // it.
    const nlohmann::json file = parseWithoutDuplicates(path, readTextFile(path, "a panel model (json)", kMaxPanelFileBytes));
    const Reader in(path);
    // Tested before anything else, so that some other JSON file is told it is no panel model
    // instead of being faulted for a missing member.
    if (!file.is_object() || !file.contains("format") || file["format"] != kFormat) {
        in.fail("no \"format\": \"" + std::string(kFormat) + "\" (write one with pixpower calibrate panel --write)");
    }
    const nlohmann::json& version = in.member(file, "version", "the file");
    // Stricter than the reader's whole(): the version must be written as an integer, so 1.0 is
    // refused. The range check also makes the later cast to int harmless.
    if (!version.is_number_integer() || version.get<int64_t>() < 1 || version.get<int64_t>() > kPanelFileVersion) {
        in.fail("version " + excerpt(jsonText(version, -1)) + ": this pixpower reads versions 1 to " + std::to_string(kPanelFileVersion));
    }
    SavedPanel saved;
    if (file.contains("size") && !file["size"].is_null()) {
        // A size that is no string takes the same path as one that cannot be parsed, and gets the
        // same message.
        const auto size = file["size"].is_string() ? parseScreenSize(file["size"].get<std::string>(), kMaxPixels) : std::nullopt;
        if (!size) in.fail("\"size\" is no screen size such as \"1080x2400\"");
        saved.size = size;
    }
    const nlohmann::json& levels = in.member(file, "levels", "the file");
    // Levels are distinct whole numbers from 0 to 255, which allows 256 at most.
    if (!levels.is_array() || levels.empty() || levels.size() > 256) in.fail("\"levels\" is no array of 1 to 256 levels");
    std::vector<PanelLevel> list;
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::string where = "\"levels\"[" + std::to_string(i) + "]";
        list.push_back(levelOf(in, levels[i], where, int(version.get<int64_t>())));
        if (i == 0) continue;
        // Comparing neighbours is enough: once each level is above the one before it, no two in
        // the list can be equal. Levels 40, 80, 80 fail as given twice, and 40, 80, 60 as out of
        // order.
        const int level = list[i].level, before = list[i - 1].level;
        if (level == before) in.fail(where + ": level " + std::to_string(level) + " is given twice");
        if (level < before) {
            in.fail(where + ": level " + std::to_string(level) + " comes after level " + std::to_string(before) +
                    "; the levels go in ascending order");
        }
    }
    const nlohmann::json& blackJson = in.member(file, "black_curve", "the file");
    const BlackCurve black{in.number(in.member(blackJson, "offset", "\"black_curve\""), "\"black_curve\"[\"offset\"]", -kMaxReading, kMaxReading),
                           in.number(in.member(blackJson, "scale", "\"black_curve\""), "\"black_curve\"[\"scale\"]", -kMaxReading, kMaxReading),
                           in.number(in.member(blackJson, "exponent", "\"black_curve\""), "\"black_curve\"[\"exponent\"]", 0, kMaxExponent)};
    try {
        // The list is moved into the model and must not be used after this; the later test takes
        // the levels from the model.
        saved.model = PanelModel(std::move(list), black);
    } catch (const Failure& failure) {
        // The reason is thrown again through the reader so that the message carries the file's
        // path.
        in.fail(failure.reason());
    }
    // Has to wait for the finished model, because a screen's power comes from the curves, the pair
    // terms and the frame's behaviour together.
    refuseImpossiblePower(in, saved.model);
    if (file.contains("held_out_on_your_screens") && !file["held_out_on_your_screens"].is_null()) {
        const nlohmann::json& h = file["held_out_on_your_screens"];
        const char* where = "\"held_out_on_your_screens\"";
        // At least one reading is required, since a median over none would mean nothing. A count
        // such as 12.5 is refused on the next line, before the cast would cut it to 12.
        const double readings = in.number(in.member(h, "readings", where), std::string(where) + "[\"readings\"]", 1, 1e9);
        if (readings != std::floor(readings)) in.fail(std::string(where) + "[\"readings\"] is not a whole number");
        saved.heldOut = PanelHeldOut{static_cast<size_t>(readings),
                                     in.number(in.member(h, "median_percent", where), std::string(where) + "[\"median_percent\"]", 0, 1e9),
                                     in.number(in.member(h, "p95_percent", where), std::string(where) + "[\"p95_percent\"]", 0, 1e9)};
    }
    return saved;
}

}  // namespace pixpower
