#include "tools/pixpower/sampling/pattern_coverage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pixpower {
namespace {

struct Point {
    double x, y;
};

// Mean nearest-neighbour distance, with the points binned into square cells of about
// the ideal spacing; each search widens ring by ring until no nearer point can remain.
double meanNearestNeighbour(const std::vector<Point>& points, uint32_t width, uint32_t height,
                            double cell) {
    const int64_t cellsX = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(width / cell)));
    const int64_t cellsY = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(height / cell)));
    std::vector<std::vector<uint32_t>> cells(static_cast<size_t>(cellsX * cellsY));
    auto cellOf = [&](const Point& p, int64_t& cx, int64_t& cy) {
        cx = std::min<int64_t>(cellsX - 1, static_cast<int64_t>(p.x / cell));
        cy = std::min<int64_t>(cellsY - 1, static_cast<int64_t>(p.y / cell));
    };
    for (uint32_t i = 0; i < points.size(); ++i) {
        int64_t cx, cy;
        cellOf(points[i], cx, cy);
        cells[static_cast<size_t>(cy * cellsX + cx)].push_back(i);
    }
    double total = 0;
    for (uint32_t i = 0; i < points.size(); ++i) {
        int64_t cx, cy;
        cellOf(points[i], cx, cy);
        double best = std::numeric_limits<double>::infinity();
        for (int64_t ring = 0;; ++ring) {
            for (int64_t y = cy - ring; y <= cy + ring; ++y) {
                for (int64_t x = cx - ring; x <= cx + ring; ++x) {
                    const bool onRing = y == cy - ring || y == cy + ring || x == cx - ring || x == cx + ring;
                    if (!onRing || x < 0 || y < 0 || x >= cellsX || y >= cellsY) continue;
                    for (uint32_t j : cells[static_cast<size_t>(y * cellsX + x)]) {
                        if (j == i) continue;
                        best = std::min(best, std::hypot(points[i].x - points[j].x,
                                                         points[i].y - points[j].y));
                    }
                }
            }
            // Anything beyond this ring is at least ring × cell away.
            if (best <= ring * cell) break;
            if (ring > cellsX && ring > cellsY) break;
        }
        total += best;
    }
    return total / static_cast<double>(points.size());
}

}  // namespace

bool coversFewColumns(const PatternCoverage& c, uint32_t width) {
    return c.columns < std::min({kFewColumns, width, c.pattern.count});
}

PatternCoverage describePattern(uint32_t width, uint32_t height, int32_t samples,
                                bool measureSpacing) {
    PatternCoverage c{};
    const uint64_t pixels = uint64_t{width} * height;
    c.pattern = zelolun::pixPowerSamplePattern(pixels, samples);
    c.fallback = zelolun::pixPowerSampleFallback(pixels, samples);
    c.spacing = std::numeric_limits<double>::quiet_NaN();
    if (c.pattern.count == 0 || width == 0) return c;

    std::vector<bool> column(width), row(height);
    std::vector<Point> points;
    if (measureSpacing) points.reserve(c.pattern.count);
    for (uint32_t k = 0; k < c.pattern.count; ++k) {
        const uint64_t index = c.pattern.first + uint64_t{k} * c.pattern.step;
        const uint32_t x = static_cast<uint32_t>(index % width);
        const uint32_t y = static_cast<uint32_t>(index / width);
        c.columns += !column[x];
        c.rows += !row[y];
        column[x] = true;
        row[y] = true;
        if (measureSpacing) points.push_back(Point{static_cast<double>(x), static_cast<double>(y)});
    }
    if (measureSpacing && c.pattern.count >= 2) {
        const double ideal = std::sqrt(static_cast<double>(pixels) / c.pattern.count);
        c.spacing = meanNearestNeighbour(points, width, height, ideal) / ideal;
    }
    return c;
}

}  // namespace pixpower
