/*
 * Prints the title word, the version line and a welcome screen built from both. The two printers
 * write from wherever the text cursor stands, so the caller places it first, and both leave colour
 * 15 set for the text that follows.
 */
#include "screens/title.h"

#include <array>

#include "app/game.h"

namespace brevanox {

namespace {
constexpr std::array<int, 8> kLetterColours{4, 6, 14, 10, 2, 3, 9, 5};
constexpr const char* kWord = "BREVANOX";
}  // namespace

void PrintTitleWord(Game& game) {
    Screen& screen = game.screen();
    // The 8 is the length of both the word and the colour table; a word of another length needs
    // all three changed together.
    for (int i = 0; i < 8; ++i) {
        screen.setColor(kLetterColours[i]);
        screen.printText(std::string(1, kWord[i]));
    }
    screen.setColor(15);
}

void ShowVersionLine(Game& game) {
    Screen& screen = game.screen();
    screen.setColor(7);
    screen.printText("DOS version 1.0", true);
    screen.setColor(15);
    screen.printText("", true);
    screen.printText("", true);
}

void ShowWelcome(Game& game) {
    game.platform.setGraphicsScreen();
    Screen& screen = game.screen();
    screen.clearScreen();
    screen.moveTextCursor(1, 23);
    screen.printText("Welcome to ");
    PrintTitleWord(game);
    screen.printText(".  ");
    ShowVersionLine(game);
}

// Placeholder until the title screen lands: the version line only.
void DrawTitleScreen(Game& game) {
    game.screen().moveTextCursor(4, 34);
    ShowVersionLine(game);
}

}  // namespace brevanox
