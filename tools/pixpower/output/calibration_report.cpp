#include "tools/pixpower/output/calibration_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/output/report_fields.h"
#include "tools/pixpower/output/whole_file.h"
#include "tools/pixpower/sampling/error_stats.h"

namespace pixpower {
namespace {

double relativePercent(double predicted, double measured) { return percentOf(predicted - measured, measured); }

// Median and maximum of |relative residual| over the readings the device did not use.
ErrorStats residualsElsewhere(const CalibrationReport& r, const std::vector<double>& predicted) {
    std::vector<double> percents;
    for (size_t i = 0; i < r.readings.size(); ++i) {
        if (!r.usedByDevice[i]) percents.push_back(relativePercent(predicted[i], r.readings[i].power));
    }
    return summarizeErrors(percents);
}

nlohmann::ordered_json argumentsJson(const CalibrationArguments& a) {
    return {{"sampling", a.sampling}, {"self", a.self},   {"white", a.white}, {"black", a.black},
            {"red", a.red},           {"green", a.green}, {"blue", a.blue}};
}

nlohmann::ordered_json inForceJson(const zelolun::PixPowerParams& p) {
    return {{"self", p.self}, {"r", p.r}, {"g", p.g}, {"b", p.b}, {"mix", p.mix}};
}

std::string verdictText(const DeviceVerdict& v) {
    return v.kept ? "the device keeps them" : v.reason;
}

}  // namespace

std::vector<double> directPredictions(const CalibrationReport& r) {
    std::vector<double> p;
    for (const CalibrationReading& reading : r.readings) p.push_back(predictReading(r.directVerdict.inForce, reading));
    return p;
}

std::vector<double> fitPredictions(const CalibrationReport& r) {
    std::vector<double> p;
    if (!r.fit.available) return p;
    for (const CalibrationReading& reading : r.readings) p.push_back(predictReading(r.fit.model, reading));
    return p;
}

std::string nativeSetParamCall(const CalibrationArguments& a) {
    return "nativeSetParam(" + std::to_string(a.sampling) + ", " + exactDouble(a.self) + ", " +
           exactDouble(a.white) + ", " + exactDouble(a.black) + ", " + exactDouble(a.red) + ", " +
           exactDouble(a.green) + ", " + exactDouble(a.blue) + ")";
}

static void writeCalibrationTable(std::ostream& out, const CalibrationReport& r) {
    const std::vector<double> direct = directPredictions(r), fit = fitPredictions(r);
    out << r.source << ": " << r.readings.size() << " readings\n\n";
    out << "device calibration (the five colour readings at level 255, self "
        << parameterText(r.direct.self) << "):\n";
    out << "  " << nativeSetParamCall(r.direct) << "\n";
    out << "  in force: " << parametersLine(r.directVerdict.inForce).substr(12) << "; "
        << verdictText(r.directVerdict) << "\n\n";
    if (r.fit.available) {
        out << "fit of self, r, g, b and mix to all " << r.readings.size()
            << " readings (least squares; black taken as the fitted self):\n";
        out << "  " << nativeSetParamCall(r.fit.arguments) << "\n";
        out << "  in force: " << parametersLine(r.fitVerdict->inForce).substr(12) << "; "
            << verdictText(*r.fitVerdict) << "\n";
        if (r.fitVerdict->kept) {
            char roundTrip[64];
            snprintf(roundTrip, sizeof(roundTrip), "%.1e", r.fit.roundTrip);
            out << "  through the device's derivation the coefficients come back "
                << (r.fit.roundTrip == 0 ? std::string("exactly") : std::string("within ") + roundTrip + " of themselves")
                << "\n";
        }
        out << "\n";
    } else {
        out << "no fit: " << r.fit.why << "\n\n";
    }
    char line[256];
    snprintf(line, sizeof(line), "%-12s %5s %10s %10s %9s %10s %9s\n", "screen", "level", "measured",
             "device", "diff", "fit", "diff");
    out << line;
    for (size_t i = 0; i < r.readings.size(); ++i) {
        const CalibrationReading& reading = r.readings[i];
        const std::string name = reading.screen + (r.usedByDevice[i] ? "*" : "");
        snprintf(line, sizeof(line), "%-12s %5d %10s %10s %9s %10s %9s\n", name.c_str(), reading.level,
                 significant(reading.power).c_str(), significant(direct[i]).c_str(),
                 signedPercent(relativePercent(direct[i], reading.power)).c_str(),
                 fit.empty() ? "-" : significant(fit[i]).c_str(),
                 fit.empty() ? "-" : signedPercent(relativePercent(fit[i], reading.power)).c_str());
        out << line;
    }
    out << "* used by the device's calibration\n";
    const ErrorStats d = residualsElsewhere(r, direct);
    if (d.count == 0) {
        out << "no readings beside the five, so nothing checks the model elsewhere\n";
        return;
    }
    out << "|relative residual| on the " << d.count << " other readings: device median "
        << percent(d.median) << ", max " << percent(d.max);
    if (!fit.empty()) {
        const ErrorStats f = residualsElsewhere(r, fit);
        out << "; fit median " << percent(f.median) << ", max " << percent(f.max);
    }
    out << "\n";
    size_t zeros = 0;
    for (size_t i = 0; i < r.readings.size(); ++i) zeros += !r.usedByDevice[i] && r.readings[i].power == 0;
    if (zeros > 0) {
        out << zeros << " reading" << (zeros == 1 ? " of 0 is" : "s of 0 are")
            << " left out of those figures: a relative residual needs a reading above 0\n";
    }
}

static void writeCalibrationJson(std::ostream& out, const CalibrationReport& r) {
    const std::vector<double> direct = directPredictions(r), fit = fitPredictions(r);
    nlohmann::ordered_json doc;
    doc["source"] = r.source;
    doc["direct"] = {{"arguments", argumentsJson(r.direct)},
                     {"in_force", inForceJson(r.directVerdict.inForce)},
                     {"kept", r.directVerdict.kept},
                     {"reason", r.directVerdict.reason},
                     {"java", nativeSetParamCall(r.direct)}};
    if (r.fit.available) {
        doc["fit"] = {{"arguments", argumentsJson(r.fit.arguments)},
                      {"in_force", inForceJson(r.fitVerdict->inForce)},
                      {"kept", r.fitVerdict->kept},
                      {"reason", r.fitVerdict->reason},
                      {"java", nativeSetParamCall(r.fit.arguments)},
                      {"fitted", inForceJson(r.fit.model)},
                      {"round_trip_relative_difference",
                       r.fitVerdict->kept ? nlohmann::ordered_json(r.fit.roundTrip) : nlohmann::ordered_json(nullptr)}};
    } else {
        doc["fit"] = {{"arguments", nullptr}, {"in_force", nullptr}, {"kept", false}, {"reason", r.fit.why}};
    }
    nlohmann::ordered_json screens = nlohmann::ordered_json::array();
    for (size_t i = 0; i < r.readings.size(); ++i) {
        screens.push_back({{"screen", r.readings[i].screen},
                           {"level", r.readings[i].level},
                           {"measured", r.readings[i].power},
                           {"direct", direct[i]},
                           {"fit", fit.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(fit[i])},
                           {"used_by_device", static_cast<bool>(r.usedByDevice[i])}});
    }
    doc["screens"] = screens;
    out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

void writeCalibrationReport(std::ostream& out, Format format, const CalibrationReport& report) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeCalibrationTable(o, report); }, nullptr,
                   [&](std::ostream& o) { writeCalibrationJson(o, report); }});
}

