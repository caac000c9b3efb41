#include "tools/pixpower/sampling/sample_lattice.h"

#include "tools/pixpower/sampling/neighbour_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

namespace pixpower {
namespace {

// Small patterns are cheaper to search than to reduce.
constexpr uint32_t kSearchBelow = 64;
// Beyond this many lattice vectors (or enumeration steps) the neighbour search is cheaper.
constexpr size_t kMaxVectors = 512;
constexpr int64_t kMaxEnumerated = 20000;

struct Vec {
    int64_t x, y;
};

int64_t dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return q - ((a % b) < 0 ? 1 : 0);
}

// The integer nearest a / b, b > 0, without forming 2a (a may be near 2^62).
int64_t nearestQuotient(int64_t a, int64_t b) {
    const int64_t q = floorDiv(a, b);
    const int64_t r = a - q * b;
    return r > b - r ? q + 1 : q;
}

// Lagrange's reduction: afterwards |b1| <= |b2| and |b1 · b2| <= |b1|² / 2, so b1 is a
// shortest vector and the lattice's short vectors are small combinations of the two.
void reduce(Vec& b1, Vec& b2) {
    if (dot(b1, b1) > dot(b2, b2)) std::swap(b1, b2);
    for (;;) {
        const int64_t m = nearestQuotient(dot(b1, b2), dot(b1, b1));
        b2 = Vec{b2.x - m * b1.x, b2.y - m * b1.y};
        if (dot(b2, b2) >= dot(b1, b1)) return;
        std::swap(b1, b2);
    }
}

// Σ_{i < n} floor((a·i + b) / m), all non-negative and m > 0: the Euclid-like floor sum.
uint64_t floorSum(uint64_t n, uint64_t m, uint64_t a, uint64_t b) {
    uint64_t total = 0;
    for (;;) {
        if (a >= m) {
            total += n * (n - 1) / 2 * (a / m);
            a %= m;
        }
        if (b >= m) {
            total += n * (b / m);
            b %= m;
        }
        const uint64_t yMax = a * n + b;
        if (yMax < m) return total;
        n = yMax / m;
        b = yMax % m;
        std::swap(m, a);
    }
}

// A vector between two samples: its displacement, squared length, and how many samples
// apart in index order the two are.
struct Neighbour {
    int64_t x, y;
    int64_t length2;
    int64_t j;
    // A sample in column col and at position k of the index order has this neighbour on
    // the screen exactly when both hold.
    bool fitsColumn(int64_t col, int64_t width) const { return col + x >= 0 && col + x < width; }
    bool fitsOrder(int64_t k, int64_t count) const { return k + j >= 0 && k + j < count; }
};

// u makes v redundant: no longer, and whenever v fits a sample so does u (both of its
// conditions are intervals around zero).
bool covers(const Neighbour& u, const Neighbour& v) {
    auto within = [](int64_t a, int64_t b) { return a == 0 || (a > 0 ? b >= a : b <= a); };
    return u.length2 <= v.length2 && within(u.x, v.x) && within(u.j, v.j);
}

class Lattice {
public:
    Lattice(uint32_t width, uint32_t height, const zelolun::SamplePattern& p)
        : width_(width), height_(height), first_(p.first), step_(p.step), count_(p.count) {
        b1_ = Vec{step_, 0};
        b2_ = Vec{-(width_ % step_), 1};
        reduce(b1_, b2_);
        n1_ = static_cast<double>(dot(b1_, b1_));
        n2_ = static_cast<double>(dot(b2_, b2_));
        d_ = static_cast<double>(dot(b1_, b2_));
    }

    int64_t shortestLength2() const { return dot(b1_, b1_); }

    // The neighbours no longer than sqrt(radius2) that two samples can have, shortest
    // first, without the redundant ones; false when there are too many to be worth it.
    bool collect(int64_t radius2, std::vector<Neighbour>& out) const {
        out.clear();
        const double r2 = static_cast<double>(radius2);
        // As combinations a·b1 + b·b2, |a·b1 + b·b2|² >= b² (|b2|² - |b1|²/4) bounds b;
        // or by index distance j, which gives at most two vectors each and, as the rows
        // between two samples are at most the distance, is bounded by it. The cheaper
        // walk wins: the first for most screens, the second when the screen is so narrow
        // that most combinations do not fit on it.
        const int64_t bMax = static_cast<int64_t>(std::sqrt(r2 / (n2_ - n1_ / 4))) + 1;
        const double combinations = (2.0 * bMax + 1) * (2 * (std::sqrt(r2 / n1_) + 1) + 1);
        const double jMax = std::min((std::sqrt(r2) + 1) * static_cast<double>(width_) / step_ + 1,
                                     static_cast<double>(count_ - 1));
        if (std::min(combinations, 2 * jMax + 1) > kMaxEnumerated) return false;
        if (combinations <= 2 * jMax + 1) {
            collectCombinations(radius2, bMax, out);
        } else {
            collectByIndexDistance(radius2, static_cast<int64_t>(jMax), out);
        }
        std::sort(out.begin(), out.end(), [](const Neighbour& a, const Neighbour& b) {
            if (a.length2 != b.length2) return a.length2 < b.length2;
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        });
        std::vector<Neighbour> kept;
        for (const Neighbour& v : out) {
            if (std::none_of(kept.begin(), kept.end(), [&](const Neighbour& u) { return covers(u, v); })) {
                kept.push_back(v);
            }
        }
        out.swap(kept);
        return out.size() <= kMaxVectors;
    }

