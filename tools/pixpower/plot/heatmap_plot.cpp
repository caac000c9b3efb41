// The heat map over a faded copy of a picture (the power map).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/plot/plot.h"
#include "tools/pixpower/plot/plot_canvas.h"

namespace pixpower {
namespace {

// The heat's colour at level h of kHeatLevels: pale yellow to deep red.
constexpr int kHeatLevels = 16;
void heatColour(int h, PLINT rgb[3]) {
    const double t = double(h) / (kHeatLevels - 1);
    rgb[0] = static_cast<PLINT>(255 - 75 * t);
    rgb[1] = static_cast<PLINT>(235 - 235 * t);
    rgb[2] = static_cast<PLINT>(120 - 120 * t);
}

// An axis value written out with four significant digits, as the tables write powers.
void plainNumber(PLINT, PLFLT value, char* label, PLINT length, PLPointer) {
    snprintf(label, static_cast<size_t>(length), "%.4g", std::fabs(value) < 1e-12 ? 0.0 : value);
}

void drawHeatmap(FILE* file, const HeatmapSpec& map) {
    PlotStream stream;
    // Tall, so that a phone's screen is drawn nearly the canvas's height, the bar and the
    // caption beside it.
    startPicture(file, "1600x1200");
    // Colour map 1: a cell's value is heat × 16 + brightness / 16, each entry the heat laid
    // over the faded brightness (none at heat 0, more as it rises).
    PLINT r[256], g[256], b[256];
    for (int h = 0; h < kHeatLevels; ++h) {
        PLINT heat[3];
        heatColour(h, heat);
        const double alpha = h == 0 ? 0 : 0.35 + 0.65 * h / (kHeatLevels - 1);
        for (int v = 0; v < 16; ++v) {
            const double grey = 150 + v * 6.5;  // faded: the picture in light greys
            const int i = h * 16 + v;
            r[i] = static_cast<PLINT>(grey * (1 - alpha) + heat[0] * alpha);
            g[i] = static_cast<PLINT>(grey * (1 - alpha) + heat[1] * alpha);
            b[i] = static_cast<PLINT>(grey * (1 - alpha) + heat[2] * alpha);
        }
    }
    plscmap1n(256);
    plscmap1(r, g, b, 256);
    std::vector<std::vector<PLFLT>> cells(map.columns, std::vector<PLFLT>(map.rows));
    std::vector<const PLFLT*> columns(map.columns);
    for (uint32_t x = 0; x < map.columns; ++x) {
        for (uint32_t y = 0; y < map.rows; ++y) {
            const size_t i = size_t(y) * map.columns + x;
            const double share = map.top > 0 ? std::clamp(map.value[i] / map.top, 0.0, 1.0) : 0;
            const int heat = static_cast<int>(std::lround(share * (kHeatLevels - 1)));
            cells[x][map.rows - 1 - y] = heat * 16 + map.brightness[i] / 16;
        }
        columns[x] = cells[x].data();
    }
    plschr(0, 1.15);
    plcol0(1);
    plvpor(0.0, 1.0, 0.0, 1.0);
    plmtex("t", -1.8, 0.5, 0.5, map.title.c_str());
    // The picture at its own proportions, on the left.
    plvpas(0.02, 0.38, 0.03, 0.93, double(map.rows) / double(map.columns));
    plwind(0, map.columns, 0, map.rows);
    // The colours over the whole range 0 to 255 of the cells' indices, whatever values the
    // cells take: plimage would stretch them from the lowest cell to the highest, drawing the
    // lowest-power part as if it drew nothing, unlike the bar.
    plimagefr(columns.data(), static_cast<PLINT>(map.columns), static_cast<PLINT>(map.rows), 0, map.columns, 0, map.rows,
              0, 255, 0, 255, nullptr, nullptr);
    // Outlines in black over a white edge, so that they show on any colour; the label inside
    // the top-left corner.
    for (const HeatmapSpec::Outline& o : map.outlines) {
        const double top = map.rows - o.y0, bottom = map.rows - o.y1;
        PLFLT xs[5] = {o.x0, o.x1, o.x1, o.x0, o.x0}, ys[5] = {top, top, bottom, bottom, top};
        plscol0(14, 255, 255, 255);
        plcol0(14);
        plwidth(4.5);
        plline(5, xs, ys);
        plcol0(1);
        plwidth(2.0);
        plline(5, xs, ys);
        plwidth(1.0);
        plschr(0, 1.0);
        plptex(o.x0 + map.columns * 0.012, top - map.rows * 0.018, 1, 0, 0, o.label.c_str());
        plschr(0, 1.15);
    }
    plbox("bc", 0, 0, "bc", 0, 0);
    // The colour bar, with its values written out (no exponent apart from them).
    plvpor(0.39, 0.41, 0.2, 0.84);
    plwind(0, 1, 0, map.top > 0 ? map.top : 1);
    for (int h = 0; h < kHeatLevels; ++h) {
        PLINT heat[3];
        heatColour(h, heat);
        plscol0(14, heat[0], heat[1], heat[2]);
        plcol0(14);
        const double step = (map.top > 0 ? map.top : 1) / kHeatLevels;
        PLFLT xs[4] = {0, 1, 1, 0}, ys[4] = {step * h, step * h, step * (h + 1), step * (h + 1)};
        plfill(4, xs, ys);
    }
    plcol0(1);
    plslabelfunc(plainNumber, nullptr);
    plbox("bc", 0, 0, "bcmstvo", 0, 0);
    plslabelfunc(nullptr, nullptr);
    plmtex("r", 4.3, 0.5, 0.5, map.barLabel.c_str());
    // The caption to the right, a line under another.
    // A long caption (with outlines named) starts higher and its lines closer.
    const bool longCaption = map.caption.size() > 22;
    plvpor(0.55, 0.99, 0.03, longCaption ? 0.93 : 0.84);
    plschr(0, 0.9);
    for (size_t i = 0; i < map.caption.size(); ++i) {
        plmtex("t", (longCaption ? -1.6 : -1.8) * double(i + 1), 0.0, 0.0, map.caption[i].c_str());
    }
}

}  // namespace

void writePlot(const std::string& path, const HeatmapSpec& given) {
    HeatmapSpec map = given;
    map.title = plotText(map.title);
    map.barLabel = plotText(map.barLabel);
    for (std::string& line : map.caption) line = plotText(line);
    for (HeatmapSpec::Outline& o : map.outlines) o.label = plotText(o.label);
    const KnownWorkingFolder folder;
    requireDriver(path);
    if (map.columns == 0 || map.rows == 0) throw Failure(path, "nothing to draw");
    MemoryStream memory;
    drawHeatmap(memory.file(), map);
    writePicture(path, memory);
}

}  // namespace pixpower