PlotSpec calibrationPlot(const CalibrationReport& r) {
    PlotSpec chart;
    chart.title = "Calibration against " + std::to_string(r.readings.size()) + " power-monitor readings";
    chart.xLabel = "measured power (the readings' unit)";
    chart.yLabel = "predicted power (the same unit)";
    const std::vector<double> direct = directPredictions(r), fit = fitPredictions(r);
    PlotSeries device{"device calibration (five colours)", {}, {}, true};
    PlotSeries fitted{"fit to every reading", {}, {}, true};
    double hi = -INFINITY;
    for (size_t i = 0; i < r.readings.size(); ++i) {
        device.x.push_back(r.readings[i].power);
        device.y.push_back(direct[i]);
        hi = std::max({hi, r.readings[i].power, direct[i]});
        if (!fit.empty()) {
            fitted.x.push_back(r.readings[i].power);
            fitted.y.push_back(fit[i]);
            hi = std::max(hi, fit[i]);
        }
    }
    PlotSeries identity{"predicted = measured", {0, hi * 1.05}, {0, hi * 1.05}, false};
    chart.series = {identity, device};
    if (!fit.empty()) chart.series.push_back(fitted);
    return chart;
}

void writeCalibrationFile(const std::string& path, const CalibrationArguments& a, const std::string& source) {
    for (double value : {a.self, a.white, a.black, a.red, a.green, a.blue}) {
        if (!std::isfinite(value)) throw Failure(path, "the calibration holds a value that is not a finite number; nothing is written");
    }
    const nlohmann::ordered_json doc = {{"arguments", argumentsJson(a)},
                                        {"source", source},
                                        {"java", nativeSetParamCall(a)}};
    writeWholeText(path, doc.dump(2) + "\n");
}

}  // namespace pixpower
