/*
 * Draws text, lines, boxes, circles, pen paths and images as colour numbers into one 640-wide
 * pixel array, and packs that array with the drawing state into bytes and back. Setting a mode
 * fixes the height and text grid that later calls clip or wrap against, and clears the picture.
 * Float coordinates go through Pixel() first, then outlines are walked in integers and clipped
 * pixel by pixel, while glyphs, fills and images write to the array directly. Both ways record the
 * changed rows and raise a version number. The text cursor, the pen and the current colour carry
 * over from one call to the next.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/font.h"
#include "platform/numbers.h"

namespace brevanox {

// Bit 0 of a number adds blue, bit 1 green and bit 2 red at 170, and bit 3 adds 85 to all three.
// Number 6 is the exception: its green is 85, which makes brown instead of dark yellow.
const std::array<Rgb, 16> kPalette{{{0, 0, 0},
                                    {0, 0, 170},
                                    {0, 170, 0},
                                    {0, 170, 170},
                                    {170, 0, 0},
                                    {170, 0, 170},
                                    {170, 85, 0},
                                    {170, 170, 170},
                                    {85, 85, 85},
                                    {85, 85, 255},
                                    {85, 255, 85},
                                    {85, 255, 255},
                                    {255, 85, 85},
                                    {255, 85, 255},
                                    {255, 255, 85},
                                    {255, 255, 255}}};

namespace {
// Coordinates far off the screen are pulled in before drawing so that a stray value costs no
// time; nothing the game draws comes near this margin.
constexpr int kFar = 1 << 14;
// Limiting comes before rounding so that the result fits an int and later sums and differences of
// coordinates cannot overflow.
int Pixel(float v) {
    if (!(v > -kFar)) return -kFar;  // also catches NaN
    if (v > kFar) return kFar;
    return RoundHalfEven(v);
}
}  // namespace

void Screen::setGraphicsMode() {
    mode_ = ScreenMode::Graphics;
    height_ = 480;
    columns_ = 80;
    rows_ = 30;
    cellWidth_ = 8;
    clearScreen();
    colour_ = 15;
}

// Any argument but 40 gives 80 columns. The array keeps its 480 rows; the lower height_ is what
// stops drawing at row 399.
void Screen::setTextMode(int columns) {
    mode_ = columns == 40 ? ScreenMode::Text40 : ScreenMode::Text80;
    height_ = 400;
    columns_ = columns == 40 ? 40 : 80;
    rows_ = 25;
    cellWidth_ = columns == 40 ? 16 : 8;
    clearScreen();
    colour_ = 7;
}

// Blanks the full 480 rows whatever the mode, so nothing from a graphics picture lingers below a
// text screen. The current colour and the pen stay as they were.
void Screen::clearScreen() {
    pixels_.fill(0);
    markRows(0, kMaxHeight - 1);
    cursorRow_ = 1;
    cursorColumn_ = 1;
}

// version_ is left alone: it only counts up, so it can be compared across calls that clear the row
// flags.
void Screen::clearDirty() {
    dirty_.fill(false);
    anyDirty_ = false;
}

void Screen::markRows(int y1, int y2) {
    y1 = std::max(y1, 0);
    y2 = std::min(y2, kMaxHeight - 1);
    for (int y = y1; y <= y2; ++y) dirty_[y] = true;
    anyDirty_ = true;
    ++version_;
}

// Does not raise version_; the shape that calls it does so once at its end, rather than once for
// each pixel.
void Screen::setPixel(int x, int y, int colour) {
    if (x < 0 || x >= kWidth || y < 0 || y >= height_) return;
    pixels_[y * kWidth + x] = static_cast<std::uint8_t>(colour);
    dirty_[y] = true;
    anyDirty_ = true;
}

void Screen::moveTextCursor(int row, int column) {
    cursorRow_ = std::clamp(row, 1, rows_);
    cursorColumn_ = std::clamp(column, 1, columns_);
}

// Has no bounds check of its own: row and column must lie in the current grid, which the callers'
// clamping and wrapping ensure. In 16-pixel cells gx / 2 uses each font bit twice, so columns 0
// and 1 both show the leftmost bit.
void Screen::drawGlyph(int row, int column, unsigned char character) {
    const auto& glyph = kFont8x16[character];
    const int x0 = (column - 1) * cellWidth_;
    const int y0 = (row - 1) * 16;
    for (int gy = 0; gy < 16; ++gy) {
        std::uint8_t* line = &pixels_[(y0 + gy) * kWidth + x0];
        for (int gx = 0; gx < cellWidth_; ++gx) {
            const int bit = cellWidth_ == 8 ? gx : gx / 2;
            line[gx] = (glyph[gy] & (0x80 >> bit)) ? static_cast<std::uint8_t>(colour_) : 0;
        }
    }
    markRows(y0, y0 + 15);
}

void Screen::printText(std::string_view text, bool lineEnd) {
    for (char c : text) {
        // Wrapping waits for the next character. Text that exactly fills 80 columns leaves the
        // cursor at 81, and a line end then moves down one row, not two. On the last row the
        // cursor stays there and later text overwrites it, as nothing scrolls.
        if (cursorColumn_ > columns_) {
            cursorColumn_ = 1;
            cursorRow_ = std::min(cursorRow_ + 1, rows_);
        }
        drawGlyph(cursorRow_, cursorColumn_, static_cast<unsigned char>(c));
        ++cursorColumn_;
    }
    if (lineEnd) {
        cursorColumn_ = 1;
        cursorRow_ = std::min(cursorRow_ + 1, rows_);
    }
}

void Screen::printNumber(int width, int number) {
    std::string digits = std::to_string(number);
    // Trimming first keeps the unsigned subtraction below from wrapping round. With width 3, 1234
    // becomes "234" and 7 becomes "  7"; a minus sign can be cut off too, as -1234 in width 4
    // prints "1234". The width must not be negative.
    if (static_cast<int>(digits.size()) > width) digits = digits.substr(digits.size() - width);
    printText(std::string(width - digits.size(), ' ') + digits);
}

// Bresenham's walk, with both ends drawn. dy is kept negative so that one error term serves both
// axes. From (0,0) to (3,1) err starts at 2 and the pixels are (0,0), (1,0), (2,1) and (3,1).
void Screen::lineInts(int x1, int y1, int x2, int y2, int colour) {
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        setPixel(x1, y1, colour);
        if (x1 == x2 && y1 == y2) break;
        // Taken once before both tests, since the x step changes err and the y test needs the old
        // value.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
    ++version_;
}

void Screen::drawLine(float x1, float y1, float x2, float y2, int colour) {
    // Any negative colour means the current one; others keep their low four bits, so 17 draws as
    // 1. Stored pixels must stay within 0 to 15 because saved() packs two into a byte.
    const int c = colour < 0 ? colour_ : (colour & 15);
    int ax = Pixel(x1), ay = Pixel(y1), bx = Pixel(x2), by = Pixel(y2);
    // A line wholly beside the screen draws nothing.
    if ((ax < 0 && bx < 0) || (ay < 0 && by < 0) || (ax >= kWidth && bx >= kWidth) ||
        (ay >= height_ && by >= height_))
        return;
    lineInts(ax, ay, bx, by, c);
}

void Screen::drawBox(float x1, float y1, float x2, float y2, int colour) {
    const int c = colour < 0 ? colour_ : (colour & 15);
    const int ax = Pixel(x1), ay = Pixel(y1), bx = Pixel(x2), by = Pixel(y2);
    lineInts(ax, ay, bx, ay, c);
    lineInts(bx, ay, bx, by, c);
    lineInts(bx, by, ax, by, c);
    lineInts(ax, by, ax, ay, c);
}

void Screen::fillBox(float x1, float y1, float x2, float y2, int colour) {
    const int c = colour < 0 ? colour_ : (colour & 15);
    int ax = Pixel(x1), ay = Pixel(y1), bx = Pixel(x2), by = Pixel(y2);
    // The corners are sorted before clipping, so that an empty range afterwards can only mean that
    // the box lies off the screen: x from 650 to 700 clips to 650 to 639 and is dropped.
    if (ax > bx) std::swap(ax, bx);
    if (ay > by) std::swap(ay, by);
    ax = std::max(ax, 0);
    ay = std::max(ay, 0);
    bx = std::min(bx, kWidth - 1);
    by = std::min(by, height_ - 1);
    if (ax > bx || ay > by) return;
    for (int y = ay; y <= by; ++y)
        std::fill(&pixels_[y * kWidth + ax], &pixels_[y * kWidth + bx] + 1,
                  static_cast<std::uint8_t>(c));
    markRows(ay, by);
}

void Screen::plotPoint(float x, float y) {
    // The pen moves even when the point is off the screen, so a turtle path may start outside and
    // come into view.
    penX_ = Pixel(x);
    penY_ = Pixel(y);
    setPixel(penX_, penY_, colour_);
    ++version_;
}

void Screen::drawCircle(float x, float y, float radius) {
    const int cx = Pixel(x), cy = Pixel(y), r = Pixel(radius);
    if (r < 0) return;
    // Midpoint circle: the eight octants of the same error walk.
    int px = r, py = 0, err = 1 - r;
    // Only one octant is walked, the others being mirrored. For radius 3 it gives (3,0), (3,1) and
    // (2,2), then stops as px falls below py. Radius 0 gives the centre pixel alone.
    while (px >= py) {
        const int pts[8][2] = {{px, py},   {py, px},   {-py, px}, {-px, py},
                               {-px, -py}, {-py, -px}, {py, -px}, {px, -py}};
        for (const auto& p : pts) setPixel(cx + p[0], cy + p[1], colour_);
        ++py;
        if (err < 0) {
            err += 2 * py + 1;
        } else {
            --px;
            err += 2 * (py - px) + 1;
        }
    }
    ++version_;
}

void Screen::drawTurtle(std::string_view commands) {
    std::size_t i = 0;
    while (i < commands.size()) {
        const char letter =
            static_cast<char>(std::toupper(static_cast<unsigned char>(commands[i])));
        // Stepping past the letter here lets the default case below continue the outer loop
        // without reading it again.
        ++i;
        int dx = 0, dy = 0;
        switch (letter) {
            case 'U':
                dy = -1;
                break;
            case 'D':
                dy = 1;
                break;
            case 'L':
                dx = -1;
                break;
            case 'R':
                dx = 1;
                break;
            case 'E':
                dx = 1, dy = -1;
                break;
            case 'F':
                dx = 1, dy = 1;
                break;
            case 'G':
                dx = -1, dy = 1;
                break;
            case 'H':
                dx = -1, dy = -1;
                break;
            default:
                continue;  // blanks and anything unknown
        }
        int count = 0;
        bool hasDigits = false;
        while (i < commands.size() && commands[i] >= '0' && commands[i] <= '9') {
            // Capping after each digit keeps a long run of digits from overflowing.
            count = std::min(count * 10 + (commands[i] - '0'), kFar);
            hasDigits = true;
            ++i;
        }
        // A bare letter moves one pixel, while an explicit 0 moves none but still draws the pen's
        // pixel. Digits must follow directly: "U 10" moves up by 1 and then skips the 1 and the 0
        // as unknown.
        if (!hasDigits) count = 1;
        const int nx = penX_ + dx * count, ny = penY_ + dy * count;
        lineInts(penX_, penY_, nx, ny, colour_);
        // The line is drawn to its full end before the pen is limited. restore() refuses a pen
        // beyond this range, so a saved screen depends on the limit.
        penX_ = std::clamp(nx, -kFar, kFar);
        penY_ = std::clamp(ny, -kFar, kFar);
    }
}

// Any size but 20 x 20 draws nothing. After the two size words each row takes 12 bytes, 3 for each
// of 4 planes, with the low byte of a word first. Row 1, plane 2, column 9 is byte 12 + 6 + 1 =
// 19, the high byte of word 11, under mask 0x40.
void Screen::putImage(int x, int y, const std::int16_t* image, PutMode mode) {
    const int width = image[0], height = image[1];
    if (width != 20 || height != 20) return;
    const auto byteAt = [image](int index) {
        const auto word = static_cast<std::uint16_t>(image[2 + index / 2]);
        return static_cast<std::uint8_t>(index % 2 == 0 ? word & 0xFF : word >> 8);
    };
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 20; ++column) {
            int colour = 0;
            for (int plane = 0; plane < 4; ++plane) {
                const std::uint8_t b = byteAt(row * 12 + plane * 3 + column / 8);
                if (b & (0x80 >> (column % 8))) colour |= 1 << plane;
            }
            const int px = x + column, py = y + row;
            if (px < 0 || px >= kWidth || py < 0 || py >= height_) continue;
            // Putting the same image twice at one place in this mode brings back what was there.
            // Opaque mode writes colour 0 too, so it has no transparent pixels.
            if (mode == PutMode::Xor) colour ^= pixels_[py * kWidth + px];
            pixels_[py * kWidth + px] = static_cast<std::uint8_t>(colour);
        }
    }
    markRows(y, y + 19);
}

namespace {
// Mode, colour, cursor row and column, then pen x and y: 14 bytes. The offsets read in restore()
// must follow this order and these sizes.
constexpr std::size_t kSavedHead = 1 + 1 + 2 + 2 + 4 + 4;
constexpr std::size_t kSavedPixels = Screen::kWidth * Screen::kMaxHeight / 2;  // two a byte

void PutInt(std::string& to, std::int64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads low byte first, as PutInt writes, and extends the sign: the two bytes of -2 read as
// 0xFFFE, the xor gives 0x7FFE, and taking off 0x8000 gives -2. The caller makes sure that the
// bytes are there.
std::int64_t TakeInt(std::string_view from, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(from[at + i])) << (8 * i);
    const std::uint64_t sign = 1ull << (8 * bytes - 1);
    return static_cast<std::int64_t>((value ^ sign) - sign);
}
}  // namespace

std::string Screen::saved() const {
    std::string bytes;
    bytes.reserve(kSavedHead + kSavedPixels);
    bytes.push_back(static_cast<char>(mode_));
    bytes.push_back(static_cast<char>(colour_));
    PutInt(bytes, cursorRow_, 2);
    PutInt(bytes, cursorColumn_, 2);
    PutInt(bytes, penX_, 4);
    PutInt(bytes, penY_, 4);
    // The even pixel takes the low four bits and its right neighbour the high four: colours 3 and
    // 10 become 0xA3. Text screens store their unused rows as well, so the length is the same in
    // each mode.
    for (std::size_t i = 0; i < pixels_.size(); i += 2)
        bytes.push_back(static_cast<char>(pixels_[i] | pixels_[i + 1] << 4));
    return bytes;
}

bool Screen::restore(std::string_view bytes) {
    // Each check comes before the first change, which is what leaves the screen untouched on
    // failure. The exact length also makes the fixed offsets below valid.
    if (bytes.size() != kSavedHead + kSavedPixels) return false;
    const int mode = static_cast<std::uint8_t>(bytes[0]);
    const int colour = static_cast<std::uint8_t>(bytes[1]);
    if (mode > static_cast<int>(ScreenMode::Text40) || colour > 15) return false;
    const bool graphics = mode == static_cast<int>(ScreenMode::Graphics);
    const int rows = graphics ? 30 : 25;
    const int columns = mode == static_cast<int>(ScreenMode::Text40) ? 40 : 80;
    const auto row = static_cast<int>(TakeInt(bytes, 2, 2));
    const auto column = static_cast<int>(TakeInt(bytes, 4, 2));
    const auto penX = static_cast<int>(TakeInt(bytes, 6, 4));
    const auto penY = static_cast<int>(TakeInt(bytes, 10, 4));
    // The cursor stands one past the last column after a line's last character.
    if (row < 1 || row > rows || column < 1 || column > columns + 1) return false;
    if (std::abs(penX) > kFar || std::abs(penY) > kFar) return false;
    if (graphics)
        setGraphicsMode();
    else
        setTextMode(columns);
    // These must follow the mode change, which resets the colour and the cursor and clears the
    // pixels.
    colour_ = colour;
    cursorRow_ = row;
    cursorColumn_ = column;
    penX_ = penX;
    penY_ = penY;
    for (std::size_t i = 0; i < kSavedPixels; ++i) {
        const auto pair = static_cast<std::uint8_t>(bytes[kSavedHead + i]);
        pixels_[2 * i] = pair & 15;
        pixels_[2 * i + 1] = pair >> 4;
    }
    markAllChanged();
    ++version_;
    return true;
}

}  // namespace brevanox
