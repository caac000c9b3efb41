#pragma once

#include <cmath>

namespace pixpower {

// Where `cost` is least on [low, high]: the best of 41 even steps, then a golden-section
// search within a step of it; `fallback` where no cost is a number.
template <typename Cost>
double searchMinimum(Cost cost, double low, double high, double fallback) {
    const int steps = 40;
    double best = fallback, bestCost = INFINITY;
    for (int i = 0; i <= steps; ++i) {
        const double x = low + (high - low) * i / steps;
        const double c = cost(x);
        if (c < bestCost) best = x, bestCost = c;
    }
    const double step = (high - low) / steps, ratio = (std::sqrt(5.0) - 1) / 2;
    double lo = std::max(low, best - step), hi = std::min(high, best + step);
    double x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo), c1 = cost(x1), c2 = cost(x2);
    for (int i = 0; i < 30; ++i) {
        if (c1 < c2) {
            hi = x2, x2 = x1, c2 = c1, x1 = hi - ratio * (hi - lo), c1 = cost(x1);
        } else {
            lo = x1, x1 = x2, c1 = c2, x2 = lo + ratio * (hi - lo), c2 = cost(x2);
        }
    }
    return std::min(c1, c2) < bestCost ? (c1 < c2 ? x1 : x2) : best;
}

}  // namespace pixpower
