#include "platform/web/changed_area.h"

#include <algorithm>
#include <cstring>

namespace brevanox {

namespace {

// Rows of changes this close together are painted as one rectangle: a rectangle costs a call
// into the browser, a few unchanged rows cost next to nothing.
constexpr int kJoinGap = 4;

struct Span {
    int first = 0, end = 0;  // columns [first, end)
};

// The columns of one row that differ, or an empty span.
Span DifferingColumns(const std::uint8_t* now, const std::uint8_t* shown) {
    int first = 0;
    while (first < Screen::kWidth && now[first] == shown[first]) ++first;
    if (first == Screen::kWidth) return {};
    int end = Screen::kWidth;
    while (now[end - 1] == shown[end - 1]) --end;
    return {first, end};
}

}  // namespace

void ShownPicture::forget() {
    height_ = 0;
}

std::vector<ChangedRect> ShownPicture::take(const Screen& screen) {
    const int height = screen.height();
    const bool whole = height != height_;
    height_ = height;
    std::vector<ChangedRect> rects;
    if (whole) {
        std::memcpy(pixels_.data(), screen.pixels(),
                    static_cast<std::size_t>(height) * Screen::kWidth);
        rects.push_back({0, 0, Screen::kWidth, height});
        return rects;
    }
    int lastRow = -kJoinGap - 1;  // the last row that had a change
    for (int y = 0; y < height; ++y) {
        if (!screen.rowDirty(y)) continue;
        const std::uint8_t* now = screen.pixels() + y * Screen::kWidth;
        std::uint8_t* shown = pixels_.data() + y * Screen::kWidth;
        const Span span = DifferingColumns(now, shown);
        if (span.end == 0) continue;
        std::memcpy(shown + span.first, now + span.first, span.end - span.first);
        if (!rects.empty() && (y - lastRow <= kJoinGap || rects.size() == kMaxRects)) {
            ChangedRect& r = rects.back();
            const int right = std::max(r.x + r.w, span.end);
            r.x = std::min(r.x, span.first);
            r.w = right - r.x;
            r.h = y + 1 - r.y;
        } else {
            rects.push_back({span.first, y, span.end - span.first, 1});
        }
        lastRow = y;
    }
    return rects;
}

}  // namespace brevanox
