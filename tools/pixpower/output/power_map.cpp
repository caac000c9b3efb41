/*
 * Turns one screen's per-pixel power shares into a heat map with a caption. powerMapPlot sums the
 * shares into square cells, converts each sum to a density, and then writes the title, the bar's
 * legend, the outlines and the caption. The legend is built first and appended to whichever
 * caption applies, the panel model's or the device's. costliestRegions is the separate step that
 * picks the regions to outline; its result reaches the plot through PowerMap's `outlined`, whose
 * order gives the numbers drawn on the map.
 */
#include "tools/pixpower/output/power_map.h"

#include <algorithm>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/records/report_fields.h"
#include "tools/pixpower/output/timeline_report.h"

namespace pixpower {

std::vector<MapRegion> costliestRegions(const std::vector<RegionFigures>& regions, bool views, bool panel, double total) {
    constexpr size_t kOutlined = 5;
    std::vector<MapRegion> all;
    for (const RegionFigures& f : regions) {
        // For views the own part is ranked, since a view's full share also holds the views nested
        // in it and a container would otherwise crowd out its children.
        const double part = panel ? (views ? f.ownPanelShare : f.panelShare) : (views ? f.ownShare : f.share);
        const ScreenRegion& r = f.region;
        // Regions without area or without a positive part are dropped, so the result may hold
        // fewer than five entries, or none.
        if (r.width == 0 || r.height == 0 || part <= 0) continue;
        all.push_back(MapRegion{r.name, r.x, r.y, r.width, r.height, percentOf(part, total)});
    }
    // A stable sort keeps regions with equal percentages in their input order, so their numbers on
    // the map do not change between runs.
    std::stable_sort(all.begin(), all.end(), [](const MapRegion& a, const MapRegion& b) { return a.percent > b.percent; });
    if (all.size() > kOutlined) all.resize(kOutlined);
    return all;
}

HeatmapSpec powerMapPlot(const PowerMap& m) {
    // The cell side is the longer side over 300, rounded up: for 1080x2400 it is (2400 + 299) /
    // 300 = 8, which gives 135 columns and 300 rows. The floor of 1 keeps the divisions below
    // valid for an empty image.
    const uint32_t cell = std::max<uint32_t>(1, (std::max(m.image.width, m.image.height) + 299) / 300);
    HeatmapSpec map;
    map.columns = (m.image.width + cell - 1) / cell;
    map.rows = (m.image.height + cell - 1) / cell;
    map.value.assign(size_t(map.columns) * map.rows, 0);
    std::vector<double> light(map.value.size(), 0);
    std::vector<uint32_t> count(map.value.size(), 0);
    for (uint32_t y = 0; y < m.image.height; ++y) {
        for (uint32_t x = 0; x < m.image.width; ++x) {
            // `i` indexes the pixel and `c` its cell, both row by row. The shares must therefore
            // hold one entry per pixel in the image's own order.
            const size_t i = size_t(y) * m.image.width + x, c = size_t(y / cell) * map.columns + x / cell;
            const uint8_t* p = &m.image.rgba[i * 4];
            map.value[c] += m.shares.share[i];
            light[c] += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            ++count[c];
        }
    }
    // Each cell as a density, the power of 100 × 100 pixels like it: the bar's numbers stay
    // of one size whatever the cell.
    for (size_t c = 0; c < map.value.size(); ++c) {
        map.brightness.push_back(static_cast<uint8_t>(std::clamp(light[c] / std::max<uint32_t>(count[c], 1), 0.0, 255.0)));
        // Cells at the right and bottom edges may hold fewer pixels, so each is scaled by its own
        // count. A full 8x8 cell has 64 pixels and is multiplied by 156.25; without this a partial
        // edge cell would look too cheap.
        map.value[c] *= 10000.0 / std::max<uint32_t>(count[c], 1);
        map.top = std::max(map.top, map.value[c]);
    }
    // The real maximum is kept before a fixed top replaces it, because the legend below mentions
    // cells that exceed the bar.
    const double highest = map.top;
    if (m.top) map.top = *m.top;
    const std::string cells = std::to_string(cell) + "x" + std::to_string(cell);
    map.title = "Where the power goes: " + basename(m.file) + (m.frame.empty() ? "" : ", " + m.frame) + " (" +
                std::to_string(m.image.width) + "x" +
                std::to_string(m.image.height) + ")";
    map.barLabel = "power per 100x100 pixels (" + cells + " cells)";
    // What the bar reads, in words: its unit, and whether its top is this screen's.
    std::vector<std::string> scale = {
        "",
        "the bar: the power of 100x100 pixels",
        "like each cell of " + cells + ", in the",
        "calibration's unit, from 0 to",
        m.top ? significant(*m.top) + " (--power-map-top)" : "this screen's highest cell",
    };
    if (m.top && highest > *m.top) scale.push_back("  (cells up to " + significant(highest) + " at its top)");
    if (!m.outlined.empty()) {
        scale.push_back("");
        scale.push_back(std::string("outlined: the costliest ") + (m.views ? "views, each" : "regions"));
        if (m.views) scale.push_back("  by what it shows on top");
        for (size_t i = 0; i < m.outlined.size(); ++i) {
            const MapRegion& r = m.outlined[i];
            std::string name = printable(r.name);
            if (name.size() > 24) name = name.substr(0, 21) + "...";
            scale.push_back(std::to_string(i + 1) + "  " + name + "  " + percent(r.percent, 1));
            // Outlines are in cell units, not pixels. The sums are widened to 64 bits so that x +
            // width cannot wrap, and the far edges are held to the map's last column and row.
            map.outlines.push_back({std::to_string(i + 1), double(r.x) / cell, double(r.y) / cell,
                                    std::min<double>(double(uint64_t(r.x) + r.width) / cell, map.columns),
                                    std::min<double>(double(uint64_t(r.y) + r.height) / cell, map.rows)});
        }
    }
    std::string calibration = calibrationLine(m.source);
    // Keeps the calibration line up to its first comma or semicolon. When neither occurs, find
    // gives npos and the whole line stays.
    calibration = calibration.substr(0, std::min(calibration.find(','), calibration.find(';')));
    if (m.panel) {
        map.caption = {"the panel model: " + significant(m.panel->power) + ", black " + significant(m.panel->black) + " and",
                       "  " + significant(m.shares.total) + " over the screen, as mapped",
                       "the device's sampled estimate: " + significant(m.sampled),
                       "  (its full scan: " + significant(m.fullScan) + ")",
                       "",
                       "each pixel's share: its own power in",
                       "the panel model, with the frame's",
                       "supply sag shared out over them",
                       "",
                       "panel: " + basename(m.panel->file),
                       calibration.substr(0, std::min(calibration.find(','), calibration.find(';')))};
        // This replaces the calibration entry, which is the last one only until the legend is
        // appended, so it has to come before the insert.
        if (m.source.kind == "defaults") map.caption.back() = "device: its built-in defaults";
        map.caption.insert(map.caption.end(), scale.begin(), scale.end());
        return map;
    }
    map.caption = {"full scan " + significant(m.fullScan) + ": self " + significant(m.self) + " and",
                   "  " + significant(m.shares.total) + " over the screen, as mapped",
                   "the device's sampled estimate: " + significant(m.sampled),
                   "",
                   "each pixel's share of the device's",
                   "colour term: its channels against",
                   "the model's gradient at the screen's",
                   "averages; the shares add up, but",
                   "darkening a part saves what",
                   "--regions computes (--panel maps",
                   "the panel's own)",
                   "",
                   calibration};
    if (m.source.kind == "defaults") map.caption.push_back("  (figures depend on the panel)");
    map.caption.insert(map.caption.end(), scale.begin(), scale.end());
    return map;
}

}  // namespace pixpower
