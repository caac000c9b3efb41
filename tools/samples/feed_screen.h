#pragma once

#include <cstdint>
#include <vector>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// The pictures of a social feed, drawn once for a screen width: photographs made of
// several octaves of smooth noise down to a few pixels (sky, land and grain, as a camera
// gives them), each in a palette of its own.
struct FeedPictures {
    uint32_t width = 0;
    std::vector<RgbaImage> photos;
};
FeedPictures feedPictures(uint32_t width, int count = 6);

// A feed scrolled up by `scroll` pixels between the app bar and the navigation bar: posts
// of an avatar, a name and a time, a full-width photograph, lines of small text and a row
// of action icons. `pictures` was drawn for `width`.
RgbaImage feedScreen(const FeedPictures& pictures, uint32_t width, uint32_t height, uint32_t scroll = 0);

}  // namespace pixpower
