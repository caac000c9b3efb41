#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/pixpower/estimate/colour_counts.h"
#include "tools/pixpower/panel/panel_row_cache.h"
#include "tools/pixpower/estimate/power_shares.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// A model of the panel's own power, free of the device's form. At a measured level a pixel
// of colour (r, g, b) draws
//   p = f_r(r) + f_g(g) + f_b(b)                                 each channel alone
//     + Σ_pairs √(F_i F_j) (k_ij n_i n_j + m_ij √(n_i n_j))     channels lit together
//     + ∛(F_r F_g F_b) k_rgb ∛(n_r n_g n_b)
// with F_c = f_c(255) and n_c = f_c / F_c, and a frame whose pixels draw x on average draws
//   P = black + x (1 − drop · x / W),   W = p(255, 255, 255)
// (the supply sags as the frame's current grows), or with a brightness limit from a load
// u = x / W of `knee` on, what lies beyond it grows by `beyond` of the load:
//   P = black + W (knee − drop · knee²) + beyond · (x − knee · W).
// Between two measured levels the black
// power follows its curve (BlackCurve) and the power above it is interpolated geometrically
// in the level (a power law through both levels'), bent as white's pixel power bends across
// every measured level (a monotone curve through them in logarithms); beyond the lowest or
// the highest, that level's model stands.

// One channel's power alone against its value, through measured points, in one of three
// forms: a shape (a power law (v/255)^exponent, or another level's curve of this channel
// raised to the exponent) scaled through the point at 255 and corrected, linearly between
// the points, to pass through each (Through); the shape scaled by `scale` alone, smooth
// where the points are noisy (Smooth); straight lines from (0, 0) through the points, the
// last one's power beyond it (Lines).
enum class CurveForm { Through, Smooth, Lines };

struct PanelCurve {
    std::vector<std::pair<int, double>> points;  // (value 1..255, power per pixel), ascending
    CurveForm form = CurveForm::Lines;
    double exponent = 0;
    double scale = 0;     // Smooth: the power at 255
    int shapeLevel = -1;  // the level whose curve gives the shape; -1: a power law
};

// A level's frame-wide term, as above (knee 0: no limit).
struct FrameTerm {
    double drop = 0, knee = 0, beyond = 1;
};
// What a frame of `load` (u = x / W) draws above black, over W: (P − black) / W.
double loadCurve(const FrameTerm& frame, double load);

// The pairs of channels in the order of PanelLevel's arrays: red-green, green-blue, red-blue.
constexpr int kChannelPairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};

struct PanelLevel {
    int level = 0;
    double black = 0;
    FrameTerm frame;
    std::array<PanelCurve, 3> curves;
    std::array<double, 3> product{}, geometric{};  // pairs red-green, green-blue, red-blue
    double allThree = 0;
};

// The black power against the level, offset + scale × (level / 255)^exponent, fitted to
// the levels' black readings: between two measured levels the black power follows it,
// through both readings (what it misses at each, interpolated linearly). Not fitted (a
// scale of 0): straight between the readings.
struct BlackCurve {
    double offset = 0, scale = 0, exponent = 1;
};

