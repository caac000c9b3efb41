/*
 * Computes what a panel draws for an image, a set of colour counts or a stream of rows at a given
 * level. The constructor turns each measured level's curves into lookup tables, and the later
 * methods only read them. A frame goes through pixelPower for each colour, is averaged over its
 * pixels, and framePower then applies the frame-wide term at the measured level. blendAt picks the
 * measured levels around the asked one, and interpolated joins their two powers. The row path can
 * take sums from a cache, while shares splits the power above black among the pixels.
 */
#include "tools/pixpower/panel/panel_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "tools/pixpower/base/failure.h"

namespace pixpower {
namespace {

// The last point must be at 255 because curveTable uses its power as the top of the power law it
// corrects.
bool pointsPositive(const PanelCurve& c) {
    if (c.points.empty() || c.points.back().first != 255) return false;
    for (const auto& p : c.points) {
        if (!(p.second > 0)) return false;
    }
    return true;
}

}  // namespace

// Entry 0 stays 0 in each form, so a channel at 0 adds nothing above black. `shape`, where given,
// replaces v / 255 as the base of the power law.
std::array<double, 256> curveTable(const PanelCurve& curve, const std::array<double, 256>* shape) {
    std::array<double, 256> table{};
    const auto& pts = curve.points;
    if (pts.empty() && curve.form != CurveForm::Smooth) return table;
    if (curve.form == CurveForm::Smooth) {
        for (int v = 1; v < 256; ++v) {
            const double r = shape != nullptr ? (*shape)[v] : v / 255.0;
            table[v] = r > 0 ? curve.scale * std::pow(r, curve.exponent) : 0;
        }
        return table;
    }
    // A Through curve that fails these conditions falls to the straight lines at the end.
    if (curve.form == CurveForm::Through && curve.exponent > 0 && pointsPositive(curve)) {
        const double top = pts.back().second;
        std::array<double, 256> base{};
        for (int v = 1; v < 256; ++v) {
            const double r = shape != nullptr ? (*shape)[v] : v / 255.0;
            base[v] = r > 0 ? top * std::pow(r, curve.exponent) : 0;
        }
        // The correction through the points: measured over shaped, linear between them.
        std::vector<std::pair<int, double>> ratio;
        // With top 10, exponent 2 and no shape, a point of 3 at 128 lies over a base of about
        // 2.52, a ratio of about 1.19. Where the base is 0 there is nothing to divide by, and the
        // ratio is 1.
        for (const auto& p : pts) ratio.emplace_back(p.first, base[p.first] > 0 ? p.second / base[p.first] : 1);
        size_t k = 0;
        for (int v = 1; v < 256; ++v) {
            while (k + 1 < ratio.size() && ratio[k + 1].first <= v) ++k;
            // k is the last point at or below v. Below the first point k is still 0, so that
            // point's ratio holds down to 1.
            double rho = ratio[k].second;
            if (v > ratio[k].first && k + 1 < ratio.size()) {
                const double t = double(v - ratio[k].first) / (ratio[k + 1].first - ratio[k].first);
                rho = ratio[k].second + (ratio[k + 1].second - ratio[k].second) * t;
            } else if (v < ratio[0].first) {
                rho = ratio[0].second;
            }
            table[v] = base[v] * rho;
        }
        return table;
    }
    // Straight lines from (0, 0) through the points; the last point's power beyond it.
    int v0 = 0;
    double p0 = 0;
    size_t k = 0;
    for (int v = 1; v < 256; ++v) {
        while (k < pts.size() && pts[k].first < v) v0 = pts[k].first, p0 = pts[k].second, ++k;
        // With points (64, 2) and (255, 10), v = 32 lies halfway to the first and gets 1.
        if (k == pts.size()) {
            table[v] = p0;
        } else {
            // The divisor cannot be 0: v0 is below v and the point at k is at or above it.
            const double t = double(v - v0) / (pts[k].first - v0);
            table[v] = p0 + (pts[k].second - p0) * t;
        }
    }
    return table;
}

// Follows the parabola up to the knee, then a line of slope `beyond` that starts from the
// parabola's value there, so the curve has no jump. With drop 0.2, knee 0.5 and beyond 0.4, load
// 0.75 gives 0.45 + 0.1 = 0.55. A knee of 0 means no limit.
double loadCurve(const FrameTerm& f, double u) {
    if (f.knee > 0 && u > f.knee) return f.knee - f.drop * f.knee * f.knee + f.beyond * (u - f.knee);
    return u - f.drop * u * u;
}

double blackCurveAt(const BlackCurve& c, double level) { return c.offset + c.scale * std::pow(level / 255.0, c.exponent); }

PanelModel::PanelModel(std::vector<PanelLevel> levels, BlackCurve black) : levels_(std::move(levels)), black_(black) {
    // The counter gives each model built here its own number, also when threads build them at
    // once; powers puts it into the cache key so that two models' rows do not mix.
    static std::atomic<uint64_t> made{0};
    id_ = ++made;
    for (size_t i = 0; i < levels_.size(); ++i) {
        if (levels_[i].level < 0 || levels_[i].level > 255) throw Failure("", "a level outside 0 to 255");
        // blendAt's search and the divisions by differences of levels rely on this order.
        if (i > 0 && levels_[i].level <= levels_[i - 1].level) throw Failure("", "levels not ascending and distinct");
    }
    // Power-law curves first: the others take their shape from them.
    std::vector<std::array<std::array<double, 256>, 3>> curves(levels_.size());
    // A first pass of its own lets a curve take its shape from a higher level as well as from a
    // lower one.
    for (size_t i = 0; i < levels_.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            if (levels_[i].curves[c].shapeLevel < 0) curves[i][c] = curveTable(levels_[i].curves[c], nullptr);
        }
    }
    for (size_t i = 0; i < levels_.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const PanelCurve& curve = levels_[i].curves[c];
            if (curve.shapeLevel < 0) continue;
            static const char* const kNames[3] = {"red", "green", "blue"};
            const std::string whose = "level " + std::to_string(levels_[i].level) + "'s " + kNames[c] + " curve";
            if (curve.shapeLevel == levels_[i].level) {
                throw Failure("", whose + " takes its shape from its own level; a shape comes from another level's curve");
            }
            size_t from = levels_.size();
            for (size_t j = 0; j < levels_.size(); ++j) {
                if (levels_[j].level == curve.shapeLevel) from = j;
            }
            // The giver must have a curve that is not itself borrowed, which rules out chains and
            // circles, and a positive top, since the shape is divided by it.
            if (from == levels_.size() || levels_[from].curves[c].shapeLevel >= 0 || !(curves[from][c][255] > 0)) {
                throw Failure("", whose + " takes its shape from level " + std::to_string(curve.shapeLevel) +
                                      ", which has no " + kNames[c] + " curve of its own to give");
            }
            std::array<double, 256> shape;
            // The shape is 1 at 255, so the borrowing curve's own scale or points still set its
            // height.
            for (int v = 0; v < 256; ++v) shape[v] = std::max(0.0, curves[from][c][v] / curves[from][c][255]);
            curves[i][c] = curveTable(curve, &shape);
        }
    }
    tables_.resize(levels_.size());
    for (size_t i = 0; i < levels_.size(); ++i) {
        Tables& t = tables_[i];
        const PanelLevel& l = levels_[i];
        std::array<double, 3> top{};
        for (int c = 0; c < 3; ++c) {
            top[c] = curves[i][c][255];
            for (int v = 0; v < 256; ++v) {
                Tables::Entry& e = t.e[c][v];
                e.f = curves[i][c][v];
                // A channel without a positive top gets 0 here and so takes no part in the joint
                // terms, though f still counts.
                e.n = top[c] > 0 ? e.f / top[c] : 0;
                // A curve may dip below 0, where the square root would be NaN.
                const double n = std::max(0.0, e.n);
                e.s = std::sqrt(n);
                e.t = std::cbrt(n);
            }
        }
        for (int p = 0; p < 3; ++p) {
            // The model's joint terms are relative to the channels' tops. With tops 4 and 9 the
            // scale is 6, so a product term of 0.1 adds 0.6 when both channels are full.
            const double scale = std::sqrt(std::max(0.0, top[kChannelPairs[p][0]]) * std::max(0.0, top[kChannelPairs[p][1]]));
            t.product[p] = l.product[p] * scale;
            t.geometric[p] = l.geometric[p] * scale;
        }
        t.allThree = l.allThree * std::cbrt(std::max(0.0, top[0]) * std::max(0.0, top[1]) * std::max(0.0, top[2]));
        // Lets pixelPower skip the joint terms where all of them are 0.
        t.together = t.allThree != 0;
        for (int p = 0; p < 3; ++p) t.together = t.together || t.product[p] != 0 || t.geometric[p] != 0;
        // Has to come after the tables and joint terms of this level, which pixelPower reads.
        t.white = pixelPower(i, 255, 255, 255);
    }
    // Needs the white of every level, so it runs after the loop.
    bendThroughLevels();
}

