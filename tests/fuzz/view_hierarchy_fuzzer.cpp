// Any text as a view hierarchy: refused with a reason, or views with unique names, each held
// by one listed before it, within the limits; and what they hold on a small screen adds up
// to no more than the screen.
#include <cstdlib>
#include <set>
#include <string>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/region_figures.h"
#include "tools/pixpower/input/view_hierarchy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<pixpower::ScreenRegion> views;
    try {
        views = pixpower::readViewHierarchy("fuzz.xml", std::string(reinterpret_cast<const char*>(data), size));
    } catch (const pixpower::Failure& failure) {
        if (failure.reason().empty()) abort();
        return 0;
    }
    if (views.empty() || views.size() > pixpower::kMostViews) abort();
    std::set<std::string> names;
    for (size_t i = 0; i < views.size(); ++i) {
        const pixpower::ScreenRegion& v = views[i];
        if (v.name.empty() || !names.insert(v.name).second) abort();
        if (v.parent >= int(i) || v.parent < -1) abort();
        if (v.depth != (v.parent < 0 ? 0 : views[size_t(v.parent)].depth + 1) || v.depth >= pixpower::kDeepestView) abort();
    }
    pixpower::RgbaImage screen{17, 13, std::vector<uint8_t>(17 * 13 * 4, 255)};
    uint64_t held = 0;
    for (const pixpower::RegionSums& s : pixpower::ownedSums(screen, views)) held += s.channel[0];
    if (held > uint64_t{17} * 13 * 255) abort();
    return 0;
}
