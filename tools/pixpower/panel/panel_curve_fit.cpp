/*
 * Fits a curve of power against value to one colour channel's measured points, and chooses between
 * two forms of curve by leaving out one point at a time. channelCurve makes the fit, and the form
 * in its result tells whether the one asked for could be had; bestForm relies on that to rule a
 * form out. The points are expected in ascending order, since the last one is taken as the point
 * at 255.
 */
#include "tools/pixpower/panel/panel_curve_fit.h"

#include <cmath>

#include "tools/pixpower/panel/search_minimum.h"

namespace pixpower {
namespace {

// The exponent that best takes `shape` through the points (n = power / power at 255),
// weighted as the powers are, in logarithms.
double exponentThrough(const std::vector<std::pair<int, double>>& points, const std::array<double, 256>* shape) {
    // The caller has made sure that the last point is at 255 and positive, so the division below
    // is sound.
    const double top = points.back().second;
    double num = 0, den = 0;
    for (const auto& p : points) {
        const double r = shape != nullptr ? (*shape)[p.first] : p.first / 255.0;
        const double n = p.second / top;
        if (p.first == 255 || !(n > 0) || !(r > 0) || r >= 1) continue;
        // With log n = e × log r the least squares give e = Σw·log n·log r / Σw·log² r. A single
        // point at 51 with n = 0.04 has r = 0.2, so e = 2. The weight n² turns an error in the
        // logarithm, which is relative, back into one of power.
        const double w = n * n;
        num += w * std::log(n) * std::log(r);
        den += w * std::log(r) * std::log(r);
    }
    // With no usable point a borrowed shape is kept as it is, and a plain power law gets 2.2.
    return den > 0 ? num / den : (shape != nullptr ? 1.0 : 2.2);
}

// scale × shape^exponent fitted to the points by weighted least squares: the exponent by a
// search, the scale for each exponent in closed form.
void fitSmooth(const std::vector<Point>& points, const std::array<double, 256>* shape, PanelCurve* curve) {
    // For a fixed exponent the cost is a parabola in the scale, with its minimum at Σw·p·r /
    // Σw·r². The cost goes out through the pointer.
    auto scaleAt = [&](double exponent, double* cost) {
        double num = 0, den = 0;
        for (const Point& p : points) {
            const double r = std::pow(shape != nullptr ? (*shape)[p.value] : p.value / 255.0, exponent);
            num += p.weight * p.power * r;
            den += p.weight * r * r;
        }
        const double scale = den > 0 ? num / den : 0;
        *cost = 0;
        for (const Point& p : points) {
            const double r = std::pow(shape != nullptr ? (*shape)[p.value] : p.value / 255.0, exponent);
            *cost += p.weight * (scale * r - p.power) * (scale * r - p.power);
        }
        return scale;
    };
    double cost;
    const double found = searchMinimum(
        [&](double exponent) {
            scaleAt(exponent, &cost);
            return cost;
        },
        0.3, 6, 1);
    curve->exponent = found;
    // The search yields the exponent alone, so the scale that belongs to it is worked out once
    // more.
    curve->scale = scaleAt(found, &cost);
}

}  // namespace

PanelCurve channelCurve(const std::vector<Point>& points, CurveForm form, const ChannelShape& borrowed) {
    PanelCurve curve;
    for (const Point& p : points) curve.points.emplace_back(p.value, p.power);
    // A negative level means no shape, even if a table is set.
    const std::array<double, 256>* shape = borrowed.level >= 0 ? borrowed.table : nullptr;
    bool positive = !points.empty() && points.back().value == 255;
    for (const Point& p : points) positive = positive && p.power > 0;
    if (form == CurveForm::Through && positive) {
        curve.form = CurveForm::Through;
        curve.shapeLevel = borrowed.level;
        curve.exponent = exponentThrough(curve.points, shape);
    } else if (form == CurveForm::Smooth && !points.empty()) {
        fitSmooth(points, shape, &curve);
        // Clearing both leaves no trace of the failed fit, and the form stays what it was at the
        // start.
        if (curve.scale > 0) curve.form = CurveForm::Smooth, curve.shapeLevel = borrowed.level;
        else curve.exponent = curve.scale = 0;
    }
    return curve;
}

// Which form predicts each point best from the others (the point at 255 always kept).
CurveForm bestForm(const std::vector<Point>& points, const ChannelShape& borrowed) {
    double cost[2] = {0, 0};
    const CurveForm forms[2] = {CurveForm::Through, CurveForm::Smooth};
    for (int f = 0; f < 2; ++f) {
        // A form that fails on the full set of points costs infinity and is not tried further. If
        // both fail, the comparison at the end falls to Through.
        if (channelCurve(points, forms[f], borrowed).form != forms[f]) cost[f] = INFINITY;
        for (size_t k = 0; k < points.size() && std::isfinite(cost[f]); ++k) {
            if (points[k].value == 255) continue;
            std::vector<Point> others = points;
            others.erase(others.begin() + long(k));
            const PanelCurve curve = channelCurve(others, forms[f], borrowed);
            const std::array<double, 256> table = curveTable(curve, curve.shapeLevel >= 0 ? borrowed.table : nullptr);
            // The error at the point left out, in power: a prediction of 12 where 10 was measured
            // adds 4 times the point's weight.
            const double e = table[points[k].value] - points[k].power;
            cost[f] += points[k].weight * e * e;
        }
    }
    return cost[1] < cost[0] ? CurveForm::Smooth : CurveForm::Through;
}


}  // namespace pixpower
