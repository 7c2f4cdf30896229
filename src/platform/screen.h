#pragma once
// The indexed framebuffer and every drawing operation the game uses. It is plain code shared by
// all backends: a backend only shows what is here (and may ask which rows changed).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brevanox {

enum class ScreenMode { Graphics, Text80, Text40 };
enum class PutMode { Opaque, Xor };

// The standard VGA default palette, colour numbers 0 to 15.
struct Rgb {
    std::uint8_t r, g, b;
};
extern const std::array<Rgb, 16> kPalette;

class Screen {
public:
    static constexpr int kWidth = 640;
    static constexpr int kMaxHeight = 480;

    Screen() { setGraphicsMode(); }

    // Modes. Graphics: 640 x 480 with an 80 x 30 grid of 8 x 16 cells; text screens: 640 x 400,
    // 25 rows of 80 cells of 8 x 16 or 40 cells of 16 x 16 (each glyph doubled in width).
    void setGraphicsMode();
    void setTextMode(int columns);
    ScreenMode mode() const { return mode_; }
    int width() const { return kWidth; }
    int height() const { return height_; }
    int textColumns() const { return columns_; }
    int textRows() const { return rows_; }

    void clearScreen();
    void setColor(int colour) { colour_ = colour & 15; }
    int color() const { return colour_; }

    // Text: rows and columns from 1. Each character cell is painted whole over black.
    void moveTextCursor(int row, int column);
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    void printText(std::string_view text, bool lineEnd = false);
    // Right-aligned in a field of the given width, minus sign in front of a negative number;
    // a number wider than its field shows its last digits.
    void printNumber(int width, int number);

    // Drawing. Corners are inclusive and may come in either order; colour -1 means the current
    // colour. Real coordinates are rounded to the nearest pixel, halves to even; whatever lies
    // off the screen is not drawn.
    void drawLine(float x1, float y1, float x2, float y2, int colour = -1);
    void drawBox(float x1, float y1, float x2, float y2, int colour = -1);
    void fillBox(float x1, float y1, float x2, float y2, int colour = -1);
    void plotPoint(float x, float y);  // also moves the turtle's pen there
    void drawCircle(float x, float y, float radius);
    // U D L R E F G H with pixel counts, letters in either case, separated by blanks.
    void drawTurtle(std::string_view commands);
    // A 20 x 20 cell image in the 122-word planar format, top-left pixel at (x, y).
    void putImage(int x, int y, const std::int16_t* image, PutMode mode);

    std::uint8_t pixel(int x, int y) const { return pixels_[y * kWidth + x]; }
    const std::uint8_t* pixels() const { return pixels_.data(); }

    // Change tracking for presenting: which rows changed since the last take.
    bool changed() const { return anyDirty_; }
    bool rowDirty(int y) const { return dirty_[y]; }
    void clearDirty();
    // Every row counts as changed, as after a picture was put in the screen's place.
    void markAllChanged() { markRows(0, kMaxHeight - 1); }
    std::uint64_t version() const { return version_; }

    // The whole screen as bytes (its mode, colour, cursor, pen and every pixel), for a replay
    // that starts where an earlier run left off; restore() takes them back, false (and the
    // screen unchanged) for bytes no screen could have written.
    std::string saved() const;
    bool restore(std::string_view bytes);

private:
    void setPixel(int x, int y, int colour);
    void markRows(int y1, int y2);
    void lineInts(int x1, int y1, int x2, int y2, int colour);
    void drawGlyph(int row, int column, unsigned char character);

    std::array<std::uint8_t, kWidth * kMaxHeight> pixels_{};
    std::array<bool, kMaxHeight> dirty_{};
    bool anyDirty_ = true;
    std::uint64_t version_ = 0;
    ScreenMode mode_ = ScreenMode::Graphics;
    int height_ = kMaxHeight;
    int columns_ = 80;
    int rows_ = 30;
    int cellWidth_ = 8;
    int colour_ = 15;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    int penX_ = 0;
    int penY_ = 0;
};

}  // namespace brevanox
