#include "tools/pixpower/calibration/least_squares.h"

#include <algorithm>
#include <cmath>

namespace pixpower {

std::optional<std::pair<double, double>> relativeLine(const std::vector<std::pair<double, double>>& rows, double singular) {
    double a = 0, b = 0, c = 0, d = 0, e = 0;  // the normal equations' sums, each row over its y
    for (const auto& row : rows) {
        if (row.second <= 0) continue;
        const double w = 1 / (row.second * row.second);
        a += w, b += w * row.first, c += w * row.first * row.first, d += w * row.second, e += w * row.first * row.second;
    }
    const double det = a * c - b * b;
    if (!(std::fabs(det) > singular * std::max(1.0, a * c))) return std::nullopt;
    return std::make_pair((c * d - b * e) / det, (a * e - b * d) / det);
}

}  // namespace pixpower