// White's pixel power against the level, in logarithms: a curve through every measured
// level with tangents that keep it monotone between them (Fritsch and Carlson), where each
// level's white draws more than nothing.
void PanelModel::bendThroughLevels() {
    const size_t n = levels_.size();
    tangents_.clear();
    // Two levels are joined by the power law alone. Empty tangents tell bendAt that there is no
    // bend.
    if (n < 3) return;
    std::vector<double> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
        // One level or white without a logarithm turns the bend off for the whole model.
        if (!(levels_[i].level > 0) || !(tables_[i].white > 0)) return;
        x[i] = std::log(double(levels_[i].level)), y[i] = std::log(tables_[i].white);
    }
    std::vector<double> d(n - 1);
    // In logarithms, the slope between two levels is the exponent of the power law that joins
    // them.
    for (size_t i = 0; i + 1 < n; ++i) d[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    std::vector<double> m(n);
    m[0] = d[0], m[n - 1] = d[n - 2];
    // Where the slope changes sign the level is a peak or a trough, and a flat tangent keeps the
    // curve from overshooting it.
    for (size_t i = 1; i + 1 < n; ++i) m[i] = d[i - 1] * d[i] > 0 ? (d[i - 1] + d[i]) / 2 : 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        // Between equal whites the curve must stay flat, and a and b below could not be divided by
        // 0.
        if (d[i] == 0) {
            m[i] = m[i + 1] = 0;
            continue;
        }
        const double a = m[i] / d[i], b = m[i + 1] / d[i], r = a * a + b * b;
        // Tangents too steep for their interval are shrunk together: a = 4 and b = 3 give r = 25
        // and become 2.4 and 1.8. The next interval starts from the tangent as lowered here.
        if (r > 9) m[i] = 3 * a / std::sqrt(r) * d[i], m[i + 1] = 3 * b / std::sqrt(r) * d[i];
    }
    logWhite_ = y;
    tangents_ = m;
}

