/*
 * Fits the frame-wide term to pattern readings and undoes it for single readings. fitLimit scores
 * candidate terms with cost, which sets predicted powers against measured ones, and withLimit
 * searches for the cheapest knee, drop and slope. Inverse goes the other way through loadCurve,
 * from a frame's power to its pixels' power, and whitePixel gives the W it needs. limitAt turns a
 * knee known as a power into one known as a load.
 */
#include "tools/pixpower/panel/panel_frame_term.h"

#include <algorithm>
#include <cmath>

#include "tools/pixpower/panel/search_minimum.h"

namespace pixpower {
namespace {

// Dividing by the curve at full load pins load 0 to black and load 1 to white, whatever the term.
// With drop 0.2 and no knee, load 0.5 gives 0.45 / 0.8 = 0.5625 of the span.
double predicted(const FrameTerm& f, const PatternReading& p, double black, double white) {
    return black + (white - black) * loadCurve(f, p.load) / loadCurve(f, 1);
}

// Relative squares over the patterns but `skip`.
double cost(const FrameTerm& f, const std::vector<PatternReading>& patterns, double black, double white, size_t skip) {
    double sum = 0;
    for (size_t i = 0; i < patterns.size(); ++i) {
        if (i == skip) continue;
        const double e = (predicted(f, patterns[i], black, white) - patterns[i].power) / patterns[i].power;
        sum += e * e;
    }
    // A NaN would lose and win comparisons unpredictably, so a cost that is not finite counts as
    // the worst.
    return std::isfinite(sum) ? sum : INFINITY;
}

FrameTerm dropAlone(const std::vector<PatternReading>& patterns, double black, double white, size_t skip) {
    // A knee of 0 switches the limit off in loadCurve.
    auto c = [&](double drop) { return cost(FrameTerm{drop, 0, 1}, patterns, black, white, skip); };
    return FrameTerm{searchMinimum(c, kDropLow, kDropHigh, 0), 0, 1};
}

// A grid over the three, then each refined in turn near the best. With a limit the drop
// is a sag or none: a knee and a power rising faster than its load would trade against
// each other on a few patterns.
FrameTerm withLimit(const std::vector<PatternReading>& patterns, double black, double white, size_t skip) {
    // This start is a plain straight line, returned as it is if no candidate has a finite cost.
    FrameTerm best{0, kKneeHigh, 1};
    double bestCost = INFINITY;
    // The 1e-9 lets the last step in although repeated additions of 0.05 round.
    for (double knee = kKneeLow; knee <= kKneeHigh + 1e-9; knee += 0.05) {
        for (double drop = 0; drop <= kDropHigh + 1e-9; drop += 0.05) {
            for (double beyond = 0.05; beyond <= 1 + 1e-9; beyond += 0.05) {
                const FrameTerm f{drop, knee, beyond};
                const double c = cost(f, patterns, black, white, skip);
                if (c < bestCost) best = f, bestCost = c;
            }
        }
    }
    // Each search spans one grid step either way and uses the values just found for the others.
    for (int round = 0; round < 3; ++round) {
        FrameTerm f = best;
        f.knee = searchMinimum([&](double v) { return cost(FrameTerm{f.drop, v, f.beyond}, patterns, black, white, skip); },
                               std::max(kKneeLow, f.knee - 0.05), std::min(kKneeHigh, f.knee + 0.05), f.knee);
        f.beyond = searchMinimum([&](double v) { return cost(FrameTerm{f.drop, f.knee, v}, patterns, black, white, skip); },
                                 std::max(kBeyondLow, f.beyond - 0.05), std::min(1.0, f.beyond + 0.05), f.beyond);
        f.drop = searchMinimum([&](double v) { return cost(FrameTerm{v, f.knee, f.beyond}, patterns, black, white, skip); },
                               std::max(0.0, f.drop - 0.05), std::min(kDropHigh, f.drop + 0.05), f.drop);
        const double c = cost(f, patterns, black, white, skip);
        // A round that ends worse is dropped, so the cost never rises.
        if (c <= bestCost) best = f, bestCost = c;
    }
    return best;
}

}  // namespace

double Inverse::operator()(double power) const {
    const double y = power - black;
    if (!(white > 0)) return y;
    if (frame.knee > 0 && frame.beyond > 0) {
        // Past the knee the curve is a straight line, undone by dividing by its slope.
        const double atKnee = white * (frame.knee - frame.drop * frame.knee * frame.knee);
        if (y > atKnee) return white * frame.knee + (y - atKnee) / frame.beyond;
    }
    if (frame.drop == 0) return y;
    // The smaller root of y = x − drop·x² / W. With W 10, drop 0.2 and y 4.5, disc is 0.64 and the
    // result 5. A y above the parabola's peak is taken as the peak.
    const double disc = 1 - 4 * frame.drop * y / white;
    return (1 - std::sqrt(std::max(0.0, disc))) * white / (2 * frame.drop);
}

double whitePixel(const FrameTerm& frame, double aboveBlack) { return aboveBlack / loadCurve(frame, 1); }

FrameTerm limitAt(FrameTerm frame, double kneePower, double beyond, double aboveBlack) {
    // The old limit goes first, so each early return gives a frame without one.
    frame.knee = 0, frame.beyond = 1;
    if (!(kneePower > 0) || !(aboveBlack > 0) || !(beyond > 0)) return frame;
    // W · g(1) = aboveBlack with knee = K / W: beyond·W² − (aboveBlack − K(1 − beyond))·W − drop·K² = 0.
    const double b = aboveBlack - kneePower * (1 - beyond);
    // The larger root. With drop 0, beyond 0.5, kneePower 4 and aboveBlack 6, b is 4, white 8 and
    // the knee 0.5.
    const double white = (b + std::sqrt(b * b + 4 * beyond * frame.drop * kneePower * kneePower)) / (2 * beyond);
    if (!(white > kneePower) || !std::isfinite(white)) return frame;
    frame.knee = kneePower / white;
    frame.beyond = beyond;
    return frame;
}

std::optional<FrameTerm> fitLimit(const std::vector<PatternReading>& patterns, double black, double white, bool choose) {
    const size_t none = patterns.size();
    if (patterns.empty() || !(white > black)) return std::nullopt;
    if (choose) {
        // Leaving one out must still leave three readings for the three parameters.
        if (patterns.size() < 4) return std::nullopt;
        double alone = 0, limited = 0;
        for (size_t i = 0; i < patterns.size(); ++i) {
            auto error = [&](const FrameTerm& f) {
                const double e = (predicted(f, patterns[i], black, white) - patterns[i].power) / patterns[i].power;
                return e * e;
            };
            alone += error(dropAlone(patterns, black, white, i));
            limited += error(withLimit(patterns, black, white, i));
        }
        // The limit has to less than halve the summed error on the left-out patterns: 0.009
        // against 0.02 passes, 0.011 does not.
        if (!(limited < 0.5 * alone)) return std::nullopt;
    }
    return withLimit(patterns, black, white, none);
}

}  // namespace pixpower