    // The sum over all samples of the distance to the nearest one, when every sample's
    // nearest is among `near`.
    std::optional<double> totalDistance(const std::vector<Neighbour>& near) const {
        // The columns split where some neighbour starts or stops fitting; within a span
        // the first fitting neighbour is the same for every sample.
        std::vector<int64_t> cuts{0, width_};
        for (const Neighbour& v : near) {
            cuts.push_back(std::max<int64_t>(0, -v.x));
            cuts.push_back(std::min<int64_t>(width_, width_ - v.x));
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        const size_t spans = cuts.size() - 1;
        std::vector<const Neighbour*> spanNeighbour(spans, nullptr);
        double total = 0;
        int64_t beforeEnd = 0, afterStart = 0;  // samples at the ends of the index order
        for (size_t s = 0; s < spans; ++s) {
            for (const Neighbour& v : near) {
                if (v.fitsColumn(cuts[s], width_)) {
                    spanNeighbour[s] = &v;
                    break;
                }
            }
            const Neighbour* v = spanNeighbour[s];
            if (v == nullptr) {
                if (inColumns(0, count_, cuts[s], cuts[s + 1]) > 0) return std::nullopt;
                continue;
            }
            // Every sample of the span whose neighbour lies within the index range.
            const int64_t k0 = std::max<int64_t>(0, -v->j), k1 = std::min(count_, count_ - v->j);
            if (k1 > k0) {
                total += static_cast<double>(inColumns(k0, k1, cuts[s], cuts[s + 1])) *
                         std::sqrt(static_cast<double>(v->length2));
            }
            beforeEnd = std::max(beforeEnd, -v->j);
            afterStart = std::max(afterStart, v->j);
        }
        // The rest are the few near either end of the index order: one by one.
        beforeEnd = std::min(beforeEnd, count_);
        afterStart = std::max(count_ - afterStart, beforeEnd);
        for (int part = 0; part < 2; ++part) {
            const int64_t from = part == 0 ? 0 : afterStart, to = part == 0 ? beforeEnd : count_;
            for (int64_t k = from; k < to; ++k) {
                const int64_t column = (first_ + k * step_) % width_;
                const size_t s = static_cast<size_t>(std::upper_bound(cuts.begin(), cuts.end(), column) - cuts.begin()) - 1;
                const Neighbour* v = spanNeighbour[s];
                if (v != nullptr && v->fitsOrder(k, count_)) continue;  // counted with its span
                auto fits = std::find_if(near.begin(), near.end(), [&](const Neighbour& u) {
                    return u.fitsColumn(column, width_) && u.fitsOrder(k, count_);
                });
                if (fits == near.end()) return std::nullopt;
                total += std::sqrt(static_cast<double>(fits->length2));
            }
        }
        return total;
    }

private:
    void add(Vec v, int64_t radius2, std::vector<Neighbour>& out) const {
        if (std::llabs(v.x) >= width_ || std::llabs(v.y) >= height_) return;
        const int64_t length2 = dot(v, v);
        if (length2 == 0 || length2 > radius2) return;
        const int64_t j = (v.x + width_ * v.y) / step_;
        if (std::llabs(j) >= count_) return;
        out.push_back(Neighbour{v.x, v.y, length2, j});
    }

    void collectCombinations(int64_t radius2, int64_t bMax, std::vector<Neighbour>& out) const {
        const double r2 = static_cast<double>(radius2);
        for (int64_t b = -bMax; b <= bMax; ++b) {
            // |a·b1 + b·b2|² = |b1|² (a + b d / |b1|²)² + b² (|b2|² - d² / |b1|²)
            const double centre = -static_cast<double>(b) * d_ / n1_;
            const double spare = r2 - static_cast<double>(b * b) * (n2_ - d_ * d_ / n1_);
            if (spare < 0) continue;
            const double half = std::sqrt(spare / n1_) + 1;
            const int64_t aHigh = static_cast<int64_t>(std::ceil(centre + half));
            for (int64_t a = static_cast<int64_t>(std::floor(centre - half)); a <= aHigh; ++a) {
                // Multiples of a shorter vector are redundant, or as far off the screen.
                if (std::gcd(std::llabs(a), std::llabs(b)) != 1) continue;
                add(Vec{a * b1_.x + b * b2_.x, a * b1_.y + b * b2_.y}, radius2, out);
            }
        }
    }

    // Samples j apart in index order are j × step apart, which a screen row of `width`
    // splits into one column offset r = j × step mod width, or r - width one row on.
    void collectByIndexDistance(int64_t radius2, int64_t jMax, std::vector<Neighbour>& out) const {
        for (int64_t j = -jMax; j <= jMax; ++j) {
            if (j == 0) continue;
            const int64_t distance = j * step_;
            const int64_t r = distance - floorDiv(distance, width_) * width_;
            add(Vec{r, (distance - r) / width_}, radius2, out);
            if (r > 0) add(Vec{r - width_, (distance - r + width_) / width_}, radius2, out);
        }
    }

    // Samples k0 <= k < k1 whose column lies in [from, to).
    int64_t inColumns(int64_t k0, int64_t k1, int64_t from, int64_t to) const {
        return columnsBelow(k0, k1, to) - columnsBelow(k0, k1, from);
    }

    // Samples k0 <= k < k1 whose column is below t (0 <= t <= width): for an index i,
    // [i mod w < t] = floor(i / w) - floor((i + w - t) / w) + 1.
    int64_t columnsBelow(int64_t k0, int64_t k1, int64_t t) const {
        const uint64_t n = static_cast<uint64_t>(k1 - k0), w = static_cast<uint64_t>(width_);
        const uint64_t a = static_cast<uint64_t>(step_), start = static_cast<uint64_t>(first_ + k0 * step_);
        return static_cast<int64_t>(n + floorSum(n, w, a, start) - floorSum(n, w, a, start + w - static_cast<uint64_t>(t)));
    }

    int64_t width_, height_, first_, step_, count_;
    Vec b1_{}, b2_{};
    double n1_ = 0, n2_ = 0, d_ = 0;  // |b1|², |b2|², b1 · b2
};

}  // namespace

uint32_t sampleColumns(uint32_t width, const zelolun::SamplePattern& p) {
    if (p.count == 0 || width == 0) return 0;
    // The columns repeat with period width / gcd(step, width), all distinct within it.
    const uint64_t period = width / std::gcd(uint64_t{p.step}, uint64_t{width});
    return static_cast<uint32_t>(std::min<uint64_t>(p.count, period));
}

uint32_t sampleRows(uint32_t width, const zelolun::SamplePattern& p) {
    if (p.count == 0 || width == 0) return 0;
    // A step of a row or more moves every sample to a row of its own; a shorter one
    // moves on by at most one row, so no row between the first and the last is skipped.
    if (p.step >= width) return p.count;
    const uint64_t last = p.first + uint64_t{p.count - 1} * p.step;
    return static_cast<uint32_t>(last / width - p.first / width + 1);
}

std::optional<double> latticeMeanNearestNeighbour(uint32_t width, uint32_t height,
                                                  const zelolun::SamplePattern& p) {
    if (p.count < 2 || width == 0 || height == 0) return std::numeric_limits<double>::quiet_NaN();
    if (p.step == 0) return 0.0;  // more samples than pixels: all on one pixel
    if (p.count < kSearchBelow) return searchedMeanNearestNeighbour(width, height, p);
    // The arithmetic below holds for the screens the device can sample.
    if (uint64_t{width} * height > 0x7fffffffu) return std::nullopt;
    const Lattice lattice(width, height, p);
    // Widen the radius until the neighbours found settle every sample; once it spans the
    // screen every possible neighbour is in.
    const int64_t screen2 = int64_t{width} * width + int64_t{height} * height;
    std::vector<Neighbour> near;
    for (int64_t radius2 = lattice.shortestLength2();; radius2 = radius2 > screen2 / 4 ? screen2 : radius2 * 4) {
        if (!lattice.collect(radius2, near)) return std::nullopt;
        if (const std::optional<double> total = lattice.totalDistance(near)) return *total / p.count;
        if (radius2 >= screen2) return std::nullopt;
    }
}

}  // namespace pixpower