// How far that curve bends from the power law through the blend's two levels, at the
// blend's point: the factor the power above black takes between the levels.
double PanelModel::bendAt(const Blend& b) const {
    // On a measured level, or outside their range, there is nothing to bend.
    if (tangents_.empty() || b.lower == b.upper) return 1;
    const double t = b.t, h = std::log(double(levels_[b.upper].level)) - std::log(double(levels_[b.lower].level));
    const double y0 = logWhite_[b.lower], y1 = logWhite_[b.upper];
    // The cubic Hermite weights of the two ends and their tangents. At t = 0 and t = 1 the curve
    // meets the straight line, so the factor is 1 and the measured levels keep their figures.
    const double h00 = (1 + 2 * t) * (1 - t) * (1 - t), h10 = t * (1 - t) * (1 - t), h01 = t * t * (3 - 2 * t),
                 h11 = t * t * (t - 1);
    const double curve = h00 * y0 + h10 * h * tangents_[b.lower] + h01 * y1 + h11 * h * tangents_[b.upper];
    return std::exp(curve - (y0 + (y1 - y0) * t));
}

std::vector<int> PanelModel::measuredLevels() const {
    std::vector<int> l;
    for (const PanelLevel& level : levels_) l.push_back(level.level);
    return l;
}

// The power above black of one pixel: the channels' own powers plus what they draw together. The
// joint terms run red-green, green-blue, red-blue, an order kChannelPairs has to share because the
// constructor scales them by it.
double PanelModel::pixelPower(size_t index, uint8_t r, uint8_t g, uint8_t b) const {
    const Tables& t = tables_[index];
    const Tables::Entry &er = t.e[0][r], &eg = t.e[1][g], &eb = t.e[2][b];
    double p = er.f + eg.f + eb.f;
    if (t.together) {
        p += t.product[0] * er.n * eg.n + t.product[1] * eg.n * eb.n + t.product[2] * er.n * eb.n;
        p += t.geometric[0] * er.s * eg.s + t.geometric[1] * eg.s * eb.s + t.geometric[2] * er.s * eb.s;
        p += t.allThree * er.t * eg.t * eb.t;
    }
    return p;
}

