#include "tools/pixpower/output/plan_report.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "tools/pixpower/base/text_format.h"

namespace pixpower {
namespace {

void writeTable(std::ostream& out, uint32_t width, uint32_t height, int32_t near, bool rangeGiven,
                const std::vector<const Candidate*>& shown, size_t images) {
    if (images > 0) {
        out << "sample counts for " << width << "x" << height << ", ranked by the 95th percentile of the "
            << "error against the full-image model over " << images << " image" << (images == 1 ? "" : "s")
            << ", then by spacing and discrepancy";
    } else {
        out << "sample counts for " << width << "x" << height << ", ranked by spacing (mean distance to the "
            << "nearest sample over the ideal sqrt(pixels / n); 1 is even), then by discrepancy (the largest "
            << "gap between a band of rows or columns' share of the samples and its share of the screen; 0 "
            << "is even)";
    }
    out << "\n";
    char line[256];
    snprintf(line, sizeof(line), "%6s %8s %8s %6s %8s %12s %9s", "rank", "samples", "columns", "rows",
             "spacing", "discrepancy", "fallback");
    out << line;
    if (images > 0) {
        snprintf(line, sizeof(line), " %8s %8s %8s %12s %8s %8s", "median", "p95", "max",
                 "above self:", "p95", "max");
        out << line;
    }
    out << "\n";
    for (const Candidate* c : shown) {
        const std::string rankText = c->samples == near ? std::to_string(c->rank) + "*" : std::to_string(c->rank);
        snprintf(line, sizeof(line), "%6s %8d %8u %6u %8s %12s %9s", rankText.c_str(), c->samples,
                 c->coverage.columns, c->coverage.rows, rounded(c->coverage.spacing, 3).c_str(),
                 significant(c->discrepancy, 3).c_str(),
                 c->coverage.fallback ? "yes" : "no");
        out << line;
        if (c->measured) {
            const CountSummary& m = *c->measured;
            snprintf(line, sizeof(line), " %8s %8s %8s %12s %8s %8s", percent(m.whole.median).c_str(),
                     percent(m.whole.p95).c_str(), percent(m.whole.max).c_str(), percent(m.aboveSelf.median).c_str(),
                     percent(m.aboveSelf.p95).c_str(), percent(m.aboveSelf.max).c_str());
            out << line;
        }
        out << "\n";
    }
    out << (rangeGiven ? "* " + std::to_string(near) + ", for comparison (--near)\n"
                       : std::string("* the count asked about (--near)\n"));
}

void writeJson(std::ostream& out, const std::vector<const Candidate*>& shown, int32_t near) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Candidate* c : shown) {
        nlohmann::ordered_json e = {
            {"rank", c->rank},
            {"samples", c->samples},
            {"near", c->samples == near},
            {"columns", c->coverage.columns},
            {"rows", c->coverage.rows},
            {"spacing", c->coverage.spacing},
            {"discrepancy", c->discrepancy},
            {"fallback", c->coverage.fallback},
            {"first", c->coverage.pattern.first},
            {"step", c->coverage.pattern.step},
        };
        if (c->measured) {
            const CountSummary& m = *c->measured;
            e["median_error_percent"] = m.whole.median;
            e["p95_error_percent"] = m.whole.p95;
            e["max_error_percent"] = m.whole.max;
            e["median_error_above_self_percent"] = m.aboveSelf.median;
            e["p95_error_above_self_percent"] = m.aboveSelf.p95;
            e["max_error_above_self_percent"] = m.aboveSelf.max;
            e["worst_image"] = m.worstFile;
        }
        list.push_back(e);
    }
    out << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace

void writePlanReport(std::ostream& out, Format format, const PlanReport& r) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeTable(o, r.width, r.height, r.near, r.rangeGiven, r.shown, r.images); },
                   nullptr, [&](std::ostream& o) { writeJson(o, r.shown, r.near); }});
}

}  // namespace pixpower
