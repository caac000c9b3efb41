#pragma once

#include <cstdint>

#include "tools/pixpower/calibration/canvas.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// The list app the calibration screens show in both themes, and uniform screens.

// The colours of a list app's theme.
struct AppTheme {
    Colour background, bars, accent, text, faint;
};

AppTheme lightAppTheme();
AppTheme darkAppTheme();

RgbaImage uniformScreen(uint32_t width, uint32_t height, Colour colour);

// Status bar, app bar, a list of rows with an avatar and two lines of text scrolled up by
// `scroll` pixels, a floating action button and the navigation bar.
RgbaImage appScreen(uint32_t width, uint32_t height, const AppTheme& theme, uint32_t scroll = 0);

}  // namespace pixpower
