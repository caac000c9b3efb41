#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/output/report.h"
#include "tools/pixpower/timeline/timeline.h"
#include "tools/pixpower/records/budget_fields.h"

namespace pixpower {

// What every report says beside the recordings.
struct TimelineContext {
    LevelParams params = LevelParams(zelolun::PixPowerParams{});
    LevelSchedule schedule;          // the backlight over time
    std::string levelsFile;          // where the schedule came from; empty for --level
    int levelScale = 255;            // the scale its levels were given on
    int every = 1;
    std::optional<double> batteryVolts;  // for the charge drawn
    CalibrationSource source;            // where the parameters came from
    std::string panelFile;               // with --panel: the panel model, and its figures
    BudgetReport budget;                 // each recording's verdict, where a budget or a baseline was given
};

// The charge drawn from a battery at `volts` for `energy` in the calibration's unit × s,
// in mAh when that unit is mW: energy / (volts × 3600).
double chargeMah(double energy, double volts);

// Table: the parameters, then per recording its summary and a rounded figure per second;
// nothing when there is no timeline. Csv: every estimated frame exactly, then a blank
// line and one summary row per recording. Json: per recording its summary and frames.
void writeTimelineReport(std::ostream& out, Format format, const TimelineContext& context,
                         const std::vector<Timeline>& timelines);

// How a recording's colours were read, in words ("bt601, limited range, as the stream
// declares"), and a path's last part: for the plot's caption and legend too.
std::string colourText(const FrameColour& colour);
std::string basename(const std::string& path);

}  // namespace pixpower
