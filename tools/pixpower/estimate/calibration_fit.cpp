/*
 * Fits the power model to measured screens and converts between its parameters and the arguments
 * the device takes. directArguments uses just the five calibration screens at one level, while
 * fitCalibration solves for all the readings by least squares and works the arguments back from
 * the result. fitPositive solves the same system with each parameter held at or above a small
 * positive floor, and argumentsFor turns a model into arguments. askDevice runs arguments through
 * the library's derivation, which roundTripDifference uses to see how closely they give the model
 * back.
 */
#include "tools/pixpower/estimate/calibration_fit.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/calibration.h"

namespace pixpower {
namespace {

const size_t kParameters = 5;  // self, r, g, b, mix

// The reading's row of the model's design. The model is linear in self and the four
// coefficients, so each column is the library's own model with that parameter 1 and the
// others 0: its formula and arithmetic, not a copy of them.
std::vector<double> designRow(const CalibrationReading& reading) {
    // The model takes an eight-bit level, so the reading's level must lie in 0 to 255 or it would
    // wrap here.
    const uint8_t level = static_cast<uint8_t>(reading.level);
    auto with = [&](double self, double r, double g, double b, double mix) {
        return zelolun::evaluatePixPowerModel(reading.averages, level, zelolun::PixPowerParams{0, self, r, g, b, mix});
    };
    return {with(1, 0, 0, 0, 0), with(0, 1, 0, 0, 0), with(0, 0, 1, 0, 0), with(0, 0, 0, 1, 0), with(0, 0, 0, 0, 1)};
}

// Least squares by Householder QR on the columns scaled to unit length (the squared
// averages are some 10^4 times the constant column); nothing when the readings do not
// determine every parameter.
std::optional<std::vector<double>> leastSquares(std::vector<std::vector<double>> a, std::vector<double> y) {
    const size_t m = a.size(), n = a.empty() ? 0 : a[0].size();
    if (m < n) return std::nullopt;
    std::vector<double> scale(n, 0.0);
    for (size_t j = 0; j < n; ++j) {
        for (size_t i = 0; i < m; ++i) scale[j] += a[i][j] * a[i][j];
        scale[j] = std::sqrt(scale[j]);
        // A column of zeros means that no reading responds to this parameter, so nothing could
        // determine it, and the division below would fail.
        if (scale[j] == 0) return std::nullopt;
        for (size_t i = 0; i < m; ++i) a[i][j] /= scale[j];
    }
    for (size_t j = 0; j < n; ++j) {
        double norm = 0;
        for (size_t i = j; i < m; ++i) norm += a[i][j] * a[i][j];
        norm = std::sqrt(norm);
        // The columns have unit length by now, so this limit is relative: it measures how much of
        // the column is left once the directions of the earlier ones are taken out.
        if (norm < 1e-12) return std::nullopt;  // a column the others already give
        // The sign is opposite to the pivot's, so that subtracting alpha adds two magnitudes
        // instead of cancelling digits. With a pivot of 0.6 and a norm of 1, alpha is −1 and v[j]
        // becomes 1.6.
        const double alpha = a[j][j] > 0 ? -norm : norm;
        std::vector<double> v(m, 0.0);
        for (size_t i = j; i < m; ++i) v[i] = a[i][j];
        v[j] -= alpha;
        double vv = 0;
        for (size_t i = j; i < m; ++i) vv += v[i] * v[i];
        if (vv == 0) continue;
        // Starts at column j itself, which the reflection reduces to alpha on the diagonal and, up
        // to rounding, zeros below; v is a separate copy because this loop overwrites that column.
        // The same reflection must reach y, or the triangular system would no longer match its
        // right-hand side.
        for (size_t c = j; c < n; ++c) {
            double dot = 0;
            for (size_t i = j; i < m; ++i) dot += v[i] * a[i][c];
            for (size_t i = j; i < m; ++i) a[i][c] -= 2 * dot / vv * v[i];
        }
        double dot = 0;
        for (size_t i = j; i < m; ++i) dot += v[i] * y[i];
        for (size_t i = j; i < m; ++i) y[i] -= 2 * dot / vv * v[i];
    }
    std::vector<double> x(n, 0.0);
    // Back substitution from the last row up. The test decrements an unsigned index after
    // comparing it, so the loop ends after row 0 without wrapping.
    for (size_t j = n; j-- > 0;) {
        double sum = y[j];
        for (size_t c = j + 1; c < n; ++c) sum -= a[j][c] * x[c];
        x[j] = sum / a[j][j];
    }
    // The solve was for the scaled columns, so each result is divided by its column's length to
    // return to the parameter's own units.
    for (size_t j = 0; j < n; ++j) x[j] /= scale[j];
    return x;
}

double relativeDifference(double a, double b) {
    // Dividing by the larger magnitude makes the result the same in either order: 2 and 2.5 differ
    // by 0.2. Two zeros count as equal rather than giving NaN.
    const double size = std::max(std::fabs(a), std::fabs(b));
    return size == 0 ? 0 : std::fabs(a - b) / size;
}

}  // namespace

DeviceVerdict askDevice(const CalibrationArguments& a) {
    zelolun::PixPowerParamsChoice choice;
    DeviceVerdict verdict;
    verdict.inForce = zelolun::derivePixPowerParams(zelolun::PixPowerParams(), a.sampling, a.self, a.white,
                                                    a.black, a.red, a.green, a.blue, &choice);
    verdict.kept = choice.measurementsUsed && choice.fault == zelolun::kCoefficientsUsable;
    if (!choice.measurementsUsed) {
        verdict.reason = "a colour reading is not a positive number, so the device keeps its defaults";
    } else if (!verdict.kept) {
        verdict.reason = brokenRule(choice.fault) + ", so the device falls back to its defaults";
    }
    // A replaced self only adds to the reason: kept speaks for the five measurements alone and can
    // be true while self is the default.
    if (choice.selfDefault) {
        verdict.reason += std::string(verdict.reason.empty() ? "" : "; ") +
                          "self is not a positive number, so the device takes its default";
    }
    return verdict;
}

CalibrationArguments directArguments(const std::vector<CalibrationReading>& readings,
                                     std::optional<double> self, int32_t sampling, int level) {
    auto atLevel = [&](const char* screen) {
        for (const CalibrationReading& r : readings) {
            // The first match wins where a screen was read more than once at this level, and
            // readings marked as content are passed over.
            if (r.screen == screen && r.level == level && !r.content) return r.power;
        }
        throw Failure(std::string("no reading of ") + screen + " at level " + std::to_string(level) +
                      ", which the device's calibration needs");
    };
    // Must come before the stretch below, which divides by the level.
    if (level < 1 || level > 255) throw Failure("the device's calibration needs readings at a level from 1 to 255");
    CalibrationArguments a;
    a.sampling = sampling;
    // Paired by index with kDeviceCalibrationScreens, so the two orders must stay the same.
    double* readingsInOrder[] = {&a.white, &a.black, &a.red, &a.green, &a.blue};
    for (size_t i = 0; i < 5; ++i) *readingsInOrder[i] = atLevel(kDeviceCalibrationScreens[i]);
    if (level != 255) {
        const double stretch = 255.0 / level;
        // Scales only the part above black up to full level; black itself stays as read. At level
        // 51 the stretch is 5, so with black 0.2 a white of 0.4 becomes 0.2 + 0.2 × 5 = 1.2.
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

bool usedByDevice(const CalibrationReading& reading) {
    return reading.level == 255 && !reading.content && isDeviceCalibrationScreen(reading.screen);
}

double predictReading(const zelolun::PixPowerParams& params, const CalibrationReading& reading) {
    return zelolun::evaluatePixPowerModel(reading.averages, static_cast<uint8_t>(reading.level), params);
}

CalibrationFit fitCalibration(const std::vector<CalibrationReading>& readings, int32_t sampling) {
    CalibrationFit fit;
    // Repeats of a screen at the same level do not count, as they tell the fit nothing new about
    // the parameters. Five distinct readings are necessary but may still depend on one another,
    // which leastSquares detects.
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
    const auto x = leastSquares(a, y);
    if (!x) {
        fit.why = "the readings do not tell all five parameters apart (more colours are needed, "
                  "not only more readings of the same ones)";
        return fit;
    }
    // Says only that the solve succeeded. Nothing here keeps a parameter from being zero or
    // negative; roundTrip shows what the device makes of the result.
    fit.available = true;
    fit.model = zelolun::PixPowerParams{sampling, (*x)[0], (*x)[1], (*x)[2], (*x)[3], (*x)[4]};
    // The readings whose derivation gives these coefficients: mix = R + G + B − W − 2K and
    // c = mix + 6 (C − K) for each colour, with K the fitted self.
    const zelolun::PixPowerParams& m = fit.model;
    CalibrationArguments& args = fit.arguments;
    args.sampling = sampling;
    args.self = m.self;
    args.black = m.self;
    // With self 0.5, mix 0.6 and r, g and b all 1.2, each colour is 0.5 + 0.6 / 6 = 0.6 and white
    // is 1.8 − 1.0 − 0.6 = 0.2. Deriving again gives mix 1.8 − 0.2 − 1.0 = 0.6 and r 0.6 + 6 × 0.1
    // = 1.2.
    args.red = args.black + (m.r - m.mix) / 6;
    args.green = args.black + (m.g - m.mix) / 6;
    args.blue = args.black + (m.b - m.mix) / 6;
    args.white = args.red + args.green + args.blue - 2 * args.black - m.mix;
    fit.roundTrip = roundTripDifference(m, args);
    return fit;
}

// The worst of the five parameters decides. If the device refuses the arguments, its defaults are
// what gets compared, so a refusal normally shows as a large difference.
double roundTripDifference(const zelolun::PixPowerParams& m, const CalibrationArguments& arguments) {
    const zelolun::PixPowerParams back = askDevice(arguments).inForce;
    return std::max({relativeDifference(back.mix, m.mix), relativeDifference(back.r, m.r),
                     relativeDifference(back.g, m.g), relativeDifference(back.b, m.b),
                     relativeDifference(back.self, m.self)});
}

CalibrationArguments argumentsFor(const zelolun::PixPowerParams& m) {
    CalibrationArguments args;
    args.sampling = m.sampling;
    args.self = m.self;
    auto derive = [&](double black) {
        args.black = black;
        args.red = black + (m.r - m.mix) / 6;
        args.green = black + (m.g - m.mix) / 6;
        args.blue = black + (m.b - m.mix) / 6;
        args.white = args.red + args.green + args.blue - 2 * black - m.mix;
    };
    derive(m.self);
    const double lowest = std::min({args.white, args.red, args.green, args.blue});
    // Black is free to move: raising it by d raises the three colours by d and white by 3d − 2d =
    // d, which leaves every derived coefficient unchanged. The shift of self − lowest brings the
    // lowest value up to self, so self must be positive. With self 0.5 and lowest −0.1, black
    // becomes 1.1 and the lowest 0.5.
    if (!(lowest > 0)) derive(m.self + (m.self - lowest));
    return args;
}

std::optional<zelolun::PixPowerParams> fitPositive(const std::vector<const CalibrationReading*>& readings,
                                                   int32_t sampling, FitError error) {
    std::vector<std::vector<double>> a;
    std::vector<double> y, weights;
    std::set<std::pair<std::string, int>> distinct;
    double largest = 0;
    for (const CalibrationReading* r : readings) {
        if (error == FitError::Relative && !(r->power > 0)) continue;
        a.push_back(designRow(*r));
        y.push_back(r->power);
        // Multiplying a row by 1 / power makes its error a fraction of the reading, so 0.1 off at
        // 1.0 weighs the same as 0.2 off at 2.0. That is why readings that are not positive were
        // skipped above.
        weights.push_back(error == FitError::Relative ? 1 / r->power : 1.0);
        distinct.insert({r->screen, r->level});
        largest = std::max(largest, std::fabs(r->power));
    }
    // This solve is only a test that the readings determine all five parameters; its solution is
    // discarded, and a and y are passed by value, so they stay intact.
    if (distinct.size() < kParameters || !(largest > 0) || !leastSquares(a, y)) return std::nullopt;
    // Each parameter at least its floor: the least squares of the excess over the floors,
    // none negative, is the best of the solutions on each set of free parameters that
    // stay non-negative (the others at their floor): 32 small solves.
    std::vector<double> floors(kParameters);
    for (size_t j = 0; j < kParameters; ++j) {
        double column = 0;
        for (const std::vector<double>& row : a) column = std::max(column, std::fabs(row[j]));
        if (column == 0) return std::nullopt;
        // At its floor a parameter adds at most a millionth of the largest power to any reading,
        // yet stays above zero.
        floors[j] = 1e-6 * largest / column;
    }
    const size_t m = a.size();
    std::vector<double> rest(m);
    for (size_t i = 0; i < m; ++i) {
        double floorsGive = 0;
        for (size_t j = 0; j < kParameters; ++j) floorsGive += a[i][j] * floors[j];
        rest[i] = (y[i] - floorsGive) * weights[i];
    }
    std::vector<double> best;
    double bestResidual = INFINITY;
    // Each bit frees one parameter in designRow's order: mask 5 (binary 00101) frees self and g
    // and leaves r, b and mix at their floors. Mask 0 solves nothing and stands for all five at
    // their floors.
    for (unsigned mask = 0; mask < (1u << kParameters); ++mask) {
        std::vector<size_t> free;
        for (size_t j = 0; j < kParameters; ++j) {
            if (mask & (1u << j)) free.push_back(j);
        }
        std::vector<double> excess(kParameters, 0.0);
        if (!free.empty()) {
            std::vector<std::vector<double>> columns(m, std::vector<double>(free.size()));
            for (size_t i = 0; i < m; ++i) {
                for (size_t k = 0; k < free.size(); ++k) columns[i][k] = a[i][free[k]] * weights[i];
            }
            const auto solved = leastSquares(columns, rest);
            if (!solved) continue;
            bool negative = false;
            for (size_t k = 0; k < free.size(); ++k) {
                // Written so that a NaN also rejects the set.
                negative = negative || !((*solved)[k] >= 0);
                excess[free[k]] = (*solved)[k];
            }
            if (negative) continue;
        }
        double residual = 0;
        for (size_t i = 0; i < m; ++i) {
            double d = rest[i];
            for (size_t j = 0; j < kParameters; ++j) d -= a[i][j] * weights[i] * excess[j];
            residual += d * d;
        }
        if (residual < bestResidual) {
            bestResidual = residual;
            best = excess;
        }
    }
    // Happens only when no residual was below infinity, as with readings that are not finite.
    if (best.empty()) return std::nullopt;
    return zelolun::PixPowerParams{sampling, floors[0] + best[0], floors[1] + best[1], floors[2] + best[2],
                                   floors[3] + best[3], floors[4] + best[4]};
}

}  // namespace pixpower
