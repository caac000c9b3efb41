#pragma once

#include <string>
#include <vector>

#include "tools/pixpower/input/regions_file.h"

namespace pixpower {

// The most views and the deepest nesting a hierarchy may have: a phone's screen holds some
// hundreds of views, a few tens deep.
constexpr size_t kMostViews = 20000;
constexpr int kDeepestView = 256;

// The views of a UI hierarchy as `uiautomator dump` writes it: every `node` element with its
// `bounds="[x1,y1][x2,y2]"`, nested as the views are, in document order. A view is named by
// its resource-id's entry (`toolbar` of `com.app:id/toolbar`), or by its class and its index
// among its siblings (`FrameLayout[0]`) where it has none; a name that more than one view
// would carry is prefixed with the path of the view that holds it (`list/row[1]/title`).
// Bounds past the screen's bottom or right are kept (the figures clip them); past its top
// or left they are cut at 0 and marked; a view with x2 <= x1 or y2 <= y1 is of zero size.
// `text` is the file's whole text, `path` names it in a Failure: a text that is not
// well-formed XML, declares a document type (entities), nests deeper than kDeepestView,
// holds more than kMostViews views or none, or a node without bounds or with bounds that
// are not four whole numbers, each with its line.
std::vector<ScreenRegion> readViewHierarchy(const std::string& path, const std::string& text);

}  // namespace pixpower
