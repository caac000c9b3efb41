#include "tools/pixpower/input/view_hierarchy.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <type_traits>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"

namespace pixpower {
namespace {

// Longest name part taken from an attribute, and longest name with its path: a hostile file
// with long ids nested deep costs a bounded amount.
constexpr size_t kLongestPart = 100;
constexpr size_t kLongestName = 300;

// The parser's line: newer expat deprecates XML_GetCurrentLineNumber for its 64-bit twin,
// which older expat (Debian 12's 2.5) does not have.
uint64_t lineOf(XML_Parser parser) {
#ifdef PIXPOWER_EXPAT_LINE64
    return XML_GetCurrentLineNumber64(parser);
#else
    return XML_GetCurrentLineNumber(parser);
#endif
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserOwner = std::unique_ptr<std::remove_pointer<XML_Parser>::type, ParserFree>;

// One view as read, before it is named.
struct ReadView {
    ScreenRegion region;
    std::string base;  // its name on its own
    bool fromId = false;
    int position = 0;  // among its siblings
};

struct OpenElement {
    int view;  // the index of the view it is, or -1 for another element
    int children = 0;
};

struct Reading {
    XML_Parser parser = nullptr;
    std::vector<ReadView> views;
    std::vector<OpenElement> open;
    std::string error;  // set once, and the parser stopped

    void fail(const std::string& reason) {
        if (!error.empty()) return;
        error = "line " + std::to_string(lineOf(parser)) + ": " + reason;
        XML_StopParser(parser, XML_FALSE);
    }
    int enclosingView() const {
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (it->view >= 0) return it->view;
        }
        return -1;
    }
};

// A whole number, optionally negative, of at most nine digits; `text` moves past it.
bool readInt(const char** text, int64_t* value) {
    const char* p = *text;
    const bool negative = *p == '-';
    if (negative) ++p;
    int64_t v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 9) return false;
        v = v * 10 + (*p - '0');
    }
    if (digits == 0) return false;
    *value = negative ? -v : v;
    *text = p;
    return true;
}

// "[x1,y1][x2,y2]"
bool readBounds(const char* text, int64_t corners[4]) {
    const char* p = text;
    for (int k = 0; k < 4; ++k) {
        const char before = (k % 2 == 0) ? '[' : ',';
        if (*p++ != before || !readInt(&p, &corners[k])) return false;
        if (k % 2 == 1 && *p++ != ']') return false;
    }
    return *p == '\0';
}

const char* attribute(const XML_Char** attributes, const char* name) {
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    }
    return nullptr;
}

std::string limited(const std::string& text) { return text.size() > kLongestPart ? text.substr(0, kLongestPart) : text; }

void startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    Reading& r = *static_cast<Reading*>(data);
    if (r.open.size() >= size_t(kDeepestView)) {
        r.fail("nests deeper than " + std::to_string(kDeepestView) + " elements");
        return;
    }
    if (std::strcmp(name, "node") != 0) {
        r.open.push_back(OpenElement{-1});
        return;
    }
    if (r.views.size() >= kMostViews) {
        r.fail("holds more than " + std::to_string(kMostViews) + " views");
        return;
    }
    const char* bounds = attribute(attributes, "bounds");
    if (bounds == nullptr) {
        r.fail("a node without bounds=\"[x1,y1][x2,y2]\"");
        return;
    }
    int64_t c[4];
    if (!readBounds(bounds, c)) {
        r.fail("bounds take [x1,y1][x2,y2] in whole pixels, not '" + excerpt(bounds) + "'");
        return;
    }
    ReadView v;
    ScreenRegion& region = v.region;
    region.cutAtOrigin = c[0] < 0 || c[1] < 0;
    const int64_t x0 = c[0] < 0 ? 0 : c[0], y0 = c[1] < 0 ? 0 : c[1];
    region.x = static_cast<uint32_t>(x0);
    region.y = static_cast<uint32_t>(y0);
    region.width = c[2] > x0 ? static_cast<uint32_t>(c[2] - x0) : 0;
    region.height = c[3] > y0 ? static_cast<uint32_t>(c[3] - y0) : 0;
    region.parent = r.enclosingView();
    region.depth = region.parent < 0 ? 0 : r.views[size_t(region.parent)].region.depth + 1;
    // Its position among the elements of what holds it, as uiautomator's index counts them.
    v.position = r.open.empty() ? 0 : r.open.back().children;
    const char* id = attribute(attributes, "resource-id");
    std::string entry = id != nullptr ? id : "";
    const size_t colon = entry.find(":id/");
    if (colon != std::string::npos) entry = entry.substr(colon + 4);
    if (!entry.empty()) {
        v.base = limited(entry);
        v.fromId = true;
    } else {
        const char* cls = attribute(attributes, "class");
        std::string shortName = cls != nullptr ? cls : "";
        shortName = shortName.substr(shortName.rfind('.') == std::string::npos ? 0 : shortName.rfind('.') + 1);
        v.base = (shortName.empty() ? std::string("node") : limited(shortName)) + "[" + std::to_string(v.position) + "]";
    }
    if (!r.open.empty()) ++r.open.back().children;
    r.open.push_back(OpenElement{int(r.views.size())});
    r.views.push_back(std::move(v));
}

void endElement(void* data, const XML_Char*) {
    Reading& r = *static_cast<Reading*>(data);
    if (r.open.empty()) return;
    r.open.pop_back();
}

void startDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Reading*>(data)->fail("declares a document type (and so entities): a uiautomator dump has none");
}

// Names as the header says: a view's own name where no other view has it, else the path of
// what holds it before it, with its position where siblings share it; whatever still meets
// another name takes a number.
void nameViews(std::vector<ReadView>& views) {
    std::map<std::string, int> uses;
    std::map<std::pair<int, std::string>, int> siblingUses;
    for (const ReadView& v : views) {
        ++uses[v.base];
        ++siblingUses[{v.region.parent, v.base}];
    }
    std::set<std::string> taken;
    std::map<std::string, int> numbered;  // the last number a name took, so that none is tried twice
    for (ReadView& v : views) {
        std::string name = v.base;
        if (uses[v.base] > 1) {
            if (v.fromId && siblingUses[{v.region.parent, v.base}] > 1) name += "[" + std::to_string(v.position) + "]";
            if (v.region.parent >= 0) name = views[size_t(v.region.parent)].region.name + "/" + name;
            if (name.size() > kLongestName) name = "..." + name.substr(name.size() - (kLongestName - 3));
        }
        const std::string wanted = name;
        while (!taken.insert(name).second) {
            int& last = numbered[wanted];
            last = std::max(last, 1) + 1;
            name = wanted + "~" + std::to_string(last);
        }
        v.region.name = name;
    }
}

}  // namespace

std::vector<ScreenRegion> readViewHierarchy(const std::string& path, const std::string& text) {
    ParserOwner parser(XML_ParserCreate(nullptr));
    if (!parser) throw Failure(path, "no memory to read the view hierarchy");
    Reading reading;
    reading.parser = parser.get();
    XML_SetUserData(parser.get(), &reading);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetStartDoctypeDeclHandler(parser.get(), startDoctype);
    const bool parsed = XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    if (!reading.error.empty()) throw Failure(path, reading.error);
    if (!parsed) {
        throw Failure(path, "line " + std::to_string(lineOf(parser.get())) +
                                ": not a view hierarchy as uiautomator dump writes it (" +
                                XML_ErrorString(XML_GetErrorCode(parser.get())) + ")");
    }
    if (reading.views.empty()) throw Failure(path, "no views (node elements with bounds)");
    nameViews(reading.views);
    std::vector<ScreenRegion> regions;
    regions.reserve(reading.views.size());
    for (ReadView& v : reading.views) regions.push_back(std::move(v.region));
    return regions;
}

}  // namespace pixpower
