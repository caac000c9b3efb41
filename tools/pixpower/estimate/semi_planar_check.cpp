#include "tools/pixpower/estimate/semi_planar_check.h"

#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <tuple>

#include "tools/pixpower/estimate/probe_frame.h"

namespace pixpower {
namespace {

// Whether every pixel of the last conversion is what the route gives for `frame`.
bool samePixels(const AVFrame* frame, const ProbeConversion& conversion, const RgbLookupTables& tables,
                const std::vector<ChromaRow>& plan) {
    const SemiPlanarPlanes planes = semiPlanarPlanes(frame);
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            if (!conversion.pixelIs(x, y, semiPlanarPixel(planes, tables, plan[size_t(y)], x, y))) return false;
        }
    }
    return true;
}

// A chroma value for each bit of a row's number, and the mean of the two.
constexpr uint8_t kBitClear = 64, kBitSet = 192, kBitMean = 128;

}  // namespace

bool isSemiPlanarYuv420(AVPixelFormat format) { return format == AV_PIX_FMT_NV12 || format == AV_PIX_FMT_NV21; }

SemiPlanarPlanes semiPlanarPlanes(const AVFrame* frame) {
    return SemiPlanarPlanes{frame->data[0], frame->data[1], frame->linesize[0], frame->linesize[1], frame->width,
                            frame->format == AV_PIX_FMT_NV21};
}

std::vector<ChromaRow> swscaleChromaPlan(AVPixelFormat format, int height, const FrameColour& colour) {
    const int chromaRows = (height + 1) / 2;
    int bits = 1;
    while (bits < 30 && (1 << bits) < chromaRows) ++bits;
    FramePtr frame = probeFrame(format, 2 * bits, height);
    if (!frame) return {};
    // Luma mid-grey; both chroma samples of column `bit` of chroma row r carry bit `bit` of r.
    for (int y = 0; y < height; ++y) memset(frame->data[0] + ptrdiff_t(y) * frame->linesize[0], 128, size_t(2 * bits));
    for (int r = 0; r < chromaRows; ++r) {
        uint8_t* row = frame->data[1] + ptrdiff_t(r) * frame->linesize[1];
        for (int bit = 0; bit < bits; ++bit) row[2 * bit] = row[2 * bit + 1] = ((r >> bit) & 1) ? kBitSet : kBitClear;
    }
    ProbeConversion conversion(frame.get(), colour);
    if (!conversion.convert(frame.get())) return {};
    // Read through blue, which U alone moves.
    const RgbLookupTables tables = rgbLookupTables(colour.swsMatrix(), colour.fullRange);
    const uint8_t clear = tables.pixel(128, kBitClear, 128).b, set = tables.pixel(128, kBitSet, 128).b,
                  mean = tables.pixel(128, kBitMean, 128).b;
    if (!tables.withinRamp || clear == set || clear == mean || set == mean) return {};
    std::vector<ChromaRow> plan;
    plan.reserve(size_t(height));
    for (int y = 0; y < height; ++y) {
        int ones = 0, means = 0;
        for (int bit = 0; bit < bits; ++bit) {
            const uint8_t blue = conversion.pixel(2 * bit, y)[2];
            if (blue == set) {
                ones |= 1 << bit;
            } else if (blue == mean) {
                means |= 1 << bit;
            } else if (blue != clear) {
                return {};
            }
        }
        if (means == 0) {
            if (ones >= chromaRows) return {};
            plan.push_back(ChromaRow{ones, false});
            continue;
        }
        // The mean of rows r and r + 1 leaves the bits they share and halves the ones they
        // do not: a run from the lowest, set in r + 1's top one and in r's below it.
        const int first = ones | (means >> 1);
        if ((first ^ (first + 1)) != means || first + 1 >= chromaRows) return {};
        plan.push_back(ChromaRow{first, true});
    }
    return plan;
}

