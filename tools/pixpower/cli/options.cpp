/*
 * Declares the options that commands share and turns what was typed into parameters for the
 * estimator. The add functions bind CLI11 options to the caller's variables, with validators that
 * refuse bad text during the parse. Afterwards resolveCalibration settles whether the flags or a
 * saved file apply, and it has to run before paramsInForce, levelParamsInForce or
 * sayFittedElsewhere, because it is the step that reads the file into Calibration::saved. The say
 * functions print warnings to the console and leave the values they are given unchanged.
 */
#include "tools/pixpower/cli/options.h"

#include <algorithm>
#include <set>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <regex>

#include "tools/pixpower/calibration/calibration_file.h"
#include "tools/pixpower/input/screenshot_series.h"
#include "tools/pixpower/base/names.h"

namespace pixpower {
namespace {

// Refuses what is not a finite number before CLI11 converts it.
const CLI::Validator kFinite(
    [](std::string& text) -> std::string {
        // A CLI11 validator accepts by returning an empty string and refuses by returning the
        // message. The parsed value is dropped here, since CLI11 converts the text itself
        // afterwards.
        double value = 0;
        if (!parseDecimal(text, &value)) return "takes a finite decimal number, not '" + excerpt(text) + "'";
        return "";
    },
    "NUMBER");

// Refuses what is not a whole number the device's 32-bit arithmetic holds, saying so.
const CLI::Validator kWholeNumber(
    [](std::string& text) -> std::string {
        // Parsed in 64 bits so that a number just past the limit, such as 2147483648, is seen as
        // too large and refused instead of wrapping.
        const std::optional<int64_t> value = parseWhole(text);
        if (!value || *value < INT32_MIN || *value > INT32_MAX) {
            return "takes a whole number from " + std::to_string(INT32_MIN) + " to " +
                   std::to_string(INT32_MAX) + ", not '" + excerpt(text) + "'";
        }
        return "";
    },
    "INTEGER");

// resolveCalibration reads an empty Calibration::file as "no file given", so an empty name has to
// stop here or --calibration '' would be silently ignored.
const CLI::Validator kNotEmpty(
    [](std::string& text) -> std::string { return text.empty() ? "takes a file name, not ''" : ""; },
    "FILE");

// Names stay in lower case: addFormatOption lowers the typed text, not these, before comparing.
const Named<Format> kFormatNames[] = {
    {Format::Table, "table"}, {Format::Csv, "csv"}, {Format::Json, "json"}, {Format::Markdown, "markdown"}};

const char* formatName(Format format) { return nameOf(kFormatNames, format); }

}  // namespace

// The options write straight into c, so c must outlive the parse. A flag that is not typed leaves
// its optional empty, which is how resolveCalibration tells "not given" from a given 0.
void addCalibrationOptions(CLI::App& app, Calibration& c, bool withSamples) {
    if (withSamples) {
        app.add_option("--samples", c.given.samples,
                       "pixels sampled per estimate (device default " + std::to_string(deviceDefaults().sampling) + ")")
            ->check(kWholeNumber);
    }
    app.add_option("--self", c.given.self,
                   "base power, added to every estimate (default " + parameterText(deviceDefaults().self) + ")")
        ->check(kFinite);
    app.add_option("--white", c.given.white, "power measured with a full-screen white image")->check(kFinite);
    app.add_option("--black", c.given.black, "... black image")->check(kFinite);
    app.add_option("--red", c.given.red, "... red image")->check(kFinite);
    app.add_option("--green", c.given.green, "... green image")->check(kFinite);
    app.add_option("--blue", c.given.blue, "... blue image")->check(kFinite);
    app.add_option("--calibration", c.file,
                   "a calibration saved by pixpower calibrate fit --write, in place of the six")
        ->check(kNotEmpty);
}

// With a file, builds a new Calibration from its contents; without one, returns the flags as they
// came once they are known to be complete or absent.
Calibration resolveCalibration(const Calibration& c) {
    const GivenValues& given = c.given;
    if (!c.file.empty()) {
        // --samples is left out of this test on purpose: it may accompany a file and then
        // overrides the file's count.
        if (given.self || given.white || given.black || given.red || given.green || given.blue) {
            throw UsageError("--calibration takes the place of --self and the five measurements; give one or the other");
        }
        Calibration fromFile;
        fromFile.file = c.file;
        fromFile.saved = readCalibrationFile(c.file);
        const CalibrationArguments& a = fromFile.saved->arguments;
        // A typed count wins over the saved one: with 800 in the file and --samples 1200, 1200 is
        // used and samplesFromFile is false.
        fromFile.given.samples = given.samples ? given.samples : std::optional<int32_t>(a.sampling);
        fromFile.samplesFromFile = !given.samples;
        setMeasurements(fromFile.given, a);
        return fromFile;
    }
    // Pointers to the optionals, not copies. The order here decides which flag is named when
    // several are missing.
    const std::pair<const char*, const std::optional<double>*> measurements[] = {
        {"--white", &given.white}, {"--black", &given.black}, {"--red", &given.red},
        {"--green", &given.green}, {"--blue", &given.blue}};
    int count = 0;
    for (const auto& m : measurements) count += m.second->has_value();
    // None of the five leaves the defaults to apply, and all five are a full set; anything between
    // is refused. With only --white and --red the count is 2 and the message names --black. --self
    // is not counted, so it may be given alone.
    if (count == 0 || count == 5) return c;
    for (const auto& m : measurements) {
        if (!m.second->has_value()) {
            throw UsageError(std::string("calibration needs all five of --white --black --red "
                                         "--green --blue; ") + m.first + " is missing");
        }
    }
    return c;
}

// Prints its warnings on each call, so a command that calls it twice for one calibration says them
// twice.
zelolun::PixPowerParams paramsInForce(const Calibration& calibration, const Console& console) {
    const ParamsInForce inForce = deriveParams(calibration);
    for (const std::string& warning : inForce.warnings) sayWarning(console, warning);
    return inForce.params;
}

void sayOtherSizes(const Console& console, const std::string& file, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                   const std::vector<ImageEstimate>& estimates, const std::string& consequence) {
    if (!size) return;
    std::set<std::pair<uint32_t, uint32_t>> said;
    for (const ImageEstimate& e : estimates) {
        // insert reports false for a size already in the set, so each differing size is warned
        // about once, with the first image that has it. Ten 720x1600 images against a 1080x2400
        // file give one line.
        if (std::make_pair(e.width, e.height) == *size || !said.insert({e.width, e.height}).second) continue;
        sayWarning(console, printable(file) + " was made for " + std::to_string(size->first) + "x" +
                                std::to_string(size->second) + " screens, and " + printable(e.file) + " is " +
                                std::to_string(e.width) + "x" + std::to_string(e.height) + ": " + consequence);
    }
}

void sayPanelCannotFollow(const Console& console, const std::string& file, const SavedPanel& panel) {
    // Only a median strictly above kCannotFollow warns; one equal to it stays silent, as does a
    // panel with no held-out figures.
    if (!panel.heldOut || !(panel.heldOut->median > kCannotFollow)) return;
    sayWarning(console, printable(file) + ": " + cannotFollowText(*panel.heldOut));
}

void sayFittedElsewhere(const Console& console, const Calibration& calibration, const std::set<int>& levels) {
    // Silent when there is no saved file, when the file records no level, or when it was made
    // level by level and so has no single level to stray from.
    if (!calibration.saved || !calibration.saved->level || !calibration.saved->byLevel.empty()) return;
    const int own = *calibration.saved->level;
    std::vector<int> others;
    for (int level : levels) {
        // The set hands the levels over in ascending order without duplicates, which lets front()
        // and back() below stand for the lowest and highest.
        if (level != own) others.push_back(level);
    }
    if (others.empty()) return;
    const std::string file = printable(calibration.file);
    std::string used = others.size() == 1 ? "level " + std::to_string(others[0]) : "levels " + levelList(others);
    // A long list is cut to its size and ends: levels 10, 20, 30, 40, 50, 60 and 70 become "7
    // levels from 10 to 70".
    if (others.size() > 6) {
        used = std::to_string(others.size()) + " levels from " + std::to_string(others.front()) + " to " +
               std::to_string(others.back());
    }
    std::string warning = file + " was fitted at level " + std::to_string(own) + " and is used at " + used;
    // What it costs there, where the readings it was fitted with measured the level.
    std::string costs;
    for (const OtherLevelError& e : calibration.saved->elsewhere) {
        // Errors the file holds for levels not in use are skipped; if none remain, the warning
        // carries no figures.
        if (std::find(others.begin(), others.end(), e.level) == others.end()) continue;
        costs += (costs.empty() ? "" : "; ") + std::to_string(e.level) + ": " + rounded(e.median, 1) + " % median, " +
                 rounded(e.p95, 1) + " % p95";
    }
    if (!costs.empty()) warning += " (its error on the readings there: " + costs + ")";
    warning += "; a calibration holds at its own level, and one made level by level (calibrate fit --by-level) serves every level";
    sayWarning(console, warning);
}

LevelParams levelParamsInForce(const Calibration& calibration, const Console& console) {
    // A calibration without separate levels needs a single record, whatever the level.
    if (!calibration.byLevel()) return LevelParams(paramsInForce(calibration, console));
    std::vector<int> measured;
    for (const auto& band : calibration.saved->byLevel) measured.push_back(band.first);
    // Every level's record; a rule broken at many levels is said once, for the first.
    std::vector<zelolun::PixPowerParams> params;
    std::set<std::string> said;
    // Exactly 256 records are pushed in level order, so the record at index 40 is the one for
    // level 40.
    for (int level = 0; level <= 255; ++level) {
        const ParamsInForce inForce = deriveParams(calibrationAtLevel(calibration, level));
        for (const std::string& warning : inForce.warnings) {
            // Two warnings count as the same rule when their text from the first colon on is
            // equal; one without a colon is compared whole. What gets printed is the full warning,
            // prefix included.
            const std::string rule = warning.substr(warning.find(':') == std::string::npos ? 0 : warning.find(':'));
            if (said.insert(rule).second) sayWarning(console, warning);
        }
        params.push_back(inForce.params);
    }
    return LevelParams(measured, params);
}

// The range check is what lets plan later narrow the level to uint8_t without losing anything.
CLI::Option* addLevelOption(CLI::App& app, int& level) {
    return app.add_option("--level", level, "backlight level, 0 to 255 (default 255)")
        ->check(CLI::Range(0, 255));
}

void addFormatOption(CLI::App& app, Format& format, const std::vector<Format>& accepted) {
    std::string names;
    for (Format f : accepted) names += (names.empty() ? "" : "|") + std::string(formatName(f));
    // The callback runs during the parse, after this function has returned, so accepted and names
    // are captured by value. format is captured by reference and must still exist then.
    app.add_option_function<std::string>(
           "--format",
           [&format, accepted, names](const std::string& text) {
               for (Format f : accepted) {
                   // The typed text is lowered first, so "JSON" selects json.
                   if (CLI::detail::to_lower(text) == formatName(f)) {
                       format = f;
                       return;
                   }
               }
               throw CLI::ValidationError("--format", "takes " + names + ", not '" + text + "'");
           },
           names + ": a table is rounded for people, " +
               (std::find(accepted.begin(), accepted.end(), Format::Csv) != accepted.end()
                    ? "csv and json are exact"
                    : "json is exact") +
               (std::find(accepted.begin(), accepted.end(), Format::Markdown) != accepted.end()
                    ? ", markdown a rounded table for a CI summary"
                    : ""))
        ->type_name(names);
}

// The check bounds the size but not the sign: 0 and negative counts pass, and the command has to
// refuse them itself, as plan does for --near.
CLI::Option* addCountOption(CLI::App& app, const std::string& name, int& count,
                            const std::string& description) {
    return app.add_option(name, count, description)->check(kWholeNumber);
}

CLI::Option* addFiniteOption(CLI::App& app, const std::string& name, double& value, const std::string& description) {
    return app.add_option(name, value, description)->check(kFinite);
}

// For options whose absence matters: the optional stays empty unless the flag is typed, which is
// how plan knows whether --target was asked for.
CLI::Option* addFiniteOption(CLI::App& app, const std::string& name, std::optional<double>& value,
                             const std::string& description) {
    return app.add_option(name, value, description)->check(kFinite);
}

std::vector<std::string> withCalibrationFile(std::vector<std::string> files, const Calibration& calibration) {
    if (!calibration.file.empty()) files.push_back(calibration.file);
    return files;
}

std::vector<std::string> withSeriesImages(std::vector<std::string> files) {
    // The count is taken before anything is appended, so the loop covers the files that were
    // passed in and not the images it adds.
    const size_t given = files.size();
    for (size_t i = 0; i < given; ++i) {
        for (const std::string& image : seriesImages(files[i])) files.push_back(image);
    }
    return files;
}

std::optional<std::vector<int32_t>> parseCountList(const std::string& text) {
    std::vector<int32_t> counts;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        // For "100,800" the first comma is at 3, giving "100"; from becomes 4, no comma follows,
        // and the rest, "800", ends the list. After a trailing comma, from equals the text's
        // length, where substr yields an empty field instead of throwing.
        const std::string field = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const std::optional<int64_t> n = parseWhole(field);
        // One bad field refuses the whole list. Order and duplicates are kept as typed.
        if (!n || *n < 1 || *n > INT32_MAX) return std::nullopt;
        counts.push_back(static_cast<int32_t>(*n));
        if (comma == std::string::npos) return counts;
        from = comma + 1;
    }
}

CLI::Option* addPathOption(CLI::App& app, const std::string& name, std::string& path,
                           const std::string& description) {
    return app.add_option(name, path, description)->check(kNotEmpty);
}

}  // namespace pixpower
