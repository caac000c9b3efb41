/*
 * Prints the calibration report as plain text, the answer before its evidence. It starts with what
 * each level recommends, then gives a section for each level (or for the one level in use), the
 * device's own calibration, the least-squares fit, a row for each reading and last the residuals
 * on readings the device's calibration did not use. The prediction vectors are computed once at
 * the start and run parallel to r.readings, an empty one meaning that the calibration does not
 * exist. With byLevel set, a matrix of levels, the figures between levels and the Java source
 * follow the sections.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "tools/pixpower/base/error_stats.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_file.h"
#include "tools/pixpower/estimate/level_params.h"
#include "tools/pixpower/output/calibration_report.h"

namespace pixpower {
namespace {

// Median and maximum of |relative residual| over the readings the device did not use.
ErrorStats residualsElsewhere(const CalibrationResult& r, const std::vector<double>& predicted) {
    // predicted is indexed like r.readings and must be as long, so the callers test for an empty
    // vector first. The percents go in signed.
    std::vector<double> percents;
    for (size_t i = 0; i < r.readings.size(); ++i) {
        if (!r.usedByDevice[i]) percents.push_back(relativePercent(predicted[i], r.readings[i].power));
    }
    return summarizeErrors(percents);
}

std::string screensText(size_t n) { return std::to_string(n) + " screen" + (n == 1 ? "" : "s"); }

// The level's recommended calibration, its figures, and the others it was chosen from.
void writeLevelSection(std::ostream& out, const CalibrationResult& r, const LevelCalibration& l) {
    out << "level " << l.level << " (" << l.readings << " reading" << (l.readings == 1 ? "" : "s");
    if (l.contentScreens > 0) out << ", " << l.contentScreens << " of them your own screens";
    out << "):\n";
    // chosen() is null when no candidate can be recommended. Then each candidate's reason is
    // listed and the section ends here, so everything below may use c freely.
    const CalibrationCandidate* c = l.chosen();
    if (c == nullptr) {
        out << "  no calibration: ";
        for (const CalibrationCandidate& candidate : l.candidates) out << candidateName(candidate.kind) << ": " << candidate.why << "; ";
        out << "\n\n";
        return;
    }
    out << "  recommended: " << candidateName(c->kind) << " (" << candidateMethod(c->kind) << "), " << l.reason << "\n";
    // Only the user's own screens can tell the error on real content; without them the section
    // says that it is unknown instead of passing off the template's figure as an answer.
    if (l.contentScreens > 0) {
        out << "  error on your " << screensText(l.contentScreens) << ", held out: " << errorStatsProse(c->heldOut) << "\n";
        // Held out means two things: a calibration fitted to these screens is fitted again without
        // each one in turn, while one that never used them can be tested on them as it is.
        out << "    (" << (c->refitted ? "leave-one-out: each screen predicted by the calibration fitted without it"
                                       : "this calibration uses none of your screens, so each is one it has not seen")
            << "; the device's estimate from " << r.samples << " samples against the reading)\n";
    } else {
        out << "  error on real screens: unknown. Uniform screens cannot show what averaging the channels before\n"
               "    squaring does to mixed content: add rows for screenshots of the phone's own screens (see\n"
               "    the template) to measure it.\n";
    }
    out << "  ExtBatteryStats." << nativeSetParamCall(c->arguments) << ";\n";
    out << "  " << verdictLine(c->verdict) << "\n";
    // A level may have no residuals on the template's screens; an empty summary would otherwise
    // print as an error of its own.
    if (c->templateResiduals.count > 0) {
        out << "  on the template's screens at this level: median " << percent(c->templateResiduals.median) << ", max "
            << percent(c->templateResiduals.max) << "\n";
    }
    // How this level's calibration does elsewhere, from the brightest level down: with readings at
    // 50, 120 and 255, the section for 120 lists 255 and then 50.
    std::string elsewhere;
    std::set<int> levels;
    for (const CalibrationReading& reading : r.readings) {
        if (reading.level != l.level) levels.insert(reading.level);
    }
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        // The parameters in force are tested, not the arguments passed in, so the figures follow
        // what the device ends up with.
        const ErrorStats e = errorAtLevel(c->verdict.inForce, r.readings, *it);
        if (e.count == 0) continue;
        elsewhere += (elsewhere.empty() ? "" : ", ") + std::to_string(*it) + ": median " + percent(e.median);
    }
    if (!elsewhere.empty()) {
        out << "  at the other measured levels: " << elsewhere
            << (r.byLevel ? "" : " (a calibration holds at its own level: --by-level makes one for each)") << "\n";
    }
    // One buffer for all rows of this table; snprintf keeps each within its 256 bytes. The row
    // lambda drops the column for the user's screens when the level has none, so the header and
    // the rows always agree.
    char line[256];
    auto row = [&](const char* name, const char* kept, const std::string& yours, const std::string& templ) {
        if (l.contentScreens > 0) snprintf(line, sizeof(line), "  %-22s %-4s %-30s %s\n", name, kept, yours.c_str(), templ.c_str());
        else snprintf(line, sizeof(line), "  %-22s %-4s %s\n", name, kept, templ.c_str());
        out << line;
    };
    row("calibrations here", "kept", "your screens median/p95/max", "template median/p95/max");
    for (const CalibrationCandidate& candidate : l.candidates) {
        // An unavailable candidate has no figures to show, so its row carries the reason in their
        // place.
        if (!candidate.available) {
            snprintf(line, sizeof(line), "  %-22s none: %s\n", candidateName(candidate.kind), candidate.why.c_str());
            out << line;
        } else {
            row(candidateName(candidate.kind), candidate.verdict.kept ? "yes" : "no", errorStatsCell(candidate.heldOut),
                errorStatsCell(candidate.templateResiduals));
            // Being kept by the device and being recommended are separate tests: a candidate can
            // say "yes" in the kept column and still be ruled out here. The 22 spaces put the note
            // under that column.
            if (!candidate.wild.empty()) out << "  " << std::string(22, ' ') << " not recommended: " << candidate.wild << "\n";
        }
    }
    out << "\n";
}

// With byLevel: every level's calibration against every measured level, the levels between
// (each measured level left out and served by its neighbours), and the Java side.
void writeByLevel(std::ostream& out, const CalibrationResult& r) {
    const std::vector<int> measured = r.measuredLevels();
    out << "each level's recommended calibration (rows) at every measured level (columns), median |error|:\n";
    // The lead is 10 characters wide, as is "  %-7d " in the rows below, and each cell is 9 wide
    // in both; change them together or the columns drift apart.
    std::string head = "  made at ";
    for (int level : measured) {
        char cell[32];
        snprintf(cell, sizeof(cell), "%9s", ("at " + std::to_string(level)).c_str());
        head += cell;
    }
    out << head << "\n";
    for (const LevelCalibration& l : r.levels) {
        char cell[64];
        snprintf(cell, sizeof(cell), "  %-7d ", l.level);
        std::string row = cell;
        const CalibrationCandidate* c = l.chosen();
        for (int level : measured) {
            // A level without a recommendation keeps its row: the empty statistics have a count of
            // 0, which prints as "-" in each column, as does a pair with nothing to compare.
            const ErrorStats e = c ? errorAtLevel(c->verdict.inForce, r.readings, level) : ErrorStats{0, 0, 0, 0};
            snprintf(cell, sizeof(cell), "%9s", e.count > 0 ? percent(e.median, 1).c_str() : "-");
            row += cell;
        }
        out << row << "\n";
    }
    out << "\nbetween the measured levels each argument is interpolated linearly (beyond them the nearest level's "
           "stand);\n";
    if (!r.betweenLevels) {
        out << "the levels between: no figure (" << r.betweenWhy << ")\n";
    } else {
        out << "the levels between, each measured level left out and served by its neighbours, on every reading at it:\n"
            << "  held out: " << errorStatsProse(*r.betweenLevels) << "\n";
        // Set as soon as one level left out has none of the user's screens; such a level is
        // starred, and the footnote explaining the star is printed only then.
        bool uniformOnly = false;
        for (const CalibrationResult::LevelOut& l : r.betweenByLevel) {
            const bool content = std::any_of(r.levels.begin(), r.levels.end(),
                                             [&](const LevelCalibration& c) { return c.level == l.level && c.contentScreens > 0; });
            uniformOnly = uniformOnly || !content;
            out << "  level " << l.level << ": median " << percent(l.errors.median) << ", p95 " << percent(l.errors.p95)
                << " (its own calibration, held out: median " << percent(l.own.median) << ")" << (content ? "" : "*") << "\n";
        }
        if (uniformOnly) {
            out << "  * on the uniform screens alone: none of yours were read there, and the calibration misses\n"
                   "    them by as much as it does where yours were, which is what keeps it right on your screens\n";
        }
    }
    out << "\nthe Java side:\n";
    std::string java = javaSide(r), indented;
    // Indents each line by two spaces but leaves blank lines blank: "a\n\nb\n" becomes "  a\n\n
    // b\n". The text must end in a newline, as javaSide's does: for a last line without one, find
    // gives npos, end + 1 wraps to 0 and the loop starts over. An empty text skips the loop.
    for (size_t from = 0; from < java.size();) {
        const size_t end = java.find('\n', from);
        indented += (end == from ? "" : "  ") + java.substr(from, end - from + 1);
        from = end + 1;
    }
    out << indented << "\n";
}

}  // namespace

void writeCalibrationTable(std::ostream& out, const CalibrationResult& r) {
    const std::vector<double> direct = directPredictions(r), fit = fitPredictions(r),
                              recommended = recommendedPredictions(r);
    // The set lists each level once and in ascending order, however the readings are ordered.
    std::set<int> levels;
    size_t content = 0;
    for (const CalibrationReading& reading : r.readings) {
        levels.insert(reading.level);
        content += reading.content;
    }
    std::string levelList;
    for (int level : levels) levelList += (levelList.empty() ? "" : ", ") + std::to_string(level);
    out << r.source << ": " << r.readings.size() << " readings at level" << (levels.size() == 1 ? " " : "s ") << levelList;
    if (content > 0) out << ", " << content << " of them your own screens";
    out << "\nsamples: " << r.samples << ", " << r.samplesWhy << "\n";
    // The answer first: what each level recommends and how far off it is; the detail follows.
    out << "recommended:\n";
    for (const LevelCalibration& l : r.levels) {
        const CalibrationCandidate* c = l.chosen();
        out << "  level " << l.level << ": ";
        if (c == nullptr) {
            out << "none\n";
            continue;
        }
        out << candidateName(c->kind) << ", ";
        // A recommendation can exist without held-out figures, namely where no screen of the
        // user's was read at the level.
        if (c->heldOut.count > 0) {
            out << "on your " << screensText(l.contentScreens) << " held out median " << percent(c->heldOut.median)
                << ", p95 " << percent(c->heldOut.p95) << "\n";
        } else {
            out << "error on real screens unknown (no screens of your own at the level)\n";
        }
    }
    // betweenLevels is optional even with byLevel, so both are tested before it is dereferenced.
    if (r.byLevel && r.betweenLevels) {
        out << "  between the measured levels: median " << percent(r.betweenLevels->median) << ", p95 "
            << percent(r.betweenLevels->p95) << "\n";
    }
    out << "\n";
    if (r.byLevel) {
        for (const LevelCalibration& l : r.levels) writeLevelSection(out, r, l);
        writeByLevel(out, r);
    } else {
        // Without byLevel there is one calibration in use, so a single section is written, and
        // neither the matrix nor the Java side.
        writeLevelSection(out, r, r.atLevel());
    }
    if (r.direct) {
        out << "device calibration (the five colour readings at level " << r.level;
        // Readings taken at 255 are at full backlight already, so no stretching is mentioned for
        // them.
        if (r.level != 255) out << ", stretched to full backlight";
        out << ", self " << parameterText(r.direct->self) << "):\n";
        out << "  " << nativeSetParamCall(*r.direct) << "\n";
        out << "  " << verdictLine(r.directVerdict) << "\n\n";
    } else {
        out << "device calibration: none (" << r.directWhy << ")\n\n";
    }
    if (r.fit.available) {
        // Counts just the readings at r.level, the ones the sentence below speaks of; the others
        // appear in the readings table only.
        size_t used = 0;
        for (const CalibrationReading& reading : r.readings) used += reading.level == r.level;
        out << "fit of self, r, g, b and mix to all " << used << " readings at level " << r.level
            << " (least squares; black taken as the fitted self):\n";
        out << "  " << nativeSetParamCall(r.fit.arguments) << "\n";
        // fitVerdict is dereferenced on the strength of fit.available alone, so whoever fills the
        // result must set the two together.
        out << "  " << verdictLine(*r.fitVerdict) << "\n";
        // The round trip is reported only for a fit the device keeps. A difference of 0 reads
        // "exactly"; any other is shown with two significant digits, such as "within 3.2e-07 of
        // themselves".
        if (r.fitVerdict->kept) {
            char roundTrip[64];
            snprintf(roundTrip, sizeof(roundTrip), "%.1e", r.fit.roundTrip);
            out << "  through the device's derivation the coefficients come back "
                << (r.fit.roundTrip == 0 ? std::string("exactly") : std::string("within ") + roundTrip + " of themselves")
                << "\n";
        }
        out << "\n";
    } else {
        out << "no fit: " << r.fit.why << "\n\n";
    }
    char line[512];
    // The same widths are used for the header here and for the rows in the loop below; change both
    // or neither.
    snprintf(line, sizeof(line), "%-24s %5s %10s %10s %9s %10s %9s %10s %9s\n", "screen", "level", "measured",
             "device", "diff", "fit", "diff", "recomm.", "diff");
    out << line;
    // Gives the prediction and its signed error as a pair of cells. Both are "-" when the
    // calibration does not exist or has no value for this reading, so that the columns stay
    // filled.
    auto cells = [&](const std::vector<double>& p, size_t i, double measured) {
        if (p.empty() || std::isnan(p[i])) return std::make_pair(std::string("-"), std::string("-"));
        return std::make_pair(significant(p[i]), signedPercent(relativePercent(p[i], measured)));
    };
    for (size_t i = 0; i < r.readings.size(); ++i) {
        const CalibrationReading& reading = r.readings[i];
        std::string name = printable(reading.screen);
        // A long name keeps its end: "..." and the last 20 characters make 23, which leaves the
        // 24th place of the column for the mark. A 30-character name thus loses its first 10.
        if (name.size() > 23) name = "..." + name.substr(name.size() - 20);
        // A reading the device used gets "*" even if it is also the user's own screen; "+" is for
        // the rest of those.
        name += r.usedByDevice[i] ? "*" : reading.content ? "+" : "";
        const auto d = cells(direct, i, reading.power), f = cells(fit, i, reading.power),
                   c = cells(recommended, i, reading.power);
        snprintf(line, sizeof(line), "%-24s %5d %10s %10s %9s %10s %9s %10s %9s\n", name.c_str(), reading.level,
                 significant(reading.power).c_str(), d.first.c_str(), d.second.c_str(), f.first.c_str(),
                 f.second.c_str(), c.first.c_str(), c.second.c_str());
        out << line;
    }
    out << "* used by the device's calibration" << (content > 0 ? "; + your own screen" : "") << "\n";
    std::vector<double> percents;
    ErrorStats d{0, 0, 0, 0};
    // Without a device calibration d keeps its count of 0, and the early return below is not
    // taken, so the fit's residuals can still be printed.
    if (!direct.empty()) d = residualsElsewhere(r, direct);
    if (!direct.empty() && d.count == 0) {
        out << "no readings beside the five, so nothing checks the model elsewhere\n";
        return;
    }
    const ErrorStats f = fit.empty() ? ErrorStats{0, 0, 0, 0} : residualsElsewhere(r, fit);
    // The device's count comes first where there is one; the fit's stands in only when there is no
    // device calibration.
    const size_t others = direct.empty() ? f.count : d.count;
    if (others > 0) {
        out << "|relative residual| on the " << others << (others == 1 ? " reading" : " readings")
            << " the device's calibration does not use:";
        if (!direct.empty()) out << " device median " << percent(d.median) << ", max " << percent(d.max) << ";";
        if (!fit.empty()) out << " fit median " << percent(f.median) << ", max " << percent(f.max);
        out << "\n";
    }
    size_t zeros = 0;
    // Adds up booleans, so zeros is the number of unused readings that are exactly 0.
    for (size_t i = 0; i < r.readings.size(); ++i) zeros += !r.usedByDevice[i] && r.readings[i].power == 0;
    if (zeros > 0) {
        out << zeros << " reading" << (zeros == 1 ? " of 0 is" : "s of 0 are")
            << " left out of those figures: a relative residual needs a reading above 0\n";
    }
}

}  // namespace pixpower
