/*
 * Prints the word letter by letter, since each letter needs its own colour set first; colours and
 * letters are paired by index.
 */
#include "drawing/title_word.h"

#include <array>
#include <string>

#include "state/game.h"

namespace brevanox {

namespace {
constexpr std::array<int, 8> kLetterColours{4, 6, 14, 10, 2, 3, 9, 5};
constexpr const char* kWord = "BREVANOX";
}  // namespace

void PrintTitleWord(Game& game) {
    Screen& screen = game.screen();
    for (int i = 0; i < 8; ++i) {
        screen.setColor(kLetterColours[i]);
        screen.printText(std::string(1, kWord[i]));
    }
    screen.setColor(15);
}

}  // namespace brevanox
