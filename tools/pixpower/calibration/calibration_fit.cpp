/*
 * Turns power readings of known screens into the parameters of a linear power model, and into the
 * seven arguments from which the device derives such a model. Readings become rows of a design
 * matrix, evaluated through the library's own model, and least squares solves those rows. One path
 * fits without bounds and reports why it could not. The other holds each parameter at or above a
 * floor by trying every pattern of free and floored parameters, and can repeat that fit with each
 * reading left out. Arguments can also be taken straight from five readings, and the library's
 * derivation then shows what the device would make of them.
 */
#include "tools/pixpower/calibration/calibration_fit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/calibration/least_squares.h"
#include "tools/pixpower/estimate/calibration_in_force.h"

namespace pixpower {
namespace {

// The order given here is shared by designRow's columns, the solved vectors, the floors and the
// bits of a constraint mask, so it has to change in all of them together.
const size_t kParameters = 5;  // self, r, g, b, mix

// The reading's row of the model's design. The model is linear in self and the four
// coefficients, so each column is the library's own model with that parameter 1 and the
// others 0: its formula and arithmetic, not a copy of them.
std::vector<double> designRow(const CalibrationReading& reading) {
    // The cast wraps outside 0 to 255: a level of 256 would be evaluated as 0, so readings need a
    // level within range.
    const uint8_t level = static_cast<uint8_t>(reading.level);
    auto with = [&](double self, double r, double g, double b, double mix) {
        return zelolun::evaluatePixPowerModel(reading.averages, level, zelolun::PixPowerParams{0, self, r, g, b, mix});
    };
    return {with(1, 0, 0, 0, 0), with(0, 1, 0, 0, 0), with(0, 0, 1, 0, 0), with(0, 0, 0, 1, 0), with(0, 0, 0, 0, 1)};
}

// Dividing by the larger magnitude makes the result the same whichever way round the two are
// given: 2 and 1.5 differ by 0.25. Two zeros give 0 instead of dividing by zero.
double relativeDifference(double a, double b) {
    const double size = std::max(std::fabs(a), std::fabs(b));
    return size == 0 ? 0 : std::fabs(a - b) / size;
}

}  // namespace

DeviceVerdict askDevice(const CalibrationArguments& a) {
    zelolun::PixPowerParamsChoice choice;
    DeviceVerdict verdict;
    // This call fills `choice`, so its fields may be read only from here on.
    verdict.inForce = zelolun::derivePixPowerParams(zelolun::PixPowerParams(), a.sampling, a.self, a.white,
                                                    a.black, a.red, a.green, a.blue, &choice);
    // Both conditions are needed, and the branches below follow the same order: a broken rule is
    // reported only once the colour measurements were used at all.
    verdict.kept = choice.measurementsUsed && choice.fault == zelolun::kCoefficientsUsable;
    if (!choice.measurementsUsed) {
        verdict.reason = "a colour reading is not a positive number, so the device keeps its defaults";
    } else if (!verdict.kept) {
        verdict.reason = brokenRule(choice.fault) + ", so the device falls back to its defaults";
    }
    // Tested apart from the colour verdict, so this text can stand alone or follow an earlier
    // reason after a semicolon.
    if (choice.selfDefault) {
        verdict.reason += std::string(verdict.reason.empty() ? "" : "; ") +
                          "self is not a positive number, so the device takes its default";
    }
    return verdict;
}

std::optional<double> templateReadingAt(const std::vector<CalibrationReading>& readings, const std::string& screen,
                                        int level) {
    // The first match wins when a screen was read twice at a level. Content readings are passed
    // over even if one carries the same name as a template screen.
    for (const CalibrationReading& r : readings) {
        if (r.screen == screen && r.level == level && !r.content) return r.power;
    }
    return std::nullopt;
}

CalibrationArguments directArguments(const std::vector<CalibrationReading>& readings,
                                     std::optional<double> self, int32_t sampling, int level) {
    auto atLevel = [&](const char* screen) {
        if (const std::optional<double> power = templateReadingAt(readings, screen, level)) return *power;
        throw Failure(std::string("no reading of ") + screen + " at level " + std::to_string(level) +
                      ", which the device's calibration needs");
    };
    // Checked before the lookups and before the division by `level` below, so level 0 is refused
    // here.
    if (level < 1 || level > 255) throw Failure("the device's calibration needs readings at a level from 1 to 255");
    CalibrationArguments a;
    a.sampling = sampling;
    // The order must match kDeviceCalibrationScreens, since the two are paired by index; swapping
    // entries in one alone would store a reading under the wrong colour.
    double* readingsInOrder[] = {&a.white, &a.black, &a.red, &a.green, &a.blue};
    for (size_t i = 0; i < 5; ++i) *readingsInOrder[i] = atLevel(kDeviceCalibrationScreens[i]);
    // Black is the zero point and is not stretched. At level 51 the factor is 5, so black 100 and
    // white 140 give a white of 100 + 40 × 5 = 300. At 255 the step is skipped and the readings
    // stay exactly as measured.
    if (level != 255) {
        const double stretch = 255.0 / level;
        for (double* colour : {&a.white, &a.red, &a.green, &a.blue}) *colour = a.black + (*colour - a.black) * stretch;
    }
    a.self = self.value_or(a.black);
    return a;
}

bool isDeviceCalibrationScreen(const std::string& screen) {
    for (const char* name : kDeviceCalibrationScreens) {
        if (screen == name) return true;
    }
    return false;
}

// Counts readings at level 255 alone, so those directArguments takes at another level are not
// reported as used here.
bool usedByDevice(const CalibrationReading& reading) {
    return reading.level == 255 && !reading.content && isDeviceCalibrationScreen(reading.screen);
}

double predictReading(const zelolun::PixPowerParams& params, const CalibrationReading& reading) {
    return zelolun::evaluatePixPowerModel(reading.averages, static_cast<uint8_t>(reading.level), params);
}

CalibrationFit fitCalibration(const std::vector<CalibrationReading>& readings, int32_t sampling) {
    CalibrationFit fit;
    // Repeated readings of one screen at one level count once, as they add no independent row.
    // This is a cheap early test with a plainer message; the solve below still decides whether the
    // rows determine all five.
    std::set<std::pair<std::string, int>> distinct;
    for (const CalibrationReading& r : readings) distinct.insert({r.screen, r.level});
    if (distinct.size() < kParameters) {
        fit.why = "the fit of self and the four coefficients needs readings of at least 5 screens or "
                  "levels, and has " + std::to_string(distinct.size());
        return fit;
    }
    std::vector<std::vector<double>> a;
    std::vector<double> y;
    for (const CalibrationReading& r : readings) {
        a.push_back(designRow(r));
        y.push_back(r.power);
    }
    // Unweighted and without bounds, so a coefficient may come out negative here, unlike in
    // fitPositive.
    const auto x = leastSquares(a, y);
    if (!x) {
        fit.why = "the readings do not tell all five parameters apart (more colours are needed, "
                  "not only more readings of the same ones)";
        return fit;
    }
    fit.available = true;
    fit.model = zelolun::PixPowerParams{sampling, (*x)[0], (*x)[1], (*x)[2], (*x)[3], (*x)[4]};
    // The readings whose derivation gives these coefficients: mix = R + G + B − W − 2K and
    // c = mix + 6 (C − K) for each colour, with K the fitted self.
    const zelolun::PixPowerParams& m = fit.model;
    // Inverts the two formulas above with K = self. For self 200, r 70, g 100, b 40 and mix 10:
    // red 210, green 215, blue 205 and white 210 + 215 + 205 − 400 − 10 = 220. White comes last
    // because it needs the other three.
    CalibrationArguments& args = fit.arguments;
    args.sampling = sampling;
    args.self = m.self;
    args.black = m.self;
    args.red = args.black + (m.r - m.mix) / 6;
    args.green = args.black + (m.g - m.mix) / 6;
    args.blue = args.black + (m.b - m.mix) / 6;
    args.white = args.red + args.green + args.blue - 2 * args.black - m.mix;
    // When the device would reject these arguments, this measures the distance to its defaults, so
    // a large value can stand beside `available` being true.
    fit.roundTrip = roundTripDifference(m, args);
    return fit;
}

double roundTripDifference(const zelolun::PixPowerParams& m, const CalibrationArguments& arguments) {
    // Compares with the record in force, whether it was derived or is a default. Sampling is left
    // out of the comparison.
    const zelolun::PixPowerParams back = askDevice(arguments).inForce;
    return std::max({relativeDifference(back.mix, m.mix), relativeDifference(back.r, m.r),
                     relativeDifference(back.g, m.g), relativeDifference(back.b, m.b),
                     relativeDifference(back.self, m.self)});
}

CalibrationArguments argumentsFor(const zelolun::PixPowerParams& m) {
    CalibrationArguments args;
    args.sampling = m.sampling;
    args.self = m.self;
    // Writes all five readings from one black value, so a second call fully replaces the first.
    // Raising black by s raises each of the five by s, white included (3s − 2s), which leaves the
    // coefficients unchanged.
    auto derive = [&](double black) {
        args.black = black;
        args.red = black + (m.r - m.mix) / 6;
        args.green = black + (m.g - m.mix) / 6;
        args.blue = black + (m.b - m.mix) / 6;
        args.white = args.red + args.green + args.blue - 2 * black - m.mix;
    };
    derive(m.self);
    const double lowest = std::min({args.white, args.red, args.green, args.blue});
    // The shift of self − lowest brings the lowest colour reading up to self. With self 200 and
    // lowest −30, black becomes 430 and the lowest becomes 200. `args.self` keeps the model's
    // value.
    if (!(lowest > 0)) derive(m.self + (m.self - lowest));
    return args;
}

namespace {

// The rows a constrained fit works on: the readings that count (Relative leaves out those
// of 0), their weights, and each parameter's floor.
struct PositiveProblem {
    // Rows and readings are stored unweighted: determined() and movesTheFloors() need the raw
    // values, while restOf() and weightedColumns() apply the weights. All vectors but `floors` run
    // parallel, one entry per row.
    std::vector<std::vector<double>> a;
    std::vector<double> y, weights;
    std::vector<size_t> from;  // the reading each row comes from
    std::vector<std::pair<std::string, int>> screens;
    // Empty until determined() has succeeded, which therefore has to run before anything that
    // reads the floors.
    std::vector<double> floors;
};

PositiveProblem rowsOf(const std::vector<const CalibrationReading*>& readings, FitError error) {
    PositiveProblem p;
    for (size_t i = 0; i < readings.size(); ++i) {
        const CalibrationReading* r = readings[i];
        // Also drops negative and NaN readings. It must come before the weight, which divides by
        // the reading.
        if (error != FitError::Absolute && !(r->power > 0)) continue;
        p.a.push_back(designRow(*r));
        p.y.push_back(r->power);
        const double templateWeight = error == FitError::ContentFirst && !r->content ? kTemplateWeight : 1.0;
        // The weight multiplies the difference before it is squared, so a template weight of 0.25
        // counts as one sixteenth in the sum of squares. A template reading of 200 gets 0.25 / 200
        // = 0.00125.
        p.weights.push_back(error == FitError::Absolute ? 1.0 : templateWeight / r->power);
        p.from.push_back(i);
        p.screens.emplace_back(r->screen, r->level);
    }
    return p;
}

// Whether the rows determine the parameters, and each parameter's floor: a millionth of
// what moves the largest reading.
bool determined(PositiveProblem* p) {
    const std::set<std::pair<std::string, int>> distinct(p->screens.begin(), p->screens.end());
    double largest = 0;
    for (double y : p->y) largest = std::max(largest, std::fabs(y));
    // The solution is discarded; the solve serves to test the rank. Unweighted rows will do, since
    // positive weights do not change it.
    if (distinct.size() < kParameters || !(largest > 0) || !leastSquares(p->a, p->y)) return false;
    p->floors.assign(kParameters, 0);
    for (size_t j = 0; j < kParameters; ++j) {
        double column = 0;
        for (const std::vector<double>& row : p->a) column = std::max(column, std::fabs(row[j]));
        if (column == 0) return false;
        // With a largest reading of 500 and a largest column entry of 2, the floor is 0.00025,
        // which moves that row by a millionth of 500.
        p->floors[j] = 1e-6 * largest / column;
    }
    return true;
}

// What is left of each weighted reading once the floors are taken off.
std::vector<double> restOf(const PositiveProblem& p) {
    // Writing each parameter as floor plus excess turns its lower bound into excess ≥ 0. An entry
    // may be negative where the floors alone give more than the reading.
    std::vector<double> rest(p.a.size());
    for (size_t i = 0; i < p.a.size(); ++i) {
        double floorsGive = 0;
        for (size_t j = 0; j < kParameters; ++j) floorsGive += p.a[i][j] * p.floors[j];
        rest[i] = (p.y[i] - floorsGive) * p.weights[i];
    }
    return rest;
}

std::vector<size_t> freeOf(unsigned mask) {
    std::vector<size_t> free;
    // Bit j stands for parameter j, and the result is ascending: mask 5 gives 0 and 2, that is
    // self and g.
    for (size_t j = 0; j < kParameters; ++j) {
        if (mask & (1u << j)) free.push_back(j);
    }
    return free;
}

// The design's columns of the `free` parameters, each row weighted.
std::vector<std::vector<double>> weightedColumns(const PositiveProblem& p, const std::vector<size_t>& free) {
    // Column k belongs to parameter free[k], so a solution has to be mapped back through `free`.
    std::vector<std::vector<double>> columns(p.a.size(), std::vector<double>(free.size()));
    for (size_t i = 0; i < p.a.size(); ++i) {
        for (size_t k = 0; k < free.size(); ++k) columns[i][k] = p.a[i][free[k]] * p.weights[i];
    }
    return columns;
}

zelolun::PixPowerParams withFloors(const PositiveProblem& p, const std::vector<double>& excess, int32_t sampling) {
    return zelolun::PixPowerParams{sampling, p.floors[0] + excess[0], p.floors[1] + excess[1], p.floors[2] + excess[2],
                                   p.floors[3] + excess[3], p.floors[4] + excess[4]};
}

// Each parameter at least its floor: the least squares of the excess over the floors,
// none negative, is the best of the solutions on each set of free parameters that stay
// non-negative (the others at their floor): 32 small solves.
std::optional<zelolun::PixPowerParams> solvePositive(const PositiveProblem& p, int32_t sampling) {
    const size_t m = p.a.size();
    const std::vector<double> rest = restOf(p);
    std::vector<double> best;
    double bestResidual = INFINITY;
    // Mask 0 solves nothing and stands for every parameter at its floor, so there is a candidate
    // even when each other pattern is singular or goes negative.
    for (unsigned mask = 0; mask < (1u << kParameters); ++mask) {
        const std::vector<size_t> free = freeOf(mask);
        std::vector<double> excess(kParameters, 0.0);
        if (!free.empty()) {
            const auto solved = leastSquares(weightedColumns(p, free), rest);
            if (!solved) continue;
            bool negative = false;
            for (size_t k = 0; k < free.size(); ++k) {
                // Written as a negated comparison so that a NaN rejects the pattern too.
                negative = negative || !((*solved)[k] >= 0);
                excess[free[k]] = (*solved)[k];
            }
            if (negative) continue;
        }
        double residual = 0;
        for (size_t i = 0; i < m; ++i) {
            double d = rest[i];
            for (size_t j = 0; j < kParameters; ++j) d -= p.a[i][j] * p.weights[i] * excess[j];
            residual += d * d;
        }
        // Strictly smaller, so on a tie the lower mask stays. fitPositiveLeavingEachOut compares
        // in the same order and the same way.
        if (residual < bestResidual) {
            bestResidual = residual;
            best = excess;
        }
    }
    if (best.empty()) return std::nullopt;
    return withFloors(p, best, sampling);
}

// The rows whose removal changes the floors: the only one at the largest reading, or at
// a column's largest entry.
std::vector<bool> movesTheFloors(const PositiveProblem& p) {
    const size_t m = p.a.size();
    std::vector<bool> moves(m, false);
    auto markSoleLargest = [&](auto value) {
        // Lies below any absolute value, so the first row always replaces it.
        double largest = -1;
        size_t at = 0, count = 0;
        for (size_t i = 0; i < m; ++i) {
            const double v = value(i);
            if (v > largest) {
                largest = v;
                at = i;
                count = 1;
            } else if (v == largest) {
                ++count;
            }
        }
        // Readings of 500, 480 and 480 mark the first row, since its removal lowers the maximum.
        // With 500, 500 and 480 either 500 can go and the maximum stays, so none is marked.
        if (count == 1) moves[at] = true;
    };
    markSoleLargest([&](size_t i) { return std::fabs(p.y[i]); });
    for (size_t j = 0; j < kParameters; ++j) markSoleLargest([&](size_t i) { return std::fabs(p.a[i][j]); });
    return moves;
}

}  // namespace

std::optional<zelolun::PixPowerParams> fitPositive(const std::vector<const CalibrationReading*>& readings,
                                                   int32_t sampling, FitError error) {
    PositiveProblem p = rowsOf(readings, error);
    // Fills the floors as well as testing the rows, so it has to precede solvePositive.
    if (!determined(&p)) return std::nullopt;
    return solvePositive(p, sampling);
}

std::vector<std::optional<zelolun::PixPowerParams>> fitPositiveLeavingEachOut(
    const std::vector<const CalibrationReading*>& readings, int32_t sampling, FitError error) {
    std::vector<std::optional<zelolun::PixPowerParams>> out(readings.size());
    // Takes an index into `readings`, not a row number; the two differ once rowsOf has skipped a
    // reading.
    auto refit = [&](size_t without) {
        std::vector<const CalibrationReading*> rest;
        for (size_t i = 0; i < readings.size(); ++i) {
            if (i != without) rest.push_back(readings[i]);
        }
        return fitPositive(rest, sampling, error);
    };
    PositiveProblem p = rowsOf(readings, error);
    if (!determined(&p)) {
        // Fewer rows determine no more: only a reading the fit leaves out changes nothing.
        for (size_t i = 0; i < readings.size(); ++i) out[i] = std::nullopt;
        return out;
    }
    const size_t m = p.a.size();
    // A reading the fit does not use leaves it as it is.
    const std::optional<zelolun::PixPowerParams> all = solvePositive(p, sampling);
    // Entries for readings that gave a row are overwritten at the end; the rest keep this full
    // fit.
    for (size_t i = 0; i < readings.size(); ++i) out[i] = all;
    // Rows to refit: those that move the floors, take a screen's last reading from five
    // distinct, or may leave the rest short of rank.
    std::vector<bool> slow = movesTheFloors(p);
    std::map<std::pair<std::string, int>, int> perScreen;
    for (const auto& screen : p.screens) ++perScreen[screen];
    for (size_t i = 0; i < m; ++i) {
        // With exactly five distinct screens, losing the sole reading of one leaves four, which
        // determined() refuses. The refit then yields nothing for that reading.
        if (perScreen[p.screens[i]] == 1 && perScreen.size() == kParameters) slow[i] = true;
    }
    const KeptFit design(p.a, p.y);
    std::vector<double> x;
    double rss = 0;
    for (size_t i = 0; i < m; ++i) {
        // Only the return value matters here; `x` and `rss` are scratch space, reused below.
        if (!slow[i] && !design.without(i, &x, &rss)) slow[i] = true;
    }
    // Each constraint pattern's fit of them all, and from it each row's without it.
    const std::vector<double> rest = restOf(p);
    double restSquares = 0;
    for (double r : rest) restSquares += r * r;
    std::vector<double> bestResidual(m, INFINITY);
    std::vector<std::vector<double>> best(m);
    for (unsigned mask = 0; mask < (1u << kParameters); ++mask) {
        const std::vector<size_t> free = freeOf(mask);
        if (free.empty()) {
            for (size_t i = 0; i < m; ++i) {
                // With every parameter at its floor, a row's removal just takes off its own
                // square: rests of 3, 4 and 1 sum to 26, and leave 10 without the second.
                const double residual = restSquares - rest[i] * rest[i];
                if (!slow[i] && residual < bestResidual[i]) {
                    bestResidual[i] = residual;
                    best[i].assign(kParameters, 0.0);
                }
            }
            continue;
        }
        // Built once per pattern and then asked about each row, which is what saves a separate
        // solve for every reading.
        const KeptFit fit(weightedColumns(p, free), rest);
        if (!fit.ok()) continue;  // without a row it is no better determined
        for (size_t i = 0; i < m; ++i) {
            if (slow[i]) continue;
            if (!fit.without(i, &x, &rss)) {
                // The row is skipped for the remaining patterns, and whatever best it had gathered
                // is ignored, because the last loop looks at `slow` first.
                slow[i] = true;
                continue;
            }
            // The signs are judged on the solution without this row: a pattern that goes negative
            // over all rows may be valid once one is removed, and the reverse.
            bool negative = false;
            std::vector<double> excess(kParameters, 0.0);
            for (size_t k = 0; k < free.size(); ++k) {
                negative = negative || !(x[k] >= 0);
                excess[free[k]] = x[k];
            }
            if (negative || !(rss < bestResidual[i])) continue;
            bestResidual[i] = rss;
            best[i] = excess;
        }
    }
    for (size_t i = 0; i < m; ++i) {
        // Translates the row back to its reading, for both the result's place and the refit.
        const size_t reading = p.from[i];
        if (slow[i]) out[reading] = refit(reading);
        else out[reading] = best[i].empty() ? std::nullopt : std::optional<zelolun::PixPowerParams>(withFloors(p, best[i], sampling));
    }
    return out;
}

}  // namespace pixpower
