#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/power_estimator.h"
#include "tools/pixpower/input/rgba_image.h"
#include "tools/pixpower/calibration/app_screen.h"

namespace pixpower {

// The screens an integrator shows on the phone while a power monitor reads the draw: the
// five the device derives its coefficients from, a grey ramp, mixed colours and screens of
// real content to check the model on colours it was not calibrated with.
struct CalibrationScreen {
    std::string name;  // the file is NAME.png
    bool uniform;      // one colour over the whole screen
    Colour colour;     // when uniform
    bool dark;         // otherwise: the list app, in its dark theme or its light one
    // A pattern instead: `colour` on this percentage of the screen, in bands of rows on
    // black (of one mean and another spread than a uniform screen).
    int litPercent = 0;
};

const std::vector<CalibrationScreen>& calibrationScreens();

// What a model of the panel needs beyond the calibration screens: each channel alone at
// several values, channels lit together at equal and unequal values, and patterns of one
// colour on black over parts of the screen (the same pixels as a uniform screen, another
// mean: what the frame as a whole does).
const std::vector<CalibrationScreen>& panelScreens();

// `colour` on `percent` of the screen in bands of rows on black: of every 20 rows, the
// first percent / 5 lit.
RgbaImage bandedScreen(uint32_t width, uint32_t height, Colour colour, int percent);

// The screen of that name, the panel model's included, or nullptr.
const CalibrationScreen* calibrationScreen(const std::string& name);

// The names, comma-separated, for messages.
std::string calibrationScreenNames();

RgbaImage drawCalibrationScreen(const CalibrationScreen& screen, uint32_t width, uint32_t height);

// The backlight levels the template asks readings at, highest first, and the screens it
// asks at each level below 255 (at 255: every screen).
const std::vector<int>& levelLadder();
const std::vector<std::string>& ladderScreens();

// The readings file to fill in for screens of that size: how to measure in its comments,
// the ladder and its time, the size, and a row for each screen at level 255 and for the
// five colours and a mid grey at each lower level of the ladder, the power left empty.
std::string measurementsTemplate(uint32_t width, uint32_t height);

// The averages of the template's uniform screens, which every calibration must predict
// sanely.
std::vector<zelolun::ChannelAverages> uniformTemplateScreens();

// "about 22 minutes at 15 s a row, 45 with 30 screens of your own at three levels": the time a
// template of `rows` rows takes to measure, and with the rows of the integrator's own screens
// it asks for.
std::string measuringTime(size_t rows);

}  // namespace pixpower
