// The welcome line and the title screen: the product word in its colours, the block letters,
// the emblem of five blocks and the version line.
#include "title/title.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "drawing/title_word.h"
#include "support/game_fixture.h"
#include "support/script_run.h"

namespace brevanox {
namespace {

using testing::GameFixture;
using testing::ReadTextRow;

constexpr std::array<int, 8> kLetterColours{4, 6, 14, 10, 2, 3, 9, 5};

class TitleTest : public GameFixture {};

TEST_F(TitleTest, WelcomeLineKeepsEachPartInItsColour) {
    screen().fillBox(0, 0, 639, 479, 4);  // the welcome screen starts from a cleared screen
    ShowWelcome(game());
    EXPECT_EQ(screen().mode(), ScreenMode::Graphics);
    EXPECT_EQ(ReadTextRow(screen(), 1, 23, 59), "Welcome to BREVANOX.  DOS version 1.0");
    EXPECT_EQ(ReadTextRow(screen(), 1, 1, 22), std::string(22, ' '));
    EXPECT_EQ(ReadTextRow(screen(), 1, 60, 80), std::string(21, ' '));
    for (int column = 23; column <= 32; ++column)  // "Welcome to" (the blank has no colour)
        if (column != 30) {
            EXPECT_EQ(CellColour(1, column), 15) << "column " << column;
        }
    for (int letter = 0; letter < 8; ++letter)
        EXPECT_EQ(CellColour(1, 34 + letter), kLetterColours[letter]) << "letter " << letter;
    EXPECT_EQ(CellColour(1, 42), 15);  // the period
    for (int column = 45; column <= 59; ++column)
        if (column != 48 && column != 56) {
            EXPECT_EQ(CellColour(1, column), 7) << "column " << column;
        }
    // Rows 2 and 3 stay empty; the next text starts at row 4, in white.
    EXPECT_EQ(screen().cursorRow(), 4);
    EXPECT_EQ(screen().cursorColumn(), 1);
    EXPECT_EQ(screen().color(), 15);
    for (int y = 16; y < 480; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(screen().pixel(x, y), 0) << x << "," << y;
}

TEST_F(TitleTest, TitleWordLeavesTheCursorAfterTheXInWhite) {
    screen().moveTextCursor(1, 37);
    PrintTitleWord(game());
    EXPECT_EQ(ReadTextRow(screen(), 1, 37, 44), "BREVANOX");
    EXPECT_EQ(screen().cursorColumn(), 45);
    EXPECT_EQ(screen().color(), 15);
}

// The letter squares: 5 x 5 boxes on a 6-pixel grid, grid column gx at x 6 gx + 222 and grid
// row gy at y 6 gy + 5.
constexpr int SquareX(int gx) {
    return 6 * gx + 222;
}
constexpr int SquareY(int gy) {
    return 6 * gy + 5;
}

TEST_F(TitleTest, EachLetterIsWholeSquaresOfItsColourInsideItsOwnGrid) {
    DrawTitleScreen(game());
    int left = 640, right = -1, top = 480, bottom = -1;
    for (int y = 0; y < 48; ++y)  // above the version line
        for (int x = 0; x < 640; ++x) {
            const int colour = screen().pixel(x, y);
            if (colour == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_EQ(left, 228);
    EXPECT_EQ(right, 412);
    EXPECT_EQ(top, 11);
    EXPECT_EQ(bottom, 39);
    EXPECT_EQ((left + right) / 2.0, 320.0);

    for (int letter = 1; letter <= 8; ++letter) {
        const int colour = kLetterColours[letter - 1];
        int squares = 0;
        bool rowsUsed[6] = {}, columnsUsed[3] = {};
        for (int gx = 4 * letter - 3; gx <= 4 * letter; ++gx)  // with the gap column after it
            for (int gy = 1; gy <= 5; ++gy) {
                // A square is all one colour and its black borders stay black.
                const int first = screen().pixel(SquareX(gx), SquareY(gy));
                for (int dy = 0; dy < 6; ++dy)
                    for (int dx = 0; dx < 6; ++dx) {
                        const int x = SquareX(gx) + dx, y = SquareY(gy) + dy;
                        const int expected = dx == 5 || dy == 5 ? 0 : first;
                        ASSERT_EQ(screen().pixel(x, y), expected)
                            << "letter " << letter << " at " << x << "," << y;
                    }
                if (first == 0) continue;
                EXPECT_EQ(first, colour) << "letter " << letter << " square " << gx << "," << gy;
                EXPECT_LT(gx, 4 * letter) << "letter " << letter << " in the gap column";
                ++squares;
                rowsUsed[gy] = true;
                columnsUsed[(gx - 1) % 4] = true;
            }
        // A capital fills its whole 3 x 5 box: top and bottom rows and both side columns.
        EXPECT_TRUE(rowsUsed[1] && rowsUsed[5]) << "letter " << letter;
        EXPECT_TRUE(columnsUsed[0] && columnsUsed[2]) << "letter " << letter;
        EXPECT_GE(squares, 7) << "letter " << letter;
    }
}

// Which cell image each square of the emblem's 5 x 5 grid shows; '.' the empty corners.
constexpr std::array<const char*, 5> kEmblem = {
    ".YYY.",  // gy 1
    "RYGGG",  // gy 2
    "RYWBG",  // gy 3
    "RRRBG",  // gy 4
    ".BBB.",  // gy 5
};

int EmblemImage(char code) {
    switch (code) {
        case 'W':
            return 6;
        case 'R':
            return 3;
        case 'Y':
            return 5;
        case 'G':
            return 1;
        case 'B':
            return 0;
        default:
            return -1;
    }
}

TEST_F(TitleTest, EmblemFillsItsSquareWithoutTheCornersEachCellItsOwnImage) {
    DrawTitleScreen(game());
    for (int gy = 1; gy <= 5; ++gy)
        for (int gx = 1; gx <= 5; ++gx) {
            const int image = EmblemImage(kEmblem[gy - 1][gx - 1]);
            const int left = 20 * gx + 251, top = 20 * gy + 170;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) {
                    const int expected = image < 0 ? 0 : CellImagePixel(game().images[image], x, y);
                    ASSERT_EQ(screen().pixel(left + x, top + y), expected)
                        << "square " << gx << "," << gy << " pixel " << x << "," << y;
                }
        }
    // Nothing else below the version line: the emblem spans x 271 to 370, y 190 to 289.
    for (int y = 64; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (x < 271 || x > 370 || y < 190 || y > 289) {
                ASSERT_EQ(screen().pixel(x, y), 0) << x << "," << y;
            }
        }
}

TEST_F(TitleTest, EmblemIsDrawnWithXorAndEachDrawingStartsFromTheFirstShape) {
    DrawTitleScreen(game());
    const Screen first = screen();
    // Drawn again over itself, the emblem cancels out while the letters stay.
    DrawTitleScreen(game());
    for (int y = 190; y <= 289; ++y)
        for (int x = 271; x <= 370; ++x) ASSERT_EQ(screen().pixel(x, y), 0) << x << "," << y;
    for (int y = 11; y <= 39; ++y)
        for (int x = 228; x <= 412; ++x) ASSERT_EQ(screen().pixel(x, y), first.pixel(x, y));
    // On a cleared screen every drawing is the same picture.
    screen().clearScreen();
    DrawTitleScreen(game());
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(screen().pixel(x, y), first.pixel(x, y));
}

TEST_F(TitleTest, VersionLineStandsUnderTheWordInGrey) {
    DrawTitleScreen(game());
    EXPECT_EQ(ReadTextRow(screen(), 4, 1, 80),
              std::string(33, ' ') + "DOS version 1.0" + std::string(32, ' '));
    EXPECT_EQ(CellColour(4, 34), 7);
    EXPECT_EQ(CellColour(4, 48), 7);
    EXPECT_EQ(screen().cursorRow(), 7);
    EXPECT_EQ(screen().cursorColumn(), 1);
    EXPECT_EQ(screen().color(), 15);
}

}  // namespace
}  // namespace brevanox
