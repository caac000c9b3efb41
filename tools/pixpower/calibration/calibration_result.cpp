#include "tools/pixpower/calibration/calibration_result.h"

#include <cmath>
#include <set>
#include <utility>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/level_params.h"

namespace pixpower {

const LevelCalibration& CalibrationResult::atLevel() const {
    for (const LevelCalibration& l : levels) {
        if (l.level == level) return l;
    }
    return levels.front();
}

std::vector<int> CalibrationResult::measuredLevels() const {
    std::vector<int> measured;
    for (const LevelCalibration& l : levels) measured.push_back(l.level);
    return measured;
}

const LevelCalibration& CalibrationResult::servingLevel(int at) const {
    if (!byLevel) return atLevel();
    return levels[nearestMeasured(measuredLevels(), at)];
}

CalibrationResult calibrateReadings(const std::string& source, std::vector<CalibrationReading> readings,
                                    const CalibrationRequest& request) {
    CalibrationResult r;
    r.source = source;
    r.samples = request.samples;
    r.samplesWhy = request.samplesWhy;
    r.readings = std::move(readings);
    for (const CalibrationReading& reading : r.readings) r.usedByDevice.push_back(usedByDevice(reading));
    std::set<int> levels;
    for (const CalibrationReading& reading : r.readings) {
        if (reading.level > 0) levels.insert(reading.level);
    }
    std::string levelList;
    for (int level : levels) levelList += (levelList.empty() ? "" : ", ") + std::to_string(level);
    r.byLevel = request.byLevel;
    r.level = request.level;
    if (request.byLevel) {
        if (levels.empty()) throw Failure(source, "no readings at a level above 0 to calibrate");
        for (int level : levels) r.levels.push_back(calibrateAtLevel(r.readings, level, request.self, r.samples));
        // The level the device calibration and the fit are for: 255 where it can be
        // calibrated, else the highest level that can; the others are kept either way.
        if (levels.count(r.level) == 0 || r.atLevel().chosen() == nullptr) {
            for (const LevelCalibration& l : r.levels) {
                if (l.chosen() != nullptr) r.level = l.level;
            }
            if (levels.count(r.level) == 0) r.level = *levels.rbegin();
        }
    } else {
        if (r.level < 1 || levels.count(r.level) == 0) {
            throw Failure(source, "no readings at level " + std::to_string(r.level) + " to calibrate (" +
                                      (levelList.empty() ? std::string("none above level 0")
                                                         : "the readings are at level" + std::string(levels.size() > 1 ? "s " : " ") + levelList) +
                                      "; --level chooses one, --by-level makes one for each)");
        }
        r.levels.push_back(calibrateAtLevel(r.readings, r.level, request.self, r.samples));
    }
    try {
        r.direct = directArguments(r.readings, request.self, r.samples, r.level);
        r.directVerdict = askDevice(*r.direct);
    } catch (const Failure& failure) {
        r.directWhy = failure.reason();
    }
    std::vector<CalibrationReading> atLevel;
    for (const CalibrationReading& reading : r.readings) {
        if (reading.level == r.level) atLevel.push_back(reading);
    }
    r.fit = fitCalibration(atLevel, r.samples);
    if (r.fit.available) r.fitVerdict = askDevice(r.fit.arguments);
    if (!r.direct && r.atLevel().chosen() == nullptr) throw Failure(source, r.directWhy);
    return r;
}

std::vector<double> directPredictions(const CalibrationResult& r) {
    std::vector<double> p;
    if (!r.direct) return p;
    for (const CalibrationReading& reading : r.readings) p.push_back(predictReading(r.directVerdict.inForce, reading));
    return p;
}

std::vector<double> fitPredictions(const CalibrationResult& r) {
    std::vector<double> p;
    if (!r.fit.available) return p;
    for (const CalibrationReading& reading : r.readings) p.push_back(predictReading(r.fit.model, reading));
    return p;
}

std::vector<double> recommendedPredictions(const CalibrationResult& r) {
    std::vector<double> p;
    for (const CalibrationReading& reading : r.readings) {
        const CalibrationCandidate* chosen = r.servingLevel(reading.level).chosen();
        p.push_back(chosen ? predictReading(chosen->verdict.inForce, reading) : NAN);
    }
    return p;
}

}  // namespace pixpower
