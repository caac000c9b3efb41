#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pixpower/calibration/calibration_fit.h"
#include "tools/pixpower/calibration/level_calibration.h"

namespace pixpower {

// What `calibrate fit` finds: the device's own calibration from the five colour readings,
// the least-squares fit of the model to all of them, each level's calibration, and all
// of them beside every reading.
struct CalibrationResult {
    std::string source;  // the measurements file
    std::vector<CalibrationReading> readings;
    std::vector<bool> usedByDevice;  // the five colour readings at level 255
    int level = 255;                 // the level the device's calibration and the fit are for
    int32_t samples = 0;
    std::string samplesWhy;          // where the count came from
    std::optional<CalibrationArguments> direct;  // when the five were read at the level
    std::string directWhy;                       // when not
    DeviceVerdict directVerdict;
    CalibrationFit fit;
    std::optional<DeviceVerdict> fitVerdict;  // when the fit is available
    // The calibration of the level, or with byLevel one for each measured level, ascending.
    std::vector<LevelCalibration> levels;
    bool byLevel = false;

    // With byLevel: each measured level between two others left out in turn and predicted
    // by the arguments blended from the calibrations either side (as the device is served
    // at levels nobody measured), on every reading at it.
    struct LevelOut {
        int level;
        ErrorStats errors;
        ErrorStats own;  // the level's own calibration, held out, for comparison
    };
    std::optional<ErrorStats> betweenLevels;  // over every reading of every level left out
    std::vector<LevelOut> betweenByLevel;
    std::string betweenWhy;  // when there is no such figure

    const LevelCalibration& atLevel() const;  // the one for `level`
    std::vector<int> measuredLevels() const;  // those of `levels`, ascending
    // The calibration that serves `level`: with byLevel, the nearest measured level's.
    const LevelCalibration& servingLevel(int level) const;
};

// What calibrate fit is asked: the count the arguments carry (and where it came from),
// `self` for the device's calibration, and the level to calibrate or every measured one.
struct CalibrationRequest {
    int32_t samples;
    std::string samplesWhy;
    std::optional<double> self;
    int level = 255;
    bool byLevel = false;
};

// Every calibration the readings make. Throws Failure naming `source` when there is no
// level to calibrate or nothing can be made at it.
// The recommended calibrations as CAL.json holds them: each calibrated level's arguments,
// ascending; and in words, which calibration each level recommends.
std::vector<std::pair<int, CalibrationArguments>> recommendedByLevel(const CalibrationResult& result);
std::string recommendedSource(const CalibrationResult& result);

CalibrationResult calibrateReadings(const std::string& source, std::vector<CalibrationReading> readings,
                                    const CalibrationRequest& request);

// The model's prediction for every reading, with its own level's device calibration, fit
// and recommended calibration; NaN where there is none.
std::vector<double> directPredictions(const CalibrationResult& result);
std::vector<double> fitPredictions(const CalibrationResult& result);
std::vector<double> recommendedPredictions(const CalibrationResult& result);

}  // namespace pixpower
