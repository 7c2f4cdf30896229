// The playing screen: frames, preview and score boxes, the coming blocks, the score field and
// the status texts, for every well size.
#include "drawing/playing_screen.h"

#include <algorithm>
#include <string>

#include "support/play_fixture.h"
#include "support/script_run.h"
#include "title/redraw_screen.h"

namespace brevanox {
namespace {

using testing::PlayTest;
using testing::ReadTextRow;

class PlayingScreenTest : public PlayTest {
protected:
    int Pixel(int x, int y) const { return platform.view().pixel(x, y); }

    // Every pixel of the box outline (inclusive corners) has `colour`.
    bool BoxOutline(int x1, int y1, int x2, int y2, int colour) const {
        // The corners are included and only the four edges are read, so nested frames can be
        // checked one at a time whatever lies between them. Colour 0 asks for a black outline.
        for (int x = x1; x <= x2; ++x)
            if (Pixel(x, y1) != colour || Pixel(x, y2) != colour) return false;
        for (int y = y1; y <= y2; ++y)
            if (Pixel(x1, y) != colour || Pixel(x2, y) != colour) return false;
        return true;
    }

    struct Extent {
        // A box with nothing lit keeps these values, whose sum of 9998 fails the centring checks
        // instead of passing them by accident.
        int minX = 9999, maxX = -1, minY = 9999, maxY = -1;
    };
    Extent Lit(int x1, int y1, int x2, int y2) const {
        Extent e;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (Pixel(x, y) != 0) {
                    e.minX = std::min(e.minX, x), e.maxX = std::max(e.maxX, x);
                    e.minY = std::min(e.minY, y), e.maxY = std::max(e.maxY, y);
                }
        return e;
    }
};

TEST_F(PlayingScreenTest, BothFramesLieAroundTheWellInEverySize) {
    struct Case {
        // Each inner frame lies one pixel outside the cells: for size 1 the well fills x 220 to
        // 419 and y 40 to 439, which is 10 by 20 cells of 20 pixels.
        int size, x1, y1, x2, y2;  // inner frame
    } cases[] = {{0, 239, 59, 400, 420}, {1, 219, 39, 420, 440}, {2, 199, 19, 440, 460}};
    for (const Case& c : cases) {
        StartEmptyGame(c.size);
        // From the inner frame outwards the outlines alternate white, black, white, black. The
        // last check, one pixel inside, is the black rim of the empty well.
        EXPECT_TRUE(BoxOutline(c.x1, c.y1, c.x2, c.y2, 15)) << c.size;
        EXPECT_TRUE(BoxOutline(c.x1 - 1, c.y1 - 1, c.x2 + 1, c.y2 + 1, 0)) << c.size;
        EXPECT_TRUE(BoxOutline(c.x1 - 2, c.y1 - 2, c.x2 + 2, c.y2 + 2, 15)) << c.size;
        EXPECT_TRUE(BoxOutline(c.x1 - 3, c.y1 - 3, c.x2 + 3, c.y2 + 3, 0)) << c.size;
        EXPECT_TRUE(BoxOutline(c.x1 + 1, c.y1 + 1, c.x2 - 1, c.y2 - 1, 0)) << c.size;
        EXPECT_EQ(ReadTextRow(platform.view(), 1, 37, 44), "BREVANOX");
        EXPECT_TRUE(BoxOutline(500, 360, 620, 420, 15));
    }
}

TEST_F(PlayingScreenTest, PreviewBoxesFollowShowNext) {
    for (int showNext : {0, 1, 2}) {
        game.settings.current[kShowNext] = static_cast<std::int16_t>(showNext);
        StartEmptyGame(1);  // two single squares coming
        EXPECT_EQ(BoxOutline(500, 80, 620, 160, 15), showNext > 0) << showNext;
        EXPECT_EQ(BoxOutline(500, 220, 620, 300, 15), showNext > 1) << showNext;
        // A coming single square fills x 550 to 569, y 110 to 129 (and 250 to 269 below).
        EXPECT_EQ(ShowsImage(550, 110, ChooseCellImage(1, kOrdinary)), showNext > 0) << showNext;
        EXPECT_EQ(ShowsImage(550, 250, ChooseCellImage(1, kOrdinary)), showNext > 1) << showNext;
        if (showNext == 0) {
            // 121 by 221 pixels from (500, 80) reach to (620, 300): both preview boxes and the gap
            // between them.
            EXPECT_TRUE(IsBlack(500, 80, 121, 221));
        }
        EXPECT_TRUE(BoxOutline(500, 360, 620, 420, 15));
    }
}

TEST_F(PlayingScreenTest, EveryComingBlockSitsCentredInItsBox) {
    StartEmptyGame(1);
    for (int kind = 1; kind <= 29; ++kind) {
        game.queue.next = {static_cast<std::int16_t>(kind), kOrdinary};
        // Counting down from 29 while `next` counts up puts every kind in both boxes.
        game.queue.afterNext = {static_cast<std::int16_t>(30 - kind), kOrdinary};
        ShowNextBlocks(game);
        const Extent first = Lit(501, 81, 619, 159);
        // A block is an even number of pixels wide and high, so it cannot centre on one pixel. A
        // single square at x 550 to 569 and y 110 to 129 gives 1119 and 239; the lower box lies
        // 140 pixels further down, which adds 280 to the y sum.
        EXPECT_EQ(first.minX + first.maxX, 1119) << kind;
        EXPECT_EQ(first.minY + first.maxY, 239) << kind;
        const Extent second = Lit(501, 221, 619, 299);
        EXPECT_EQ(second.minX + second.maxX, 1119) << 30 - kind;
        EXPECT_EQ(second.minY + second.maxY, 519) << 30 - kind;
    }
    // The well's origin and the current special state are as before.
    EXPECT_EQ(game.well.originX, 220);
    // The Medium well's first cell, one pixel inside its frame at (219, 39).
    EXPECT_EQ(game.well.originY, 40);
}

TEST_F(PlayingScreenTest, ComingSpecialsShowTheirOwnPictures) {
    StartEmptyGame(1);
    // The falling block is ordinary here, so the special pictures below can only come from the
    // states queued with the coming blocks. Showing them must leave this state as it was.
    game.play.specialState = kOrdinary;
    game.queue.next = {1, kBombBlock};         // a bomb
    game.queue.afterNext = {3, kWeightBlock};  // a weight three squares wide
    ShowNextBlocks(game);
    EXPECT_TRUE(ShowsImage(550, 110, ChooseCellImage(1, kBombBlock)));
    for (int x : {530, 550, 570})
        EXPECT_TRUE(ShowsImage(x, 250, ChooseCellImage(3, kWeightBlock))) << x;
    EXPECT_EQ(game.play.specialState, 0);
}

TEST_F(PlayingScreenTest, TheScoreFieldMovesOneColumnRightFrom100) {
    StartEmptyGame(1);
    struct Case {
        int score;
        int firstColumn;
        std::string text;
    } cases[] = {{5, 67, "    5"}, {99, 67, "   99"}, {100, 68, "  100"}, {32767, 68, "32767"}};
    for (const Case& c : cases) {
        // Empties the field so that each reading comes from this one call and not from digits of
        // the previous score.
        platform.screen().fillBox(500, 380, 620, 400, 0);
        game.play.score = static_cast<std::int16_t>(c.score);
        ShowScore(game);
        EXPECT_EQ(ReadTextRow(platform.view(), 25, c.firstColumn, c.firstColumn + 4), c.text);
        // Read one column wider on each side than either position needs, to catch stray
        // characters: a score of 99 leaves one blank before the field and two after it, 100 leaves
        // two before and one after.
        EXPECT_EQ(ReadTextRow(platform.view(), 25, 66, 73),
                  std::string(c.firstColumn - 66, ' ') + c.text +
                      std::string(73 - c.firstColumn - 4, ' '));
    }
}

TEST_F(PlayingScreenTest, TheStatusLineShowsGameOverAndTheKeysOrTheFallingBlock) {
    StartEmptyGame(1);
    EXPECT_EQ(ReadTextRow(platform.view(), 30), std::string(80, ' '));  // empty in play
    // Columns and rows count from 1 at the well's top left cell, so (5, 1) is drawn at x 220 + 4 x
    // 20 = 300, y 40, and (6, 1) at x 320. Row 0 lies above the well, which is why only two
    // squares are looked for.
    PlacePiece(4, {{5, 0}, {5, 1}, {6, 1}});
    game.play.paused = 1;
    // This call alone must draw the falling block as well as the text, since placing the piece
    // only sets up the game's state.
    ShowStatusLine(game);
    EXPECT_EQ(ReadTextRow(platform.view(), 26, 68, 73), "Paused");
    EXPECT_TRUE(ShowsImage(300, 40, ChooseCellImage(4, kOrdinary)));
    EXPECT_TRUE(ShowsImage(320, 40, ChooseCellImage(4, kOrdinary)));

    // `paused` is still 1 here, so the end of the game has to take precedence over the pause in
    // row 26.
    game.play.gameRunning = 0;
    RedrawScreen(game);
    EXPECT_EQ(ReadTextRow(platform.view(), 26, 67, 75), "Game Over");
    EXPECT_EQ(ReadTextRow(platform.view(), 30, 1, 70), kKeyHelpLine);
    EXPECT_TRUE(IsBlack(300, 40));  // the block of a finished game is not drawn again
}

TEST_F(PlayingScreenTest, BeforeTheFirstGameTheRedrawShowsTheTitleScreenAndTheKeys) {
    // `gameRunning` is 0 after a finished game too; `gamePlayed` is what tells the redraw to show
    // the title screen instead of the playing screen.
    game.play.gamePlayed = 0;
    game.play.gameRunning = 0;
    RedrawScreen(game);
    EXPECT_EQ(ReadTextRow(platform.view(), 30, 1, 70), kKeyHelpLine);
    EXPECT_NE(ReadTextRow(platform.view(), 26, 67, 75), "Game Over");
    EXPECT_TRUE(BoxOutline(500, 360, 620, 420, 0));  // no score box
}

}  // namespace
}  // namespace brevanox
