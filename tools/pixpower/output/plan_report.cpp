/*
 * Prints the ranked sample counts for a screen size, as an aligned table or as records.
 * writePlanReport hands writeInFormat two callbacks over the same PlanReport: writeTable prints
 * the text, and planRecords turns each Candidate into a Record. Nothing here ranks or sorts, so
 * rows come out in the order of `shown`. The candidates are borrowed by pointer and must be
 * non-null and stay alive until the call returns.
 */
#include "tools/pixpower/output/plan_report.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "tools/pixpower/base/text_format.h"

namespace pixpower {
namespace {

void writeTable(std::ostream& out, uint32_t width, uint32_t height, int32_t near, bool rangeGiven,
                const std::vector<const Candidate*>& shown, size_t images) {
    // `images` picks the ranking sentence and the extra headings, while a row's extra cells depend
    // on its own `measured`. The caller has to fill both together, or headings and cells no longer
    // line up.
    if (images > 0) {
        out << "sample counts for " << width << "x" << height << ", ranked by the 95th percentile of the "
            << "error against the full-image model over " << images << " image" << (images == 1 ? "" : "s")
            << ", then by spacing and discrepancy";
    } else {
        out << "sample counts for " << width << "x" << height << ", ranked by spacing (mean distance to the "
            << "nearest sample over the ideal sqrt(pixels / n), to hundredths, the larger first: 1 is an even "
            << "square grid, a staggered one more, a bunched one far less), then by discrepancy (the largest "
            << "gap between a band of rows or columns' share of the samples and its share of the screen, the "
            << "smaller first; 0 is even)";
    }
    out << "\n";
    char line[256];
    // The headings and the rows are formatted by separate calls, so the column widths here must
    // stay equal to those in the row format below.
    snprintf(line, sizeof(line), "%6s %8s %8s %6s %8s %12s %9s", "rank", "samples", "columns", "rows",
             "spacing", "discrepancy", "fallback");
    out << line;
    if (images > 0) {
        // The "above self:" heading stands over a column with a figure of its own: the median
        // error above self, followed by its p95 and max.
        snprintf(line, sizeof(line), " %8s %8s %8s %12s %8s %8s", "median", "p95", "max",
                 "above self:", "p95", "max");
        out << line;
    }
    out << "\n";
    for (const Candidate* c : shown) {
        // The star joins the rank before padding, so "3*" still fills the six-character column and
        // the later columns stay aligned.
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

// One candidate count's fields; the measured ones only where images were measured.
Record candidateRecord(const Candidate& c, int32_t near) {
    Record record = {
        {"rank", c.rank},
        {"samples", c.samples},
        {"near", c.samples == near},
        {"columns", c.coverage.columns},
        {"rows", c.coverage.rows},
        {"spacing", c.coverage.spacing},
        {"discrepancy", c.discrepancy},
        {"fallback", c.coverage.fallback},
        {"first", c.coverage.pattern.first},
        {"step", c.coverage.pattern.step},
    };
    // Adds one field taken from the measured summary. `value` is called only where a summary
    // exists; otherwise the field is null, and jsonOmitsNull lets json leave it out while the
    // record keeps the same list of fields for every candidate.
    auto measured = [&](const char* name, auto value) {
        Field f(name, c.measured ? nlohmann::ordered_json(value(*c.measured)) : nlohmann::ordered_json(nullptr));
        f.jsonOmitsNull = true;
        record.push_back(f);
    };
    measured("median_error_percent", [](const CountSummary& m) { return m.whole.median; });
    measured("p95_error_percent", [](const CountSummary& m) { return m.whole.p95; });
    measured("max_error_percent", [](const CountSummary& m) { return m.whole.max; });
    measured("median_error_above_self_percent", [](const CountSummary& m) { return m.aboveSelf.median; });
    measured("p95_error_above_self_percent", [](const CountSummary& m) { return m.aboveSelf.p95; });
    measured("max_error_above_self_percent", [](const CountSummary& m) { return m.aboveSelf.max; });
    measured("worst_image", [](const CountSummary& m) { return m.worstFile; });
    return record;
}

Records planRecords(const std::vector<const Candidate*>& shown, int32_t near) {
    Records r;
    for (const Candidate* c : shown) r.records.push_back(candidateRecord(*c, near));
    return r;
}

}  // namespace

void writePlanReport(std::ostream& out, Format format, const PlanReport& r) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeTable(o, r.width, r.height, r.near, r.rangeGiven, r.shown, r.images); },
                   [&] { return planRecords(r.shown, r.near); }, nullptr});
}

}  // namespace pixpower
