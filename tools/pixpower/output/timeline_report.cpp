#include "tools/pixpower/output/timeline_report.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "tools/pixpower/output/report_fields.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/sampling/pattern_coverage.h"

namespace pixpower {
namespace {

PatternCoverage coverageOf(const Timeline& t, const TimelineContext& c) {
    return describePattern(t.width, t.height, c.params.sampling, false);
}

std::string contextLine(const TimelineContext& c) {
    std::string line = parametersLine(c.params) + ", " + c.levels;
    if (c.every > 1) {
        line += "; every " + ordinal(c.every) + " frame estimated, each estimate held until the next";
    }
    return line + "\n";
}

std::string basename(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void writeTable(std::ostream& out, const TimelineContext& c, const std::vector<Timeline>& timelines) {
    if (timelines.empty()) return;
    out << contextLine(c);
    out << "power in the calibration's unit (mW with a calibration in mW); energy in that unit × s (mJ)\n";
    char line[256];
    for (const Timeline& t : timelines) {
        out << "\n" << t.file << ": " << t.width << "x" << t.height << " " << t.codec << ", "
            << rounded(t.duration, 2) << " s, " << t.framesDecoded << " frames decoded, "
            << t.frames.size() << " estimated\n";
        if (!t.complete) {
            out << "incomplete: stopped at " << rounded(t.duration, 2) << " s";
            if (t.declaredDuration > 0) out << " of " << rounded(t.declaredDuration, 2) << " s";
            out << " (" << t.stopReason << "); the figures cover only what was decoded\n";
        }
        out << fewColumnsNote(coverageOf(t, c), t.width, t.height);
        const char* energyLabel = t.complete ? "energy" : "energy (partial)";
        snprintf(line, sizeof(line), "%-18s %12s %12s %11s\n", "", "sampled", "full image", "difference");
        out << line;
        snprintf(line, sizeof(line), "%-18s %12s %12s\n", "mean power", significant(t.meanSampled).c_str(),
                 significant(t.meanFullScan).c_str());
        out << line;
        snprintf(line, sizeof(line), "%-18s %12s %12s %11s\n", energyLabel, significant(t.energySampled).c_str(),
                 significant(t.energyFullScan).c_str(), signedPercent(t.differencePercent).c_str());
        out << line;
        out << "per second:\n";
        snprintf(line, sizeof(line), "%-18s %12s %12s\n", "  from - to (s)", "sampled", "full image");
        out << line;
        for (const TimelineSecond& s : t.seconds) {
            const std::string span = "  " + rounded(s.from, 1) + " - " + rounded(s.to, 1);
            snprintf(line, sizeof(line), "%-18s %12s %12s\n", span.c_str(), significant(s.sampled).c_str(),
                     significant(s.fullScan).c_str());
            out << line;
        }
    }
}

void writeCsv(std::ostream& out, const TimelineContext& c, const std::vector<Timeline>& timelines) {
    out << "file,frame,seconds,held_seconds,level,sampled,full_scan\n";
    for (const Timeline& t : timelines) {
        for (const TimelineFrame& f : t.frames) {
            out << csvField(t.file) << ',' << f.index << ',' << exactDouble(f.seconds) << ','
                << exactDouble(f.held) << ',' << f.level << ',' << exactDouble(f.sampled) << ','
                << exactDouble(f.fullScan) << "\n";
        }
    }
    out << "\nfile,width,height,codec,duration_seconds,complete,frames_decoded,frames_estimated,"
           "every,mean_sampled,mean_full_scan,energy_sampled,energy_full_scan,difference_percent,"
        << kParametersCsvHeader << ',' << kPatternCsvHeader << "\n";
    for (const Timeline& t : timelines) {
        out << csvField(t.file) << ',' << t.width << ',' << t.height << ',' << t.codec << ','
            << exactDouble(t.duration) << ',' << (t.complete ? "true" : "false") << ','
            << t.framesDecoded << ',' << t.frames.size() << ',' << c.every << ','
            << exactDouble(t.meanSampled) << ',' << exactDouble(t.meanFullScan) << ','
            << exactDouble(t.energySampled) << ',' << exactDouble(t.energyFullScan) << ','
            << exactDouble(t.differencePercent) << ',' << parametersCsv(c.params) << ','
            << patternCsv(coverageOf(t, c)) << "\n";
    }
}

void writeJson(std::ostream& out, const TimelineContext& c, const std::vector<Timeline>& timelines) {
    nlohmann::ordered_json parameters = parametersJson(c.params);
    parameters["levels"] = c.levels;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Timeline& t : timelines) {
        nlohmann::ordered_json frames = nlohmann::ordered_json::array();
        for (const TimelineFrame& f : t.frames) {
            frames.push_back({{"frame", f.index}, {"seconds", f.seconds}, {"held_seconds", f.held},
                              {"level", f.level}, {"sampled", f.sampled}, {"full_scan", f.fullScan}});
        }
        nlohmann::ordered_json summary = {
            {"duration_seconds", t.duration},
            {"complete", t.complete},
            {"frames_decoded", t.framesDecoded},
            {"frames_estimated", t.frames.size()},
            {"every", c.every},
            {"mean_sampled", t.meanSampled},
            {"mean_full_scan", t.meanFullScan},
            {"energy_sampled", t.energySampled},
            {"energy_full_scan", t.energyFullScan},
            {"difference_percent", t.differencePercent},
        };
        if (!t.complete) summary["stopped_because"] = t.stopReason;
        if (t.declaredDuration > 0) summary["declared_duration_seconds"] = t.declaredDuration;
        list.push_back({
            {"file", t.file},
            {"width", t.width},
            {"height", t.height},
            {"codec", t.codec},
            {"parameters", parameters},
            {"pattern", patternJson(coverageOf(t, c))},
            {"summary", summary},
            {"frames", frames},
        });
    }
    out << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace

void writeTimelineReport(std::ostream& out, Format format, const TimelineContext& context,
                         const std::vector<Timeline>& timelines) {
    switch (format) {
        case Format::Table: writeTable(out, context, timelines); break;
        case Format::Csv: writeCsv(out, context, timelines); break;
        case Format::Json: writeJson(out, context, timelines); break;
    }
}

PlotSpec timelinePlot(const std::vector<Timeline>& timelines) {
    PlotSpec chart;
    chart.title = timelines.size() == 1 ? "Display power over " + basename(timelines[0].file)
                                       : "Display power over " + std::to_string(timelines.size()) + " recordings";
    chart.xLabel = "time (s)";
    chart.yLabel = "power (calibration unit, e.g. mW)";
    for (const Timeline& t : timelines) {
        const std::string name = timelines.size() == 1 ? "" : basename(t.file) + ": ";
        PlotSeries sampled{name + "sampled, as the device estimates", {}, {}};
        PlotSeries full{name + "full image", {}, {}};
        // Each estimate holds until the next: a staircase.
        for (const TimelineFrame& f : t.frames) {
            for (double x : {f.seconds, f.seconds + f.held}) {
                sampled.x.push_back(x), sampled.y.push_back(f.sampled);
                full.x.push_back(x), full.y.push_back(f.fullScan);
            }
        }
        chart.series.push_back(full);
        chart.series.push_back(sampled);
    }
    return chart;
}

}  // namespace pixpower
