/*
 * Solves least-squares problems. KeptFit's constructor factorises once, and solution() and
 * without() then work from the R, scaled solution and residuals it stored, so both need ok() to be
 * true first. leastSquares wraps this for callers who want the parameters alone, while
 * relativeLine solves its two unknowns directly from weighted sums.
 */
#include "tools/pixpower/calibration/least_squares.h"

#include <algorithm>
#include <cmath>

namespace pixpower {

KeptFit::KeptFit(std::vector<std::vector<double>> a, const std::vector<double>& y) : rows_(a), y_(y) {
    const size_t m = a.size();
    n_ = a.empty() ? 0 : a[0].size();
    if (m < n_) return;
    scale_.assign(n_, 0.0);
    for (size_t j = 0; j < n_; ++j) {
        for (size_t i = 0; i < m; ++i) scale_[j] += a[i][j] * a[i][j];
        scale_[j] = std::sqrt(scale_[j]);
        if (scale_[j] == 0) return;
        for (size_t i = 0; i < m; ++i) a[i][j] /= scale_[j];
    }
    std::vector<double> b = y;
    for (size_t j = 0; j < n_; ++j) {
        double norm = 0;
        for (size_t i = j; i < m; ++i) norm += a[i][j] * a[i][j];
        norm = std::sqrt(norm);
        // The columns have unit length, so this limit is relative: almost nothing of the column is
        // left once the earlier ones are taken out, and ok_ stays false.
        if (norm < 1e-12) return;
        // The sign opposes a[j][j] so that v[j] adds two magnitudes instead of cancelling. A
        // column (3, 4) has norm 5, alpha -5 and v = (8, 4), and reflects to (-5, 0).
        const double alpha = a[j][j] > 0 ? -norm : norm;
        std::vector<double> v(m, 0.0);
        for (size_t i = j; i < m; ++i) v[i] = a[i][j];
        v[j] -= alpha;
        double vv = 0;
        for (size_t i = j; i < m; ++i) vv += v[i] * v[i];
        if (vv == 0) continue;
        for (size_t c = j; c < n_; ++c) {
            double dot = 0;
            for (size_t i = j; i < m; ++i) dot += v[i] * a[i][c];
            for (size_t i = j; i < m; ++i) a[i][c] -= 2 * dot / vv * v[i];
        }
        double dot = 0;
        for (size_t i = j; i < m; ++i) dot += v[i] * b[i];
        for (size_t i = j; i < m; ++i) b[i] -= 2 * dot / vv * v[i];
    }
    r_.assign(n_ * n_, 0.0);
    for (size_t j = 0; j < n_; ++j) {
        for (size_t c = j; c < n_; ++c) r_[j * n_ + c] = a[j][c];
    }
    z_.assign(n_, 0.0);
    for (size_t j = n_; j-- > 0;) {
        double sum = b[j];
        for (size_t c = j + 1; c < n_; ++c) sum -= r_[j * n_ + c] * z_[c];
        z_[j] = sum / r_[j * n_ + j];
    }
    residuals_.assign(m, 0.0);
    rss_ = 0;
    for (size_t i = 0; i < m; ++i) {
        double d = y_[i];
        // z_ belongs to the scaled columns and rows_ is unscaled, hence the division.
        for (size_t j = 0; j < n_; ++j) d -= rows_[i][j] * z_[j] / scale_[j];
        residuals_[i] = d;
        rss_ += d * d;
    }
    ok_ = true;
}

std::vector<double> KeptFit::solution() const {
    std::vector<double> x(n_);
    for (size_t j = 0; j < n_; ++j) x[j] = z_[j] / scale_[j];
    return x;
}

// Solves R^T u = row i for the leverage h = |u|^2, then R w = u for the shift. A constant fitted
// to 1, 2, 6 is 3 with squares 14; leaving out the 6 has h = 1/3 and e = 3 / (2/3) = 4.5, giving 3
// - 4.5 / 3 = 1.5 and 14 - 3 * 4.5 = 0.5. On false the outputs are untouched.
bool KeptFit::without(size_t i, std::vector<double>* x, double* rss) const {
    std::vector<double> u(n_);
    for (size_t j = 0; j < n_; ++j) {
        double sum = rows_[i][j] / scale_[j];
        for (size_t k = 0; k < j; ++k) sum -= r_[k * n_ + j] * u[k];
        u[j] = sum / r_[j * n_ + j];
    }
    double h = 0;
    for (double v : u) h += v * v;
    if (!(1 - h > 1e-8)) return false;
    const double e = residuals_[i] / (1 - h);
    std::vector<double> w(n_);
    for (size_t j = n_; j-- > 0;) {
        double sum = u[j];
        for (size_t k = j + 1; k < n_; ++k) sum -= r_[j * n_ + k] * w[k];
        w[j] = sum / r_[j * n_ + j];
    }
    x->resize(n_);
    for (size_t j = 0; j < n_; ++j) (*x)[j] = (z_[j] - w[j] * e) / scale_[j];
    *rss = std::max(0.0, rss_ - residuals_[i] * e);
    return true;
}

std::optional<std::vector<double>> leastSquares(std::vector<std::vector<double>> a, const std::vector<double>& y) {
    const KeptFit fit(std::move(a), y);
    if (!fit.ok()) return std::nullopt;
    return fit.solution();
}

std::optional<std::pair<double, double>> relativeLine(const std::vector<std::pair<double, double>>& rows, double singular) {
    double a = 0, b = 0, c = 0, d = 0, e = 0;  // the normal equations' sums, each row over its y
    for (const auto& row : rows) {
        if (row.second <= 0) continue;
        const double w = 1 / (row.second * row.second);
        a += w, b += w * row.first, c += w * row.first * row.first, d += w * row.second, e += w * row.first * row.second;
    }
    const double det = a * c - b * b;
    // Rows that share one x, or no usable rows, give a determinant of 0; the negated test also
    // turns away NaN.
    if (!(std::fabs(det) > singular * std::max(1.0, a * c))) return std::nullopt;
    return std::make_pair((c * d - b * e) / det, (a * e - b * d) / det);
}

}  // namespace pixpower
