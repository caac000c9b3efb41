#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixpower {

// A named rectangle of the screen, in pixels from the top-left corner.
struct ScreenRegion {
    std::string name;
    uint32_t x = 0, y = 0, width = 0, height = 0;
    // Of a view from a UI hierarchy: the view that holds it (its index, -1 for none), how deep
    // it is nested, and whether its bounds reached past the top or the left of the screen
    // (cut off there, as x and y count from 0).
    int parent = -1;
    int depth = 0;
    bool cutAtOrigin = false;
};

// The regions a user gives: a csv of rectangles or the views of a UI hierarchy.
struct RegionsInput {
    std::vector<ScreenRegion> regions;
    // From a view hierarchy, in document order (a view before what it holds, as drawn: a later
    // view lies over an earlier one).
    bool views = false;
};

// A csv of `name,x,y,width,height` rows: a header of those names, '#' comments and blank
// lines are skipped. Throws Failure naming the file and the line of anything else: a field
// missing or not a whole number, an empty region, a name given twice; and when there is no
// region. A file whose text starts with '<' is read as a view hierarchy instead
// (readViewHierarchy).
RegionsInput readRegionsFile(const std::string& path);

}  // namespace pixpower
