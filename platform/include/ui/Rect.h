// Host stand-in for the platform's <ui/Rect.h>.
#ifndef STANDIN_UI_RECT_H
#define STANDIN_UI_RECT_H

#include <stdint.h>

namespace android {

// Plain edge coordinates, stored as given: no constructor reorders or clamps them, so a rectangle
// may have right below left.
class Rect {
public:
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    Rect() : left(0), top(0), right(0), bottom(0) {}
    Rect(int32_t w, int32_t h) : left(0), top(0), right(w), bottom(h) {}
    Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    // Edges that meet or cross count as empty: Rect(0, 5) is empty although its bottom is 5.
    bool isEmpty() const { return right <= left || bottom <= top; }
};

}  // namespace android

#endif
