/*
 * Shows the help text under the welcome line and waits for a key. ShowWelcome clears the screen
 * and leaves the text cursor at row 4, and the lines printed here follow on from there, so the row
 * numbers given for the texts depend on that call. The key that ends the wait is stored in the
 * game's menu state for the caller to find.
 */
#include "title/help.h"

#include <array>

#include "platform/key_waits.h"
#include "state/game.h"
#include "title/title.h"

namespace brevanox {

namespace {

// Rows 4 to 10: what the game is about, two paragraphs.
constexpr std::array<const char*, 7> kDescription = {
    "   Brevanox is a game of falling polyomino blocks, each of 1 to 5 connected",
    "squares. The objective is to stay in the game by removing full rows. A game",
    "of tetrominoes only (blocks of 4 connected squares) is one of its variants.",
    "   It is more challenging than that, because it has 29 kinds of blocks and",
    "bombs, weights and water balloons besides. You can adjust the difficulty to",
    "your own skill on the preference screen, from a plain tetromino game up to a",
    "very hard one.",
};

}  // namespace

// Rows 12 to 16: the keys of play.
const std::array<const char*, 5> kHelpKeyControlLines = {
    "Key Control   4, J = left             6, L = right",
    "              5, K = rotate ccw       8, I = rotate cw ",
    "              -, P = flip horizontal  +, ; = flip vertical",
    "              7, U = zoom left        9, O = zoom right ",
    "              2, , = down         space, 0 = drop",
};

void ShowHelp(Game& game) {
    ShowWelcome(game);
    Screen& screen = game.screen();
    screen.setColor(15);
    for (const char* line : kDescription) screen.printText(line, true);
    // The empty line takes row 11 and separates the description from the list of keys.
    screen.printText("", true);
    for (const char* line : kHelpKeyControlLines) screen.printText(line, true);
    screen.moveTextCursor(29, 1);
    screen.printText("    Press any key to continue.");
    // A key pressed before the screen was complete does not count.
    EmptyKeyBuffer(game.platform);
    // The platform is told the kind of wait before the wait begins, since WaitForKey returns only
    // with a key.
    game.platform.waitingFor(KeyWait::AnyKey);
    game.menu.lastKey = WaitForKey(game.platform);
}

}  // namespace brevanox
