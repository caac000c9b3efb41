/*
 * Measures how far apart samples lie by finding each one's nearest neighbour and averaging the
 * distances. Sample indices become pixel positions, which are binned into a grid so that a search
 * looks only at nearby cells. Each search starts in the sample's own cell and widens until no cell
 * further out can hold a closer one.
 */
#include "tools/pixpower/sampling/neighbour_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pixpower {

double searchedMeanNearestNeighbour(uint32_t width, uint32_t height, const zelolun::SamplePattern& pattern) {
    if (pattern.count < 2 || width == 0) return std::numeric_limits<double>::quiet_NaN();
    struct Point {
        double x, y;
    };
    std::vector<Point> points;
    points.reserve(pattern.count);
    for (uint32_t k = 0; k < pattern.count; ++k) {
        const uint64_t index = pattern.first + uint64_t{k} * pattern.step;
        points.push_back(Point{static_cast<double>(index % width), static_cast<double>(index / width)});
    }
    // Cells of about the ideal spacing.
    const double cell = std::sqrt(static_cast<double>(uint64_t{width} * height) / pattern.count);
    // 50 samples on 100 × 50 pixels give cells of side 10, in a grid of 10 × 5: about one sample a
    // cell, which keeps each search short when the spread is even.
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
        // A hit does not end the search at once, as a closer sample may lie in the next ring: with
        // cells of 10, a neighbour at 12 is accepted only after ring 2.
        for (int64_t ring = 0;; ++ring) {
            for (int64_t y = cy - ring; y <= cy + ring; ++y) {
                for (int64_t x = cx - ring; x <= cx + ring; ++x) {
                    const bool onRing = y == cy - ring || y == cy + ring || x == cx - ring || x == cx + ring;
                    if (!onRing || x < 0 || y < 0 || x >= cellsX || y >= cellsY) continue;
                    for (uint32_t j : cells[static_cast<size_t>(y * cellsX + x)]) {
                        // Skipped by index, not position, so two samples on the same pixel have
                        // distance 0.
                        if (j == i) continue;
                        best = std::min(best, std::hypot(points[i].x - points[j].x, points[i].y - points[j].y));
                    }
                }
            }
            // Anything beyond this ring is at least ring × cell away.
            if (best <= ring * cell) break;
            // Past the whole grid in both directions there is nothing left to search.
            if (ring > cellsX && ring > cellsY) break;
        }
        total += best;
    }
    return total / static_cast<double>(points.size());
}

}  // namespace pixpower
