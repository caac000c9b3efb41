// pixpower calibrate screens | fit | panel: the screens to measure with a power monitor, and
// what the readings make of the device's calibration and of a model of the panel.
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/calibrate_commands.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// Turns the text of a size flag into width and height. The flag's name serves the message alone,
// so the different --size options can share this.
std::pair<uint32_t, uint32_t> screenSize(const std::string& text, const char* flag) {
    if (const auto size = parseScreenSize(text, kMaxPixels)) return *size;
    throw UsageError(std::string(flag) + " takes WIDTHxHEIGHT of at most " + std::to_string(kMaxPixels) +
                     " pixels, such as 1080x2400, not '" + text + "'");
}

CommandRunner addCalibrateCommand(CLI::App& app) {
    CLI::App* screens = app.add_subcommand("screens", "write the screens to measure and a template for the readings");
    const CommandRunner runScreens = addCalibrateScreens(*screens);
    CLI::App* fit = app.add_subcommand("fit", "the recommended calibration for a backlight level (or each), with its error on your own screens");
    const CommandRunner runFit = addCalibrateFit(*fit);
    CLI::App* panel = app.add_subcommand("panel", "a model of the panel's own power from the readings, with its error on your own screens");
    const CommandRunner runPanel = addCalibratePanel(*panel);
    app.require_subcommand(1, 1);
    return [=](const Console& console) {
        if (screens->parsed()) return runScreens(console);
        return panel->parsed() ? runPanel(console) : runFit(console);
    };
}

}  // namespace pixpower