// `x` is the mean of the pixels' powers above black, and x / white is the load. With black 0.5,
// white 2, drop 0.2 and x = 1, the load is 0.5 and the result 0.5 + 0.9 = 1.4.
double PanelModel::framePower(size_t index, double x) const {
    const Tables& t = tables_[index];
    // A white that draws next to nothing carries no drop (the frame's term would blow up).
    const PanelLevel& l = levels_[index];
    if (!(t.white > 1e-9)) return l.black + x;
    // The knee is a load, so it is multiplied by white to compare it with x.
    if (l.frame.knee > 0 && x > l.frame.knee * t.white) return l.black + t.white * loadCurve(l.frame, x / t.white);
    // Below a knee, in the form files without one were always evaluated in.
    return l.black + x * (1 - l.frame.drop * x / t.white);
}

PanelModel::Blend PanelModel::blendAt(int level) const {
    const size_t n = levels_.size();
    // Levels outside the measured range take the nearest end's figures; nothing is extrapolated.
    if (level <= levels_[0].level) return {0, 0, 0};
    if (level >= levels_[n - 1].level) return {n - 1, n - 1, 0};
    size_t upper = 0;
    while (levels_[upper].level < level) ++upper;
    if (levels_[upper].level == level) return {upper, upper, 0};
    const size_t lower = upper - 1;
    // The weight is linear in the level's logarithm: 100 between 50 and 200 gives 0.5.
    const double t = std::log(double(level) / levels_[lower].level) / std::log(double(levels_[upper].level) / levels_[lower].level);
    return {lower, upper, t};
}

// The black power on its curve, and the power above it geometric between two positive
// figures (a power law in the level), else linear.
double PanelModel::interpolated(const Blend& b, double lower, double upper) const {
    if (b.lower == b.upper) return lower;
    const double l0 = levels_[b.lower].level, l1 = levels_[b.upper].level;
    // A Blend holds only t, so the level is recovered from it. For 50, 200 and t = 0.5 that is
    // 100, and `linear` becomes 1/3.
    const double level = std::exp(std::log(l0) + (std::log(l1) - std::log(l0)) * b.t);
    const double linear = (level - l0) / (l1 - l0);
    const double b0 = levels_[b.lower].black, b1 = levels_[b.upper].black;
    double black = b0 + (b1 - b0) * linear;
    if (black_.scale != 0) {
        // The black curve need not pass through the measured blacks. Its misses at both ends are
        // added back in proportion, so each measured level keeps its own black.
        const double miss0 = b0 - blackCurveAt(black_, l0), miss1 = b1 - blackCurveAt(black_, l1);
        black = blackCurveAt(black_, level) + miss0 + (miss1 - miss0) * linear;
    }
    const double a0 = lower - b0, a1 = upper - b1;
    // With 1 and 9 above black and t = 0.5 the geometric way gives 3 before the bend, while the
    // linear one at 1/3 gives about 3.67. The linear one also serves 0 and negative figures, which
    // have no logarithm.
    const double above = a0 > 0 && a1 > 0 ? std::exp(std::log(a0) + (std::log(a1) - std::log(a0)) * b.t) * bendAt(b)
                                          : a0 + (a1 - a0) * linear;
    return black + above;
}

// Adds the row in fixed blocks, because a floating-point sum depends on the order of its
// additions. Another way of summing a row must keep this order to agree to the last bit.
double PanelModel::rowSum(size_t index, const uint8_t* rgba, uint32_t width) const {
    BlockSums sum;
    uint32_t lastColour = 0xffffffff;  // no colour is: they take 24 bits
    double power = 0, block[BlockSums::kBlock];
    for (uint32_t x = 0, k = 0; x < width; x += BlockSums::kBlock, ++k) {
        const uint32_t n = std::min<uint32_t>(BlockSums::kBlock, width - x);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = rgba + size_t(x + i) * 4;
            const uint32_t colour = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            // A run of one colour is evaluated once, also across blocks.
            if (colour != lastColour) lastColour = colour, power = pixelPower(index, p[0], p[1], p[2]);
            block[i] = power;
        }
        // A short last block is filled with zeros so that the tree has its full size and no power
        // from the block before.
        for (uint32_t i = n; i < BlockSums::kBlock; ++i) block[i] = 0;
        sum.add(k, BlockSums::tree(block));
    }
    return sum.total();
}

// Compares the fourth byte too, which pixelPower does not read: a difference there alone only
// costs another summing.
bool RgbaRows::sameAsAbove(uint32_t y) {
    const size_t row = size_t(image_.width) * 4;
    return y > 0 && memcmp(&image_.rgba[y * row], &image_.rgba[(y - 1) * row], row) == 0;
}

const uint8_t* RgbaRows::row(uint32_t y) { return &image_.rgba[size_t(y) * image_.width * 4]; }