bool lookupTablesHold(AVPixelFormat format, const FrameColour& colour) {
    // Two rows on one chroma row: every plan gives both rows that row.
    constexpr int kWidth = 1024, kPairsPerProbe = kWidth / 2;
    const RgbLookupTables tables = rgbLookupTables(colour.swsMatrix(), colour.fullRange);
    if (!tables.withinRamp) return false;
    FramePtr frame = probeFrame(format, kWidth, 2);
    if (!frame) return false;
    ProbeConversion conversion(frame.get(), colour);
    const std::vector<ChromaRow> plan{{0, false}, {0, false}};
    const int uAt = format == AV_PIX_FMT_NV21 ? 1 : 0;
    for (uint32_t first = 0; first < (1u << 16); first += kPairsPerProbe) {
        for (int i = 0; i < kPairsPerProbe; ++i) {
            const uint32_t pair = first + uint32_t(i);
            const uint8_t u = static_cast<uint8_t>(pair >> 8), v = static_cast<uint8_t>(pair & 255);
            frame->data[1][2 * i + uAt] = u;
            frame->data[1][2 * i + 1 - uAt] = v;
            // Pair (U, V) meets luma 4 V + U to 4 V + U + 3 (mod 256): each U and each V
            // meets every luma value.
            const uint8_t luma = static_cast<uint8_t>(4 * v + u);
            uint8_t* top = frame->data[0] + 2 * i;
            top[0] = luma;
            top[1] = static_cast<uint8_t>(luma + 1);
            top[frame->linesize[0]] = static_cast<uint8_t>(luma + 2);
            top[frame->linesize[0] + 1] = static_cast<uint8_t>(luma + 3);
        }
        if (!conversion.convert(frame.get()) || !samePixels(frame.get(), conversion, tables, plan)) return false;
    }
    return true;
}

bool semiPlanarRouteHolds(AVPixelFormat format, const FrameColour& colour, int width, int height,
                          const SemiPlanarRoute& route) {
    if (route.plan.size() != size_t(height)) return false;
    FramePtr frame = probeFrame(format, width, height);
    if (!frame) return false;
    std::mt19937 random(0x5e31);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(random());
    }
    for (int r = 0; r < (height + 1) / 2; ++r) {
        uint8_t* row = frame->data[1] + ptrdiff_t(r) * frame->linesize[1];
        for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(random());
    }
    ProbeConversion conversion(frame.get(), colour);
    return conversion.convert(frame.get()) && samePixels(frame.get(), conversion, route.tables, route.plan);
}

std::shared_ptr<const SemiPlanarRoute> swscaleSemiPlanarRoute(AVPixelFormat format, const FrameColour& colour,
                                                              int width, int height) {
    if (!isSemiPlanarYuv420(format) || colour.rgb || width <= 0 || height <= 0 || width % 2 != 0) return nullptr;
    const int f = format == AV_PIX_FMT_NV21 ? 1 : 0, m = static_cast<int>(colour.matrix),
              r = colour.fullRange ? 1 : 0;
    static std::once_flag checked[2][3][2];
    static bool tablesHold[2][3][2];
    std::call_once(checked[f][m][r], [&] { tablesHold[f][m][r] = lookupTablesHold(format, colour); });
    if (!tablesHold[f][m][r]) return nullptr;

    using Key = std::tuple<int, int, int, int, int>;
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const SemiPlanarRoute>> routes;
    const Key key{f, m, r, width, height};
    std::lock_guard<std::mutex> lock(mutex);
    const auto known = routes.find(key);
    if (known != routes.end()) return known->second;
    // A size costs a whole frame's conversion to check once; a run sees few sizes.
    constexpr size_t kSizesKept = 32;
    if (routes.size() >= kSizesKept) routes.clear();
    auto route = std::make_shared<SemiPlanarRoute>();
    route->tables = rgbLookupTables(colour.swsMatrix(), colour.fullRange);
    route->plan = swscaleChromaPlan(format, height, colour);
    std::shared_ptr<const SemiPlanarRoute> found;
    if (semiPlanarRouteHolds(format, colour, width, height, *route)) found = std::move(route);
    routes.emplace(key, found);
    return found;
}

}  // namespace pixpower
