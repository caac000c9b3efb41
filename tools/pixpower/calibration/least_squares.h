#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace pixpower {

// A least-squares fit kept whole (R of the QR of the scaled columns, the solution, the
// residuals) so that the fit without any one row follows from it: with h the row's
// leverage and e its residual, the solution moves by (R^T R)^-1 x e / (1 - h) and the sum
// of squares falls by e^2 / (1 - h). Householder QR on the columns scaled to unit length
// (a design's columns may differ by 10^4 in size).
class KeptFit {
public:
    KeptFit(std::vector<std::vector<double>> a, const std::vector<double>& y);

    // Whether the rows determine every parameter.
    bool ok() const { return ok_; }
    std::vector<double> solution() const;
    // The solution without row i and its sum of squares; false where the row's leverage is
    // so near 1 that the rest may not determine the solution (refit those).
    bool without(size_t i, std::vector<double>* x, double* rss) const;

private:
    std::vector<std::vector<double>> rows_;
    std::vector<double> y_, scale_, r_, z_, residuals_;
    size_t n_ = 0;
    double rss_ = 0;
    bool ok_ = false;
};

// Least squares of A x = y (KeptFit's); nothing when the rows do not determine every
// parameter.
std::optional<std::vector<double>> leastSquares(std::vector<std::vector<double>> a, const std::vector<double>& y);

// offset + slope × x through the rows (x, y) by least squares on relative error (each row
// weighs 1 / y²; rows with y at or below 0 are left out); nothing where the rows do not
// tell the two apart (the determinant at or below `singular` × the largest of 1 and its
// first term).
std::optional<std::pair<double, double>> relativeLine(const std::vector<std::pair<double, double>>& rows, double singular);

// Solves the normal equations (A + ridge·diag) k = b, the ridge a millionth of A's mean
// diagonal, by elimination with partial pivoting; k = 0 where singular.
template <size_t N>
std::array<double, N> solveRidged(std::array<std::array<double, N>, N> a, std::array<double, N> b) {
    double trace = 0;
    for (size_t i = 0; i < N; ++i) trace += a[i][i];
    for (size_t i = 0; i < N; ++i) a[i][i] += 1e-6 * trace / N + 1e-300;
    for (size_t col = 0; col < N; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < N; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        if (!(std::fabs(a[col][col]) > 0)) return std::array<double, N>{};
        for (size_t r = 0; r < N; ++r) {
            if (r == col) continue;
            const double f = a[r][col] / a[col][col];
            for (size_t k = col; k < N; ++k) a[r][k] -= f * a[col][k];
            b[r] -= f * b[col];
        }
    }
    std::array<double, N> k;
    for (size_t i = 0; i < N; ++i) k[i] = b[i] / a[i][i];
    return k;
}

}  // namespace pixpower
