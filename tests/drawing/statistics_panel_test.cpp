// The statistics panel beside the well: where each count stands, how a long count fits its
// field, and the outline pictures and icons beside the counts.
#include "drawing/statistics_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/game_fixture.h"
#include "support/script_run.h"
#include "tables/cell_images.h"

namespace brevanox {
namespace {

using testing::GameFixture;
using testing::ReadTextRow;

class StatisticsPanelTest : public GameFixture {
protected:
    std::string Field(int row, int column) {
        return ReadTextRow(screen(), row, column, column + 3);
    }
};

std::string Right4(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%4d", n);
    return text;
}

struct CountPlace {
    int index, row, column;
};

TEST_F(StatisticsPanelTest, EveryCountStandsInItsOwnField) {
    for (int i = 0; i <= 32; ++i) game().play.blockCounts[i] = static_cast<std::int16_t>(3 * i + 1);
    game().play.blockCounts[0] = 4711;
    ShowStatisticsPanel(game());
    // Counts 1 to 16 down the left column from row 7, 17 to 32 down the right one.
    for (int i = 1; i <= 32; ++i) {
        const int row = i <= 16 ? i + 6 : i - 10;
        const int column = i <= 16 ? 8 : 18;
        EXPECT_EQ(Field(row, column), Right4(3 * i + 1)) << "count " << i;
    }
    const CountPlace corners[] = {{1, 7, 8},    {16, 22, 8},  {17, 7, 18}, {29, 19, 18},
                                  {30, 20, 18}, {31, 21, 18}, {32, 22, 18}};
    for (const auto& place : corners)
        EXPECT_EQ(Field(place.row, place.column), Right4(3 * place.index + 1))
            << "count " << place.index;
    EXPECT_EQ(Field(24, 18), "4711");
    EXPECT_EQ(ReadTextRow(screen(), 24, 16, 16), "\xE4");  // the sum sign
    for (int row = 7; row <= 24; ++row)
        for (int column : {8, 11, 18, 21}) {
            const int colour = CellColour(row, column);
            EXPECT_TRUE(colour == 0 || colour == 15) << row << "," << column;
        }
}

TEST_F(StatisticsPanelTest, ALongCountShowsItsLastFourDigitsWithinItsField) {
    const struct {
        int count;
        const char* shown;
    } cases[] = {{0, "   0"}, {9999, "9999"}, {10000, "0000"}, {12345, "2345"}, {32767, "2767"}};
    for (const auto& c : cases) {
        screen().clearScreen();
        game().play.blockCounts[0] = static_cast<std::int16_t>(c.count);
        game().play.blockCounts[16] = static_cast<std::int16_t>(c.count);
        game().play.blockCounts[17] = static_cast<std::int16_t>(c.count);
        ShowBlockCount(game(), 16);
        ShowCount(game(), 17);
        EXPECT_EQ(ReadTextRow(screen(), 22, 7, 12), " " + std::string(c.shown) + " ") << c.count;
        EXPECT_EQ(ReadTextRow(screen(), 7, 17, 22), " " + std::string(c.shown) + " ") << c.count;
        EXPECT_EQ(ReadTextRow(screen(), 24, 17, 22), " " + std::string(c.shown) + " ") << c.count;
    }
}

TEST_F(StatisticsPanelTest, ABlockCountShowsOnlyTheTotalAndThatCount) {
    for (int i = 0; i <= 32; ++i) game().play.blockCounts[i] = 5;
    ShowBlockCount(game(), 30);
    EXPECT_EQ(Field(24, 18), "   5");
    EXPECT_EQ(Field(20, 18), "   5");
    for (int row = 1; row <= 30; ++row) {
        if (row == 20 || row == 24) continue;
        EXPECT_EQ(ReadTextRow(screen(), row, 1, 30), std::string(30, ' ')) << "row " << row;
    }
    // Nothing but text: no frame, no pictures.
    EXPECT_EQ(screen().pixel(25, 85), 0);
    EXPECT_EQ(screen().pixel(42, 101), 0);
}

TEST_F(StatisticsPanelTest, ThePanelClearsTheWholeAreaLeftOfTheWellAndNoMore) {
    for (const int originX : {200, 220, 240}) {
        screen().fillBox(0, 0, 639, 479, 4);
        game().well.originX = static_cast<std::int16_t>(originX);
        ShowStatisticsPanel(game());
        EXPECT_EQ(screen().pixel(originX - 4, 0), 0) << originX;
        EXPECT_EQ(screen().pixel(originX - 4, 479), 0) << originX;
        EXPECT_EQ(screen().pixel(0, 479), 0) << originX;
        EXPECT_EQ(screen().pixel(190, 50), 0) << originX;
        EXPECT_EQ(screen().pixel(originX - 3, 0), 4) << originX;
        EXPECT_EQ(screen().pixel(originX - 3, 479), 4) << originX;
    }
}

// The pixels of one colour inside a rectangle: how many, and their bounding box.
struct Extent {
    int count = 0, left = 640, right = -1, top = 480, bottom = -1;
};

Extent ExtentOf(const Screen& screen, int colour, int x1, int y1, int x2, int y2) {
    Extent e;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (screen.pixel(x, y) == colour) {
                ++e.count;
                e.left = std::min(e.left, x), e.right = std::max(e.right, x);
                e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
            }
    return e;
}

TEST_F(StatisticsPanelTest, EachKindsPictureIsCentredBesideItsCountInItsLightColour) {
    DrawStatisticsPictures(game());
    // Kind 1: a single outline square, a ring of 12 pixels round 2 x 2 black ones.
    for (int y = 101; y <= 104; ++y)
        for (int x = 42; x <= 45; ++x) {
            const bool inside = x >= 43 && x <= 44 && y >= 102 && y <= 103;
            EXPECT_EQ(screen().pixel(x, y), inside ? 0 : 9) << x << "," << y;
        }
    for (int kind = 1; kind <= kBlockKinds; ++kind) {
        const int row = kind <= 16 ? kind + 6 : kind - 10;
        const double centreX = kind <= 16 ? 43.5 : 123.5;
        const int colour = ChooseCellImage(kind, kOrdinary) + 9;
        // The strip of the count's text row between the frame and the count.
        const int x1 = kind <= 16 ? 26 : 106, x2 = x1 + 29;
        const int y1 = 16 * (row - 1), y2 = 16 * row - 1;
        const Extent e = ExtentOf(screen(), colour, x1, y1, x2, y2);
        const int squares = game().catalogue.kinds[kind].count;
        EXPECT_EQ(e.count, 12 * squares) << "kind " << kind;
        EXPECT_EQ((e.left + e.right) / 2.0, centreX) << "kind " << kind;
        // One pixel above the middle of the text row.
        EXPECT_EQ((e.top + e.bottom) / 2.0, 16 * row - 9.5) << "kind " << kind;
        EXPECT_EQ(ExtentOf(screen(), 0, x1, y1, x2, y2).count, 30 * 16 - 12 * squares)
            << "kind " << kind << ": another colour in its strip";
    }
}

TEST_F(StatisticsPanelTest, FrameSeparatorAndIconsStandWhereTheyBelong) {
    DrawStatisticsPictures(game());
    // The frame (25, 85) to (180, 395) and the separator over the total.
    for (const auto& [x, y] : {std::pair{25, 85},
                               {180, 85},
                               {25, 395},
                               {180, 395},
                               {100, 85},
                               {25, 200},
                               {180, 300},
                               {100, 395},
                               {35, 360},
                               {170, 360}})
        EXPECT_EQ(screen().pixel(x, y), 15) << x << "," << y;
    EXPECT_EQ(screen().pixel(34, 360), 0);
    EXPECT_EQ(screen().pixel(171, 360), 0);
    EXPECT_EQ(screen().pixel(26, 86), 0);
    // The bomb: a grey circle of radius 5 round (123, 310), beside count 30.
    const Extent bomb = ExtentOf(screen(), 8, 106, 304, 135, 319);
    EXPECT_EQ(bomb.left, 118);
    EXPECT_EQ(bomb.right, 128);
    EXPECT_EQ(bomb.top, 305);
    EXPECT_EQ(bomb.bottom, 315);
    EXPECT_EQ(screen().pixel(123, 310), 0);
    // The weight: a white outline 10 wide from y 321 to 330, beside count 31.
    const Extent weight = ExtentOf(screen(), 15, 106, 320, 135, 335);
    EXPECT_EQ(weight.left, 118);
    EXPECT_EQ(weight.right, 128);
    EXPECT_EQ(weight.top, 321);
    EXPECT_EQ(weight.bottom, 330);
    // The water balloon: light cyan from y 337 to 346, beside count 32.
    const Extent balloon = ExtentOf(screen(), 11, 106, 336, 135, 351);
    EXPECT_EQ(balloon.top, 337);
    EXPECT_EQ(balloon.bottom, 346);
    EXPECT_EQ(balloon.left, 118);
    EXPECT_EQ(balloon.right, 128);
    EXPECT_EQ(screen().pixel(118, 337), 11);  // the tied neck at the top
    EXPECT_EQ(screen().pixel(128, 337), 11);
    // The colour is white again afterwards.
    EXPECT_EQ(screen().color(), 15);
}

}  // namespace
}  // namespace brevanox
