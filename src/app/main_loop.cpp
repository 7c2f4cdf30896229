#include "app/main_loop.h"

#include <cstdio>
#include <exception>

#include "drawing/playing_screen.h"
#include "drawing/statistics_panel.h"
#include "hall_of_fame/hall_of_fame.h"
#include "platform/key_waits.h"
#include "platform/keys.h"
#include "platform/program_ends.h"
#include "play/new_game.h"
#include "play/selection.h"
#include "settings/preference_screen.h"
#include "settings/settings_file.h"
#include "state/game.h"
#include "title/help.h"
#include "title/redraw_screen.h"
#include "title/title.h"

namespace brevanox {

namespace {

bool IsStartKey(const std::string& key) {
    return key == OrdinaryKey(key::kEnter) || key == OrdinaryKey(key::kCtrlC);
}

// The menu key's own action; a start key is left for the loop's test.
void DispatchMenuKey(Game& game) {
    MenuState& menu = game.menu;
    const std::string& key = menu.lastKey;
    if (key == OrdinaryKey(key::kEsc)) QuitProgram(game.platform);
    if (key == "?" || key == "/") {
        ShowHelp(game);
        // A start key left behind by the help begins a game at once, so the title screen is not
        // redrawn for it.
        if (!IsStartKey(menu.lastKey)) RedrawScreen(game);
        game.platform.waitingFor(KeyWait::Menu);
    } else if (key == "h" || key == "H") {
        ShowHallOfFame(game);
        game.platform.waitingFor(KeyWait::AnyKey);
        const unsigned char next = WaitForCharacter(game.platform);
        // The key that closes the list replaces the "h", so Enter here both closes it and starts a
        // game. Another "h" only closes it: the loop tests for a start key, then polls afresh.
        menu.lastKey = OrdinaryKey(next);
        menu.lastKeyCode = next;
        if (!IsStartKey(menu.lastKey)) RedrawScreen(game);
        game.platform.waitingFor(KeyWait::Menu);
    } else if (key == "p" || key == "P") {
        PreferenceScreen(game);
        if (menu.lastKeyCode == key::kEsc) RedrawScreen(game);
        game.platform.waitingFor(KeyWait::Menu);
    } else if (key == "s" || key == "S") {
        // The panel can only be switched on here, and only once gamePlayed is 1; otherwise the key
        // does nothing.
        if (game.settings.current[kShowStatistics] == 0 && game.play.gamePlayed == 1) {
            game.settings.current[kShowStatistics] = 1;
            ShowStatisticsPanel(game);
            ShowStatusLine(game);
        }
    }
}

}  // namespace

void StartUp(Game& game) {
    ShowWelcome(game);
    BuildTables(game);
    LoadSettingsFile(game);
    ComputeSizeThresholds(game);
    RedrawScreen(game);
}

void EndOfGame(Game& game) {
    // A tie does not enter: against a score of 500 in that place, 500 stays out and 501 gets in.
    // Both paths below use this one answer.
    const bool entersHallOfFame = game.play.score > game.settings.hallOfFame[kPlaces].score;
    try {
        EmptyKeyBuffer(game.platform);
    } catch (const WindowClosed&) {
        // The window closed before the name entry began: the score still goes into the list,
        // with no name, so that it is not lost.
        if (entersHallOfFame) {
            InsertIntoHallOfFame(game, game.play.score);
            SaveSettingsFile(game);
        }
        // Passed on so that RunProgram still ends the program, with status 0.
        throw;
    }
    if (entersHallOfFame) EndOfGameEntry(game);
    EmptyKeyBuffer(game.platform);
    Screen& screen = game.screen();
    screen.moveTextCursor(26, 67);
    screen.printText("Game Over");
    game.play.gameRunning = 0;
    ShowStatusLine(game);
}

namespace {

// The menu's keys up to a start key, then the game and what follows it.
void MenuAndGame(Game& game) {
    do {
        game.menu.lastKey = game.platform.pollKey();
        DispatchMenuKey(game);
    } while (!IsStartKey(game.menu.lastKey));
    NewGame(game);
    PlayGame(game);
    EndOfGame(game);
}

// The program's endings around `first` and `body`: 0 after QuitProgram (or a closed window), 1
// after FatalExit; an error inside `body` is an unexpected one.
template <class First, class Body>
int WithEndings(Game& game, First first, Body body) {
    try {
        first();
        try {
            body();
        } catch (const std::exception&) {
            FatalExit(game.platform, kUnexpectedErrorMessage);
        }
    } catch (const QuitProgramSignal&) {
        return 0;
    } catch (const WindowClosed&) {
        // Closing the window ends the program as quitting does.
        try {
            game.platform.setTextScreen(80);
            game.screen().clearScreen();
        } catch (...) {
        }
        return 0;
    } catch (const FatalExitSignal& fatal) {
        std::fprintf(stderr, "%s\n", fatal.message.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

void MainLoop(Game& game) {
    for (;;) {
        game.play.gameRunning = 0;
        EmptyKeyBuffer(game.platform);
        game.platform.waitingFor(KeyWait::Menu);
        MenuAndGame(game);
    }
}

int RunProgram(Game& game) {
    const auto graphics = [&game] {
        try {
            game.platform.setGraphicsScreen();
        } catch (const std::exception&) {
            FatalExit(game.platform, kNeedsVgaMessage);
        }
    };
    return WithEndings(game, graphics, [&game] {
        StartUp(game);
        MainLoop(game);
    });
}

int RunProgramFromMenu(Game& game) {
    return WithEndings(
        game, [] {},
        [&game] {
            game.platform.waitingFor(KeyWait::Menu);
            MenuAndGame(game);
            MainLoop(game);
        });
}

}  // namespace brevanox
