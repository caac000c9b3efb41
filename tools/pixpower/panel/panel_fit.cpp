#include "tools/pixpower/panel/panel_fit.h"
#include "tools/pixpower/panel/panel_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/least_squares.h"
#include "tools/pixpower/panel/panel_curve_fit.h"
#include "tools/pixpower/panel/panel_fit_warnings.h"
#include "tools/pixpower/panel/panel_frame_term.h"
#include "tools/pixpower/panel/panel_readings.h"
#include "tools/pixpower/panel/search_minimum.h"

namespace pixpower {
namespace {

constexpr int kTerms = 7;  // three products, three geometric means, all three channels

using Terms = std::array<double, kTerms>;

// What a level takes from the others: a channel's shape, the channels-together terms, the
// frame-wide drop where it has no patterns.
struct Borrowed {
    std::array<int, 3> shapeLevel{{-1, -1, -1}};
    std::array<std::array<double, 256>, 3> shape{};
    std::array<const PanelLevel*, 3> shapeSource{};
    std::optional<Terms> together;
    // The drop is fitted at the levels that measure the rest of the model too: elsewhere a
    // few patterns cannot tell it from the noise of the readings, and it is interpolated.
    bool ownDrop = false;
    double drop = 0;
    // A brightness limit, as the power per pixel it starts at (0: none) and the share of the
    // load past it that still draws: a limit on the panel's current starts at the same power
    // whatever the level, so at a level whose white stays below it there is none.
    double limitPower = 0, limitBeyond = 1;
};

// The terms of the channels lit together for a pixel, from its normalized channels.
Terms termsOf(const std::array<std::array<double, 256>, 3>& f, const Rgb& colour) {
    double n[3], top[3];
    for (int c = 0; c < 3; ++c) {
        top[c] = std::max(0.0, f[c][255]);
        n[c] = top[c] > 0 ? std::max(0.0, f[c][colour.c[c]] / top[c]) : 0;
    }
    Terms t;
    for (int p = 0; p < 3; ++p) {
        const int i = kChannelPairs[p][0], j = kChannelPairs[p][1];
        const double scale = std::sqrt(top[i] * top[j]);
        t[p] = scale * n[i] * n[j];
        t[3 + p] = scale * std::sqrt(n[i] * n[j]);
    }
    t[6] = std::cbrt(top[0] * top[1] * top[2]) * std::cbrt(n[0] * n[1] * n[2]);
    return t;
}

void setTerms(PanelLevel& l, const Terms& k) {
    for (int p = 0; p < 3; ++p) l.product[p] = k[p], l.geometric[p] = k[3 + p];
    l.allThree = k[6];
}
Terms termsOfLevel(const PanelLevel& l) {
    return Terms{{l.product[0], l.product[1], l.product[2], l.geometric[0], l.geometric[1], l.geometric[2], l.allThree}};
}

using Forms = std::array<CurveForm, 3>;
constexpr Forms kThrough = {{CurveForm::Through, CurveForm::Through, CurveForm::Through}};

// A level's model at a given frame-wide term, from its uniform readings but `without`: each
// channel's points, and its curve in the form asked for (`choose`: the form that predicts
// the points best, written back into `forms`).
PanelLevel levelAt(const LevelData& d, const Borrowed& b, const FrameTerm& frame, const PanelReading* without, Forms* forms,
                   bool choose = false) {
    PanelLevel l;
    l.level = d.level;
    l.black = d.black->power;
    const bool dropUsable = d.white != nullptr && d.white != without && d.white->power - l.black > 0;
    l.frame = dropUsable ? frame : FrameTerm{};
    const Inverse inverse{l.black, l.frame, dropUsable ? whitePixel(l.frame, d.white->power - l.black) : 0};
    std::array<std::array<double, 256>, 3> f;
    for (int c = 0; c < 3; ++c) {
        std::map<int, std::vector<const PanelReading*>> byValue;
        for (const PanelReading* r : d.single[c]) {
            if (r != without) byValue[rgbOf(*r).c[c]].push_back(r);
        }
        std::vector<Point> points;
        for (const auto& v : byValue) {
            double sum = 0, weight = 0;
            for (const PanelReading* r : v.second) sum += inverse(r->power), weight += 1 / (r->power * r->power);
            points.push_back(Point{v.first, sum / v.second.size(), weight});
        }
        const ChannelShape shape{b.shapeLevel[c], b.shapeLevel[c] >= 0 ? &b.shape[c] : nullptr};
        if (choose) (*forms)[c] = bestForm(points, shape);
        l.curves[c] = channelCurve(points, (*forms)[c], shape);
        f[c] = curveTable(l.curves[c], l.curves[c].shapeLevel >= 0 ? &b.shape[c] : nullptr);
    }
    // The channels lit together: what their readings draw beyond the channels' sum, fitted
    // relative to each reading, or the terms borrowed from the levels that measure them.
    std::vector<std::pair<Terms, double>> rows;  // terms, residual, both over the reading
    for (const PanelReading* r : d.together) {
        if (r == without) continue;
        const Rgb colour = rgbOf(*r);
        const double residual = inverse(r->power) - (f[0][colour.c[0]] + f[1][colour.c[1]] + f[2][colour.c[2]]);
        Terms t = termsOf(f, colour);
        for (double& v : t) v /= r->power;
        rows.emplace_back(t, residual / r->power);
    }
    if (b.together) {
        setTerms(l, *b.together);
    } else if (!rows.empty()) {
        std::array<Terms, kTerms> a{};
        Terms rhs{};
        for (const auto& row : rows) {
            for (int i = 0; i < kTerms; ++i) {
                rhs[i] += row.first[i] * row.second;
                for (int j = 0; j < kTerms; ++j) a[i][j] += row.first[i] * row.first[j];
            }
        }
        setTerms(l, solveRidged(a, rhs));
    }
    return l;
}

// A model of the one level (with the levels it takes shapes from), to evaluate it.
PanelModel modelOf(const PanelLevel& level, const Borrowed& b) {
    std::map<int, PanelLevel> levels{{level.level, level}};
    for (int c = 0; c < 3; ++c) {
        if (level.curves[c].shapeLevel >= 0) levels.emplace(b.shapeSource[c]->level, *b.shapeSource[c]);
    }
    std::vector<PanelLevel> list;
    for (auto& l : levels) list.push_back(l.second);
    return PanelModel(std::move(list));
}

double relativeSquares(const PanelModel& model, const std::vector<const PanelReading*>& readings, const PanelReading* without) {
    double sum = 0;
    for (const PanelReading* r : readings) {
        if (r == without) continue;
        const double e = (model.power(*r->colours, r->level) - r->power) / r->power;
        sum += e * e;
    }
    return sum;
}

// Whether a level's frame-wide term may have a brightness limit: chosen where the patterns
// call for one (the level's fit), fitted again where that fit has one (held out), or none.
enum class LimitSearch { Choose, Fit, None };

// The level's model: the frame-wide term that best predicts its patterns (but `without`),
// or the borrowed one where it has none or is not to fit its own; the curves' forms as
// given, or (`choose`) found at that term.
PanelLevel solveLevel(const LevelData& d, const Borrowed& b, const PanelReading* without, bool* ownDrop, Forms* forms,
                      bool choose, LimitSearch limit) {
    size_t patterns = 0;
    for (const PanelReading* r : d.patterns) patterns += r != without;
    const bool white = d.white != nullptr && d.white != without;
    *ownDrop = b.ownDrop && patterns > 0 && white;
    if (!*ownDrop) {
        FrameTerm frame{b.drop, 0, 1};
        if (white) frame = limitAt(frame, b.limitPower, b.limitBeyond, d.white->power - d.black->power);
        return levelAt(d, b, frame, without, forms, choose);
    }
    Forms searched = choose ? kThrough : *forms;
    auto cost = [&](double drop) {
        return relativeSquares(modelOf(levelAt(d, b, FrameTerm{drop, 0, 1}, without, &searched), b), d.patterns, without);
    };
    const FrameTerm alone{searchMinimum(cost, kDropLow, kDropHigh, kDropLow), 0, 1};
    if (limit != LimitSearch::None) {
        // The patterns' loads under the drop alone: the bands' share of white's pixel power,
        // the grey's through its curves.
        const PanelModel model = modelOf(levelAt(d, b, alone, without, &searched), b);
        const std::vector<int> levels = model.measuredLevels();
        const size_t index = size_t(std::find(levels.begin(), levels.end(), d.level) - levels.begin());
        const double whitePower = model.pixelPower(index, 255, 255, 255);
        std::vector<PatternReading> readings;
        for (const PanelReading* r : d.patterns) {
            if (r != without) readings.push_back({model.meanPixelPower(index, *r->colours) / whitePower, r->power});
        }
        if (whitePower > 0) {
            if (const auto f = fitLimit(readings, d.black->power, d.white->power, limit == LimitSearch::Choose)) {
                return levelAt(d, b, *f, without, forms, choose);
            }
        }
    }
    return levelAt(d, b, alone, without, forms, choose);
}

// A value at `level` from the levels that have one: linear between the two around it, the
// nearest's beyond them.
template <typename T, typename Blend>
std::optional<T> interpolate(const std::map<int, T>& known, int level, Blend blend) {
    if (known.empty()) return std::nullopt;
    auto upper = known.lower_bound(level);
    if (upper == known.end()) return std::prev(upper)->second;
    if (upper->first == level || upper == known.begin()) return upper->second;
    auto lower = std::prev(upper);
    return blend(lower->second, upper->second, double(level - lower->first) / (upper->first - lower->first));
}

Terms blendTerms(const Terms& a, const Terms& b, double t) {
    Terms k;
    for (int i = 0; i < kTerms; ++i) k[i] = a[i] + (b[i] - a[i]) * t;
    return k;
}
double blendValue(double a, double b, double t) { return a + (b - a) * t; }

// offset + scale × (level / 255)^exponent through the levels' black powers (relative least
// squares, the exponent by a search); none from fewer than three levels.
BlackCurve blackCurveThrough(const std::vector<PanelLevel>& levels) {
    BlackCurve best;
    if (levels.size() < 3) return best;
    double bestCost = INFINITY;
    for (int i = 10; i <= 400; ++i) {
        const double exponent = i / 100.0;
        std::vector<std::pair<double, double>> rows;
        for (const PanelLevel& l : levels) {
            if (!(l.black > 0)) return BlackCurve{};
            rows.emplace_back(std::pow(l.level / 255.0, exponent), l.black);
        }
        const auto line = relativeLine(rows, 0);
        if (!line) continue;
        const BlackCurve c{line->first, line->second, exponent};
        double cost = 0;
        for (const PanelLevel& l : levels) {
            const double e = (blackCurveAt(c, l.level) - l.black) / l.black;
            cost += e * e;
        }
        if (cost < bestCost) best = c, bestCost = cost;
    }
    return best;
}


// The model from `readings`, and with `heldOut` every reading predicted without it and the
// warnings; without, the model alone.
PanelFit fitWith(const std::vector<PanelReading>& readings, bool heldOut) {
    PanelFit fit;
    const std::map<int, LevelData> data = readingsByLevel(readings);
    std::vector<const LevelData*> usable;
    for (auto& entry : data) {
        const LevelData& d = entry.second;
        if (d.black == nullptr) {
            fit.warnings.push_back(levelWord(d.level) + " has no reading of black, which every level's model starts "
                                   "from: its readings are left out");
            continue;
        }
        usable.push_back(&d);
    }
    if (usable.empty()) throw Failure("", "no level has a reading of black, which the panel model starts from");

    // First the levels that measure every channel's shape and the channels together, then
    // the rest, which take from them what they lack.
    std::map<int, PanelLevel> fitted;
    std::map<int, Borrowed> borrowedBy;
    std::map<int, double> drops;
    std::map<int, std::pair<double, double>> limits;  // at the levels with one: the power it starts at, the share past it
    std::map<int, Terms> together;
    std::map<int, PanelLevelFit> report;
    std::map<int, Forms> formsOf;
    auto fitOne = [&](const LevelData& d, const Borrowed& b) {
        bool ownDrop = false;
        Forms forms = kThrough;
        const PanelLevel l = solveLevel(d, b, nullptr, &ownDrop, &forms, true, LimitSearch::Choose);
        fitted[d.level] = l;
        borrowedBy[d.level] = b;
        formsOf[d.level] = forms;
        PanelLevelFit& r = report[d.level];
        r.level = d.level;
        r.ownDrop = ownDrop;
        r.ownTogether = !b.together;
        r.shapeFrom = b.shapeLevel[0] >= 0 ? b.shapeLevel[0] : b.shapeLevel[1] >= 0 ? b.shapeLevel[1] : b.shapeLevel[2];
        if (ownDrop) {
            drops[d.level] = l.frame.drop;
            if (l.frame.knee > 0) {
                limits[d.level] = {l.frame.knee * whitePixel(l.frame, d.white->power - d.black->power), l.frame.beyond};
            }
        }
        if (!b.together) together[d.level] = termsOfLevel(l);
    };
    // A level without a limit of its own takes one from the levels around that have one: a
    // level either side without one is one whose white stays below it.
    auto borrowLimit = [&](int level, Borrowed* b) {
        auto blendPair = [](const std::pair<double, double>& x, const std::pair<double, double>& y, double t) {
            return std::make_pair(blendValue(x.first, y.first, t), blendValue(x.second, y.second, t));
        };
        if (const auto limit = interpolate(limits, level, blendPair)) b->limitPower = limit->first, b->limitBeyond = limit->second;
    };
    for (int pass = 0; pass < 2; ++pass) {  // with patterns, then without (taking their drop)
        for (const LevelData* d : usable) {
            if (!richLevel(*d) || (pass == 0) != !d->patterns.empty()) continue;
            Borrowed b;
            b.ownDrop = true;
            b.drop = interpolate(drops, d->level, blendValue).value_or(0);
            borrowLimit(d->level, &b);
            fitOne(*d, b);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (const LevelData* d : usable) {
            if (richLevel(*d) || (pass == 0) != !d->patterns.empty()) continue;
            Borrowed b;
            b.drop = interpolate(drops, d->level, blendValue).value_or(0);
            borrowLimit(d->level, &b);
            b.together = interpolate(together, d->level, blendTerms);
            for (int c = 0; c < 3; ++c) {
                if (d->shapePoints(c) >= kOwnShape) continue;
                // The nearest level with a shape of its own for this channel.
                const PanelLevel* source = nullptr;
                for (const auto& f : fitted) {
                    if (f.second.curves[c].shapeLevel >= 0 || f.second.curves[c].form == CurveForm::Lines) continue;
                    if (source == nullptr || std::abs(f.first - d->level) < std::abs(source->level - d->level)) source = &f.second;
                }
                if (source == nullptr) continue;
                const std::array<double, 256> table = curveTable(source->curves[c], nullptr);
                if (!(table[255] > 0)) continue;
                for (int v = 0; v < 256; ++v) b.shape[c][v] = std::max(0.0, table[v] / table[255]);
                b.shapeLevel[c] = source->level;
                b.shapeSource[c] = source;
            }
            fitOne(*d, b);
        }
    }
    // Shapes point at levels fitted before: keep their fitted curves where borrowed.
    std::vector<PanelLevel> levels;
    for (auto& f : fitted) levels.push_back(f.second);
    fit.model = PanelModel(levels, blackCurveThrough(levels));
    if (!heldOut) return fit;

    // Every reading fitted, and predicted without it.
    std::vector<double> templateAll, contentAll;
    for (const LevelData* d : usable) {
        const Borrowed& b = borrowedBy.at(d->level);
        PanelLevelFit& r = report.at(d->level);
        std::vector<double> templateErrors, contentErrors;
        auto add = [&](const PanelReading* reading, double heldOut) {
            fit.rows.push_back(PanelRow{reading, fit.model.power(*reading->colours, reading->level), heldOut});
        };
        for (const PanelReading* c : d->content) {
            const double predicted = fit.model.power(*c->colours, c->level);
            add(c, predicted);
            contentErrors.push_back(percentOf(predicted - c->power, c->power));
        }
        std::vector<const PanelReading*> templ;
        for (const auto& s : d->single) templ.insert(templ.end(), s.begin(), s.end());
        templ.insert(templ.end(), d->together.begin(), d->together.end());
        templ.insert(templ.end(), d->patterns.begin(), d->patterns.end());
        add(d->black, NAN);
        for (const PanelReading* t : templ) {
            // Black, white and each channel at 255 anchor the level: without one, its curves
            // would be extrapolated where they never are.
            const Rgb colour = rgbOf(*t);
            const bool anchor = t->colours->uniform() && litChannels(colour) == 1 &&
                                std::max(colour.c[0], std::max(colour.c[1], colour.c[2])) == 255;
            if (t == d->white || anchor) {
                add(t, NAN);
                continue;
            }
            bool ownDrop = false;
            Forms forms = formsOf.at(d->level);
            const PanelLevel& whole = fitted.at(d->level);
            const PanelLevel without = solveLevel(*d, b, t, &ownDrop, &forms, false,
                                                  r.ownDrop && whole.frame.knee > 0 ? LimitSearch::Fit : LimitSearch::None);
            const double predicted = modelOf(without, b).power(*t->colours, t->level);
            add(t, predicted);
            templateErrors.push_back(percentOf(predicted - t->power, t->power));
        }
        r.uniform = 1 + templ.size() - d->patterns.size();
        r.patterns = d->patterns.size();
        r.content = d->content.size();
        r.templateHeldOut = summarizeErrors(templateErrors);
        r.contentHeldOut = summarizeErrors(contentErrors);
        templateAll.insert(templateAll.end(), templateErrors.begin(), templateErrors.end());
        contentAll.insert(contentAll.end(), contentErrors.begin(), contentErrors.end());
        fit.levels.push_back(r);
    }
    fit.templateHeldOut = summarizeErrors(templateAll);
    fit.contentHeldOut = summarizeErrors(contentAll);

    std::map<int, FrameTerm> limited;
    for (const auto& entry : limits) limited[entry.first] = fitted.at(entry.first).frame;
    warnOfGaps(usable, report, drops, limited, &fit);
    return fit;
}

}  // namespace

PanelFit fitPanel(const std::vector<PanelReading>& readings) {
    PanelFit fit = fitWith(readings, true);
    // Each measured level between two others left out in turn and its readings predicted by
    // the model of the rest, as the model serves the levels nobody measured.
    std::vector<int> measured = fit.model.measuredLevels();
    std::vector<double> all;
    for (size_t i = 1; i + 1 < measured.size(); ++i) {
        std::vector<PanelReading> rest;
        for (const PanelReading& r : readings) {
            if (r.level != measured[i]) rest.push_back(r);
        }
        const PanelModel without = fitWith(rest, false).model;
        // On your screens where the level has them (what users see, which the template's
        // uniform screens would outnumber), else on the template's.
        std::vector<double> content, templ;
        for (const PanelReading& r : readings) {
            if (r.level != measured[i]) continue;
            (r.content ? content : templ).push_back(percentOf(without.power(*r.colours, r.level) - r.power, r.power));
        }
        const std::vector<double>& errors = content.empty() ? templ : content;
        all.insert(all.end(), errors.begin(), errors.end());
        fit.betweenByLevel.push_back(PanelLevelOut{measured[i], summarizeErrors(errors)});
    }
    if (!all.empty()) fit.betweenLevels = summarizeErrors(all);
    return fit;
}

}  // namespace pixpower
