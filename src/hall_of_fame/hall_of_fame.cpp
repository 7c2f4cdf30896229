/*
 * Enters a finished game's score into the saved list and lets the player type a name for it.
 * EndOfGameEntry drives this: InsertIntoHallOfFame makes room, ShowHallOfFame draws the list,
 * TypeName reads the keys, and FinishEntry stores and saves. The name being typed lives in
 * game.hallEntry until FinishEntry copies it into the list. Places count from 1, and 0 means no
 * place.
 */
#include "hall_of_fame/hall_of_fame.h"

#include "platform/key_waits.h"
#include "platform/keys.h"
#include "platform/numbers.h"
#include "settings/settings_file.h"
#include "state/game.h"
#include "title/redraw_screen.h"

namespace brevanox {

namespace {

constexpr int kNameColumn = 8;
constexpr int kScoreColumn = 30;

// Places take every other row: place 1 is on row 4, place 10 on row 22.
int PlaceRow(int place) {
    return 2 * place + 2;
}

// What the entry holds when it ends: the name into its place, the save.
void FinishEntry(Game& game, int place) {
    HallEntryState& entry = game.hallEntry;
    // Copied before SaveSettingsFile, or the saved place would have an empty name.
    game.settings.hallOfFame[place].name = entry.name;
    entry.typing = false;
    entry.newPlace = 0;
    game.screen().setColor(15);
    SaveSettingsFile(game);
}

// Reads the name into game.hallEntry.name on the typing row of `place` until Enter or Ctrl-C.
void TypeName(Game& game, int place) {
    Screen& screen = game.screen();
    HallEntryState& entry = game.hallEntry;
    const int row = PlaceRow(place);
    // Stays at kNameColumn plus the length of the name, which holds because EndOfGameEntry clears
    // the name first.
    int column = kNameColumn;
    screen.setColor(14);
    for (;;) {
        screen.moveTextCursor(row, column);
        screen.printText("_");
        for (;;) {
            const unsigned char c = WaitForCharacter(game.platform);
            // Blanks the underscore and steps left, where the outer loop draws it over the removed
            // letter: after AB it moves from column 10 to 9.
            if (c == key::kBackspace && !entry.name.empty()) {
                screen.moveTextCursor(row, column);
                screen.printText(" ");
                --column;
                entry.name.pop_back();
                break;
            }
            if (c == key::kEnter || c == key::kCtrlC) {
                screen.moveTextCursor(row, column);
                screen.printText(" ");
                return;
            }
            // At full length new characters are dropped, while Backspace and Enter, tested above,
            // still work.
            if (c < 32 || static_cast<int>(entry.name.size()) >= kMaxNameLength) continue;
            screen.moveTextCursor(row, column);
            screen.printText(std::string(1, static_cast<char>(c)));
            ++column;
            entry.name.push_back(static_cast<char>(c));
            break;
        }
    }
}

}  // namespace

void ShowHallOfFame(Game& game) {
    Screen& screen = game.screen();
    game.platform.setTextScreen(40);
    screen.clearScreen();
    screen.moveTextCursor(1, 9);
    screen.setColor(4);
    screen.printText("Brevanox");
    screen.setColor(9);
    screen.printText(" Hall of Fame", true);
    for (int place = 1; place <= kPlaces; ++place) {
        const HallOfFamePlace& entry = game.settings.hallOfFame[place];
        const int row = PlaceRow(place);
        screen.setColor(place == game.hallEntry.newPlace ? 14 : 15);
        // The last digit of the place number stands in column 6.
        screen.moveTextCursor(row, place < 10 ? 5 : 4);
        screen.printText(FormatPlainNumber(place));
        screen.moveTextCursor(row, kNameColumn);
        screen.printText(entry.name);
        screen.moveTextCursor(row, kScoreColumn);
        screen.printText(FormatPlainNumber(entry.score));
    }
}

int InsertIntoHallOfFame(Game& game, std::int16_t score) {
    HallOfFame& list = game.settings.hallOfFame;
    int place = 1;
    while (place <= kPlaces && list[place].score >= score) ++place;
    // With scores 900, 700, 500 and a new 700, the first two are not lower, so the place is 3.
    if (place > kPlaces) return 0;
    // Runs from the bottom up so that each entry is copied before it is overwritten; the other way
    // would repeat one entry down the list.
    for (int i = kPlaces; i > place; --i) list[i] = list[i - 1];
    list[place] = HallOfFamePlace{"", score};
    return place;
}

void EndOfGameEntry(Game& game) {
    HallEntryState& entry = game.hallEntry;
    const int place = InsertIntoHallOfFame(game, game.play.score);
    if (place == 0) return;  // only a score above the tenth place comes here
    // Set before ShowHallOfFame, which picks the new row's colour by it.
    entry.newPlace = static_cast<std::int16_t>(place);
    entry.name.clear();
    ShowHallOfFame(game);
    game.play.gameRunning = 0;
    entry.typing = true;
    game.platform.waitingFor(KeyWait::Name);
    try {
        TypeName(game, place);
    } catch (const WindowClosed&) {
        // A score that reached the list is kept, with the name as far as it was typed.
        FinishEntry(game, place);
        throw;
    }
    FinishEntry(game, place);
    game.platform.setGraphicsScreen();
    RedrawScreen(game);
}

}  // namespace brevanox
