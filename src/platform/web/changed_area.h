#pragma once
// What the page must paint after a frame: the rectangles of the screen whose pixels differ from
// the picture last shown. The game marks whole rows as changed; a level picture that grows a
// line at a time changes a few pixels in each of hundreds of rows, so the page paints only the
// columns that changed, not the whole width. Plain code, tested without a browser.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen.h"

namespace brevanox {

struct ChangedRect {
    int x = 0, y = 0, w = 0, h = 0;
};

class ShownPicture {
public:
    // At most this many rectangles a frame; past that the last one takes in the rest.
    static constexpr std::size_t kMaxRects = 16;

    ShownPicture() { forget(); }

    // Compares the rows the screen marks as changed with the picture shown, takes the changes
    // into it, and returns rectangles that cover every pixel that differs. A change of height
    // (graphics and text screens) shows the whole screen anew.
    std::vector<ChangedRect> take(const Screen& screen);

    // The next take shows the whole screen.
    void forget();

private:
    std::array<std::uint8_t, Screen::kWidth * Screen::kMaxHeight> pixels_{};
    int height_ = 0;
};

}  // namespace brevanox