// A row's sum, taken in blocks of 16 pixels (x from 16k): each block's powers summed as a
// balanced tree (the last block's missing pixels as zeros), each block's sum added to part
// k mod 4 (no add waits on the one before), then (part 0 + part 1) + (part 2 + part 3). A
// block of one power p sums to 16 p exactly, however it was found to be one. The sum
// depends only on the row's pixels' powers, however the row was read, and lies within
// 3e-12 of the exact sum of the pixels' powers, relative to the sum of their sizes, on rows
// of up to 65,536 pixels.
struct BlockSums {
    static constexpr int kBlock = 16;
    double part[4] = {0, 0, 0, 0};
    void add(uint32_t block, double sum) { part[block & 3] += sum; }
    double total() const { return (part[0] + part[1]) + (part[2] + part[3]); }
    static double tree(const double* p) {
        const double a = ((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
        const double b = ((p[8] + p[9]) + (p[10] + p[11])) + ((p[12] + p[13]) + (p[14] + p[15]));
        return a + b;
    }
};

// The model made ready to evaluate: every curve as a table of the 256 values.
class PanelModel {
public:
    PanelModel() = default;
    // Levels ascending and distinct; a curve's shape level is one of them whose curve is a
    // power law. Throws Failure (no subject) otherwise.
    explicit PanelModel(std::vector<PanelLevel> levels, BlackCurve black = {});

    const std::vector<PanelLevel>& levels() const { return levels_; }
    // Which model this is, one number for each model made in the process (a copy is the
    // same model): what evaluations kept aside are kept for.
    uint64_t id() const { return id_; }
    const BlackCurve& blackCurve() const { return black_; }
    std::vector<int> measuredLevels() const;
    bool empty() const { return levels_.empty(); }

    // The power of a screen at a backlight level (0..255): exact over every pixel.
    double power(const RgbaImage& image, int level) const;
    double power(const ColourCounts& colours, int level) const;

    // A frame's rows in RGBA, one at a time, top to bottom: whether row y shows the same
    // pixels as row y − 1 (then its power is the same, and `row` is not asked for), and
    // the row itself.
    class Rows {
    public:
        virtual ~Rows() = default;
        virtual bool sameAsAbove(uint32_t y) = 0;
        virtual const uint8_t* row(uint32_t y) = 0;
        // The bytes row y is made from, all of them, in place (for a row cache).
        virtual void source(uint32_t y, std::vector<PanelRowCache::Piece>* bytes) = 0;
        // Where a row's sums may be known already (a row cache): asked once, when a row
        // proves to cost more to sum than to look up (costly()); true when *sums hold them.
        class Known {
        public:
            virtual ~Known() = default;
            virtual bool find(std::vector<double>* sums) = 0;
        };
        // Whether a row that has come to `looked` pixels in blocks not of one colour is one
        // to look up: at 160, ten blocks (an app's flat rows have fewer, and are summed
        // sooner than looked up); each row comes to it once at most.
        static bool costly(uint32_t looked) { return looked == 160; }
        // Row y's sums at the measured levels `used` (by index) into `sums`, where the rows
        // can make them without row(y), to the last bit as rowSum() makes them from it
        // (or as `known` finds them); false to leave it to row(y).
        virtual bool rowSums(uint32_t y, const PanelModel& model, const std::vector<size_t>& used, std::vector<double>* sums,
                             Known* known) {
            (void)y, (void)model, (void)used, (void)sums, (void)known;
            return false;
        }
    };
    // The mean of a frame's pixels' powers at the measured level `index`.
    double meanPixelPower(size_t index, const ColourCounts& colours) const;

    // The power at each of `levels` of a frame of `width` × `height` pixels, from one pass
    // over its rows: what power() gives for the same pixels, to the last bit. With `cache`,
    // rows whose bytes it holds (for these levels; `tag` names how the bytes become pixels)
    // are taken from it, and the others stored in it.
    std::vector<double> powers(Rows& rows, uint32_t width, uint32_t height, const std::vector<int>& levels,
                               PanelRowCache* cache = nullptr, const std::string& tag = "") const;

    // The sum of a row's pixels' powers at the measured level `index`, in blocks
    // (BlockSums). Whatever makes a row's sum makes it so.
    double rowSum(size_t index, const uint8_t* rgba, uint32_t width) const;

    // One pixel's power at the measured level `index`, and a frame's from its pixels' mean.
    double pixelPower(size_t index, uint8_t r, uint8_t g, uint8_t b) const;
    double framePower(size_t index, double meanPixel) const;

    // Where a screen's power above black goes: each pixel's part, summing to the power
    // minus the black power at that level.
    PowerShares shares(const RgbaImage& image, int level) const;
    double blackPower(int level) const;

private:
    struct Tables {
        // For each channel and value: its power alone, normalized, and that's square and
        // cube roots, side by side so that a pixel reads three entries.
        struct Entry {
            double f, n, s, t;
        };
        std::array<std::array<Entry, 256>, 3> e{};
        std::array<double, 3> product{}, geometric{};
        double allThree = 0;
        bool together = false;  // any term of channels lit together
        double white = 0;       // W
    };
    struct Blend {
        size_t lower, upper;
        double t;  // the upper level's weight in the logarithm of the level
    };
    Blend blendAt(int level) const;
    double interpolated(const Blend& b, double lower, double upper) const;
    void bendThroughLevels();
    double bendAt(const Blend& b) const;
    // The power of a frame whose pixels draw these means at the blend's levels.
    double powerFromMeans(const Blend& b, double lowerMean, double upperMean) const;

    std::vector<PanelLevel> levels_;
    BlackCurve black_;
    uint64_t id_ = 0;
    std::vector<Tables> tables_;
    std::vector<double> logWhite_, tangents_;  // white's pixel power by level, and its curve's slopes
};

// An image's rows as they stand.
class RgbaRows : public PanelModel::Rows {
public:
    explicit RgbaRows(const RgbaImage& image) : image_(image) {}
    bool sameAsAbove(uint32_t y) override;
    const uint8_t* row(uint32_t y) override;
    void source(uint32_t y, std::vector<PanelRowCache::Piece>* bytes) override;

private:
    const RgbaImage& image_;
};

// A curve's 256 values; `shape` is the shape level's table (normalized to 1 at 255) where
// the curve takes its shape from one.
std::array<double, 256> curveTable(const PanelCurve& curve, const std::array<double, 256>* shape);

// offset + scale × (level / 255)^exponent.
double blackCurveAt(const BlackCurve& curve, double level);

}  // namespace pixpower
