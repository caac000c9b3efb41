/*
 * Turns the rows of a readings file into what the two fits take: channel averages from readingsOf,
 * counted colours from panelReadingsOf. Both resolve a screen name the same way: calibrationScreen
 * looks for it among the template's screens, and a name not found there must look like an image
 * path or is refused. Uniform screens need no picture; the others are drawn or read at the phone's
 * size, which readingsSize can settle beforehand. Pictures are cached by screen name for the
 * length of one call, and the results keep the order of the rows.
 */
#include "tools/pixpower/calibration/calibration_readings.h"

#include <filesystem>
#include <map>
#include <memory>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_screens.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/input/frame_source.h"

namespace pixpower {
namespace {

// One still of a content row, as the device sees it; the Failure names the readings
// file and the line.
SourceFrame contentFrame(const std::string& path, const std::string& readingsFile, const std::string& where) {
    // The image's own failure is rethrown under the readings file, so the message leads to the row
    // that named the image.
    try {
        return readStill(path, true);
    } catch (const Failure& failure) {
        throw Failure(readingsFile, where + failure.what());
    }
}

std::string sizeText(uint32_t width, uint32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// A content row's screenshot, of the phone's size where it is known.
SourceFrame phoneScreenshot(const std::string& screen, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                            const std::string& file, const std::string& where) {
    SourceFrame frame = contentFrame(imagePath(screen, file), file, where);
    const uint32_t width = static_cast<uint32_t>(frame.frame->width), height = static_cast<uint32_t>(frame.frame->height);
    // Without a known size any picture passes. Width and height are compared in that order, so
    // where the phone is 1080x2400 a 2400x1080 screenshot is refused.
    if (size && (width != size->first || height != size->second)) {
        throw Failure(file, where + excerpt(screen) + " is " + sizeText(width, height) + ", not the " +
                                sizeText(size->first, size->second) + " of the phone's screen");
    }
    return frame;
}

std::string unknownScreen(const std::string& screen) {
    return "unknown screen '" + excerpt(screen) + "' (the screens are " + calibrationScreenNames() +
           " and the panel model's of calibrate screens --panel; a screenshot of your own is named by its path, "
           "such as shots/home.png)";
}

void needSize(const std::optional<std::pair<uint32_t, uint32_t>>& size, const std::string& screen, const std::string& file,
              const std::string& where) {
    // Callers dereference the size straight after this check, so the throw is what keeps them from
    // reading an empty optional.
    if (!size) {
        throw Failure(file, where + excerpt(screen) + " depends on the screen size: keep the '# size:' line of the "
                                "template or give --size");
    }
}

}  // namespace

bool namesAnImage(const std::string& screen) {
    // A slash or a dot anywhere is enough, and the disk is not looked at: "home.png" and
    // "shots/home" pass, "whit" does not and ends as an unknown screen. Callers here try
    // calibrationScreen first, so a template screen's name wins over an image's.
    return screen.find('/') != std::string::npos || screen.find('.') != std::string::npos;
}

std::string imagePath(const std::string& screen, const std::string& readingsFile) {
    const std::filesystem::path path(screen);
    if (path.is_absolute()) return screen;
    // With readings in "data/readings.csv", "shots/home.png" becomes "data/shots/home.png". A
    // readings file named without a folder has an empty parent, which leaves the path relative to
    // the working directory.
    return (std::filesystem::path(readingsFile).parent_path() / path).string();
}

std::vector<std::string> readingImages(const Measurements& m, const std::string& readingsFile) {
    std::vector<std::string> images;
    // An image named by several rows is listed once for each of them. Unknown names are passed
    // over here without a failure.
    for (const Measurement& reading : m.readings) {
        if (calibrationScreen(reading.screen) == nullptr && namesAnImage(reading.screen)) {
            images.push_back(imagePath(reading.screen, readingsFile));
        }
    }
    return images;
}

std::optional<std::pair<uint32_t, uint32_t>> readingsSize(const Measurements& m,
                                                          const std::optional<std::pair<uint32_t, uint32_t>>& given,
                                                          const std::string& file) {
    if (given) return given;
    if (m.size) return m.size;
    for (const Measurement& reading : m.readings) {
        if (calibrationScreen(reading.screen) != nullptr || !namesAnImage(reading.screen)) continue;
        // There is no size to hold this picture to yet, so it is read by contentFrame and not by
        // phoneScreenshot; its own size is the answer.
        const SourceFrame frame = contentFrame(imagePath(reading.screen, file), file, "line " + std::to_string(reading.line) + ": ");
        return std::make_pair(static_cast<uint32_t>(frame.frame->width), static_cast<uint32_t>(frame.frame->height));
    }
    // Rows of uniform screens can do without a size. needSize reports the first row that cannot.
    return std::nullopt;
}

std::vector<CalibrationReading> readingsOf(const Measurements& m, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                                           const std::string& file, int32_t samples) {
    std::vector<CalibrationReading> readings;
    // The key is the name as the row writes it, so two spellings of one path are read twice.
    std::map<std::string, zelolun::ChannelAverages> drawn, sampled;
    for (const Measurement& reading : m.readings) {
        const CalibrationScreen* screen = calibrationScreen(reading.screen);
        const std::string where = "line " + std::to_string(reading.line) + ": ";
        if (screen == nullptr && namesAnImage(reading.screen)) {
            auto known = sampled.find(reading.screen);
            if (known == sampled.end()) {
                const SourceFrame frame = phoneScreenshot(reading.screen, size, file, where);
                try {
                    // One sample count is asked for, so its averages are at index 0.
                    known = sampled.emplace(reading.screen, frameAverages(*frame.frame, {samples}).sampled[0]).first;
                } catch (const Failure& failure) {
                    throw Failure(file, where + excerpt(reading.screen) + ": " + failure.reason());
                }
            }
            readings.push_back(CalibrationReading{reading.screen, reading.level, reading.power, known->second, true});
            continue;
        }
        if (screen == nullptr) throw Failure(file, where + unknownScreen(reading.screen));
        // Each pixel of a uniform screen has the same colour, so that colour is already the
        // average and no size is needed.
        zelolun::ChannelAverages averages{screen->colour.r, screen->colour.g, screen->colour.b};
        if (!screen->uniform) {
            needSize(size, reading.screen, file, where);
            auto known = drawn.find(reading.screen);
            if (known == drawn.end()) {
                const std::shared_ptr<AVFrame> frame =
                    frameOfImage(std::make_shared<const RgbaImage>(drawCalibrationScreen(*screen, size->first, size->second)));
                // No sample count is passed because a drawn screen is described by the averages
                // over its full frame.
                known = drawn.emplace(reading.screen, frameAverages(*frame, {}).full).first;
            }
            averages = known->second;
        }
        readings.push_back(CalibrationReading{reading.screen, reading.level, reading.power, averages, false});
    }
    return readings;
}

std::vector<PanelReading> panelReadingsOf(const Measurements& m, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                                          const std::string& file) {
    std::vector<PanelReading> readings;
    // One map serves both kinds of screen: a name is either a template's or an image's, so their
    // entries cannot collide.
    std::map<std::string, std::shared_ptr<const ColourCounts>> known;
    for (const Measurement& reading : m.readings) {
        const CalibrationScreen* screen = calibrationScreen(reading.screen);
        const std::string where = "line " + std::to_string(reading.line) + ": ";
        const bool content = screen == nullptr;
        if (content && !namesAnImage(reading.screen)) throw Failure(file, where + unknownScreen(reading.screen));
        auto colours = known.find(reading.screen);
        if (colours == known.end()) {
            std::shared_ptr<const ColourCounts> counts;
            if (content) {
                const SourceFrame frame = phoneScreenshot(reading.screen, size, file, where);
                try {
                    counts = std::make_shared<const ColourCounts>(colourCounts(rgbaOf(*frame.frame)));
                } catch (const Failure& failure) {
                    throw Failure(file, where + excerpt(reading.screen) + ": " + failure.reason());
                }
            } else if (screen->uniform) {
                ColourCounts one;
                // Colours are packed as 0xRRGGBB: orange (255, 128, 0) becomes 0xFF8000. One pixel
                // of it stands for the whole screen, since its share, 1 of 1, is the same at any
                // size.
                one.colours = {uint32_t(screen->colour.r) << 16 | uint32_t(screen->colour.g) << 8 | screen->colour.b};
                one.counts = {1};
                one.pixels = 1;
                counts = std::make_shared<const ColourCounts>(one);
            } else {
                needSize(size, reading.screen, file, where);
                counts = std::make_shared<const ColourCounts>(colourCounts(drawCalibrationScreen(*screen, size->first, size->second)));
            }
            colours = known.emplace(reading.screen, counts).first;
        }
        // Rows with the same screen share one ColourCounts, which is const so that no row can
        // change another's.
        readings.push_back(PanelReading{reading.screen, reading.level, reading.power, colours->second, content, reading.line});
    }
    return readings;
}

}  // namespace pixpower
