#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixpower {

// A named rectangle of the screen, in pixels from the top-left corner.
struct ScreenRegion {
    std::string name;
    uint32_t x, y, width, height;
};

// A csv of `name,x,y,width,height` rows: a header of those names, '#' comments and blank
// lines are skipped. Throws Failure naming the file and the line of anything else: a field
// missing or not a whole number, an empty region, a name given twice; and when there is no
// region.
std::vector<ScreenRegion> readRegionsFile(const std::string& path);

}  // namespace pixpower