// Appends and does not clear, since the caller has already put the cache key in front.
void RgbaRows::source(uint32_t y, std::vector<PanelRowCache::Piece>* bytes) {
    const size_t row = size_t(image_.width) * 4;
    bytes->push_back({&image_.rgba[y * row], row});
}

std::vector<double> PanelModel::powers(Rows& rows, uint32_t width, uint32_t height, const std::vector<int>& levels,
                                       PanelRowCache* cache, const std::string& tag) const {
    // The measured levels the asked ones need, each summed over the rows once.
    std::vector<Blend> blends;
    // Asking for 75 and 150 with 50, 100 and 200 measured needs all three levels, and 100 is
    // listed once.
    std::vector<size_t> used;
    for (int level : levels) {
        blends.push_back(blendAt(level));
        for (size_t index : {blends.back().lower, blends.back().upper}) {
            if (std::find(used.begin(), used.end(), index) == used.end()) used.push_back(index);
        }
    }
    // rowSums outlives the row, so a row that repeats the one above adds the same sums again.
    std::vector<double> sums(used.size(), 0), rowSums(used.size(), 0);
    // The cache's rows are of this model at these measured levels, read as `tag` says.
    std::string key;
    if (cache != nullptr) {
        key = tag + "/" + std::to_string(id_);
        // The stored sums stand in the order of `used`, so the key names the levels in that order.
        for (size_t index : used) key += "," + std::to_string(index);
        key += "/";
    }
    // A row is looked up in the cache once it proves costly, or at once where the row above
    // was (a photograph's rows come together), or where the rows cannot sum it themselves;
    // it is stored only where it was looked up and not found. Without a cache nothing is.
    class CachedRow : public Rows::Known {
    public:
        CachedRow(PanelRowCache* cache, const std::string& key, Rows& rows, uint32_t y, std::vector<PanelRowCache::Piece>* bytes)
            : cache_(cache), key_(key), rows_(rows), y_(y), bytes_(*bytes) {}
        bool lookUp(std::vector<double>* sums) {
            // The cache is asked at most once for a row; later calls repeat the first answer.
            if (cache_ == nullptr || asked_) return found_;
            // The key comes first among the bytes, so both hash and comparison cover the model and
            // levels as well as the pixels.
            bytes_.assign(1, PanelRowCache::Piece{key_.data(), key_.size()});
            rows_.source(y_, &bytes_);
            hash_ = PanelRowCache::rowOf(bytes_).hash;
            asked_ = true;
            found_ = cache_->find(PanelRowCache::Row{bytes_, hash_}, sums);
            return found_;
        }
        // Asked by the rows as the row proves costly.
        bool find(std::vector<double>* sums) override {
            // Set before the lookup, so the row counts as costly whether or not it is found.
            costly_ = true;
            return lookUp(sums);
        }
        bool costly() const { return costly_ || found_; }
        void storeIfMissed(const std::vector<double>& sums) {
            // Without a cache asked_ stays false, so the null pointer is not used. The bytes are
            // still those lookUp gathered, as the shared vector is refilled only for a later row.
            if (asked_ && !found_) cache_->store(PanelRowCache::Row{bytes_, hash_}, sums);
        }

    private:
        PanelRowCache* cache_;
        const std::string& key_;
        Rows& rows_;
        const uint32_t y_;
        std::vector<PanelRowCache::Piece>& bytes_;  // the caller's, kept from row to row
        uint64_t hash_ = 0;
        bool asked_ = false, found_ = false, costly_ = false;
    };
    std::vector<PanelRowCache::Piece> bytes;
    bool costlyAbove = false;
    for (uint32_t y = 0; y < height; ++y) {
        if (y == 0 || !rows.sameAsAbove(y)) {
            CachedRow known(cache, key, rows, y, &bytes);
            // The ways are tried in turn, and the first that fills rowSums ends the search: the
            // cache if the row above was costly, the rows' own summing, which may ask the cache
            // through `known`, then the cache if it was not asked yet. Only when all fail is the
            // row read pixel by pixel.
            if (!(costlyAbove && known.lookUp(&rowSums)) && !rows.rowSums(y, *this, used, &rowSums, &known) &&
                !known.lookUp(&rowSums)) {
                const uint8_t* row = rows.row(y);
                for (size_t k = 0; k < used.size(); ++k) rowSums[k] = rowSum(used[k], row, width);
            }
            known.storeIfMissed(rowSums);
            costlyAbove = known.costly();
        }
        for (size_t k = 0; k < used.size(); ++k) sums[k] += rowSums[k];
    }
    const double pixels = double(width) * height;
    auto meanAt = [&](size_t index) {
        const size_t k = size_t(std::find(used.begin(), used.end(), index) - used.begin());
        // A frame without pixels has a mean of 0 and so draws black's power.
        return pixels > 0 ? sums[k] / pixels : 0;
    };
    std::vector<double> out;
    // The results follow the order of `levels`, with a repeated level answered each time.
    for (const Blend& b : blends) out.push_back(powerFromMeans(b, meanAt(b.lower), meanAt(b.upper)));
    return out;
}

double PanelModel::power(const RgbaImage& image, int level) const {
    RgbaRows rows(image);
    return powers(rows, image.width, image.height, {level})[0];
}

// Weights each distinct colour by its count: three pixels of power 1 and one of 5 give a mean of
// 2. Colours are packed with red in the high byte of the 24 bits and blue in the low one.
double PanelModel::meanPixelPower(size_t index, const ColourCounts& colours) const {
    double sum = 0;
    for (size_t i = 0; i < colours.colours.size(); ++i) {
        const uint32_t c = colours.colours[i];
        sum += colours.counts[i] * pixelPower(index, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
    }
    return colours.pixels == 0 ? 0 : sum / double(colours.pixels);
}

// The frame-wide term depends on the pixels' mean alone, so counts are enough and positions are
// not needed.
double PanelModel::power(const ColourCounts& colours, int level) const {
    const Blend b = blendAt(level);
    // With one level the upper mean is not read, and the 0 saves a second pass over the colours.
    return powerFromMeans(b, meanPixelPower(b.lower, colours), b.lower == b.upper ? 0 : meanPixelPower(b.upper, colours));
}

// The frame-wide term belongs to a measured level, so it is applied to each mean before the two
// are blended.
double PanelModel::powerFromMeans(const Blend& b, double lowerMean, double upperMean) const {
    const double lower = framePower(b.lower, lowerMean);
    return b.lower == b.upper ? lower : interpolated(b, lower, framePower(b.upper, upperMean));
}

double PanelModel::blackPower(int level) const {
    const Blend b = blendAt(level);
    // With both figures equal to their level's black, interpolated adds 0 and returns the black
    // part alone.
    return interpolated(b, levels_[b.lower].black, levels_[b.upper].black);  // nothing above black
}

// Gives each pixel its part of the frame's power above black; black itself is left out of the
// shares and the total.
PowerShares PanelModel::shares(const RgbaImage& image, int level) const {
    PowerShares s;
    s.width = image.width;
    s.height = image.height;
    const size_t pixels = size_t(image.width) * image.height;
    if (pixels == 0) return s;
    const Blend b = blendAt(level);
    // Each level's pixels' mean, summed row by row as power() sums them.
    const size_t used[2] = {b.lower, b.upper};
    const int levelsUsed = b.lower == b.upper ? 1 : 2;
    double mean[2] = {0, 0};
    for (int k = 0; k < levelsUsed; ++k) {
        for (uint32_t y = 0; y < image.height; ++y) mean[k] += rowSum(used[k], &image.rgba[size_t(y) * image.width * 4], image.width);
        mean[k] /= double(pixels);
    }
    // The frame's power at the asked level, not at either measured one, less black's power there.
    const double above = powerFromMeans(b, mean[0], mean[1]) - blackPower(level);
    // Each level's pixel powers, scaled so that they add up to what that level's frame
    // draws above black, then blended with the levels' weights.
    const double weight[2] = {levelsUsed == 1 ? 1 : 1 - b.t, levelsUsed == 1 ? 0 : b.t};
    s.share.assign(pixels, 0);
    for (int k = 0; k < levelsUsed; ++k) {
        const double x = mean[k];
        // Both levels are scaled to the same `above`. With above 2 and pixels of 6 and 2, the mean
        // is 4, the scale 0.25 and the shares 1.5 and 0.5. A mean near 0 is not divided by.
        const double scale = std::fabs(x) > 1e-12 ? above / (x * double(pixels)) : 1 / double(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* v = &image.rgba[i * 4];
            // The weights add up to 1, so the blended shares still add up to `above`, apart from
            // rounding.
            s.share[i] += weight[k] * scale * pixelPower(used[k], v[0], v[1], v[2]);
        }
    }
    for (double share : s.share) s.total += share;
    return s;
}

}  // namespace pixpower
