#include "app/main_loop.h"

#include <cstdio>
#include <exception>

#include "app/game.h"
#include "app/program_ends.h"
#include "platform/keys.h"
#include "play/new_game.h"
#include "play/selection.h"
#include "screen/playing_screen.h"
#include "screen/statistics_panel.h"
#include "screens/hall_of_fame.h"
#include "screens/help.h"
#include "screens/title.h"
#include "settings/preference_screen.h"
#include "settings/settings_file.h"

namespace brevanox {

namespace {

bool IsStartKey(const std::string& key) {
    return key == "\r" || key == "\x03";
}

// The menu key's own action; a start key is left for the loop's test.
void DispatchMenuKey(Game& game) {
    MenuState& menu = game.menu;
    const std::string& key = menu.lastKey;
    if (key == "\x1b") QuitProgram(game);
    if (key == "?" || key == "/") {
        ShowHelp(game);
        if (!IsStartKey(menu.lastKey)) RedrawScreen(game);
    } else if (key == "h" || key == "H") {
        ShowHallOfFame(game);
        std::string next;
        do {
            next = game.platform.pollKey();
        } while (next.size() != 1);
        menu.lastKey = next;
        menu.lastKeyCode = static_cast<std::int16_t>(static_cast<unsigned char>(next[0]));
        if (menu.lastKeyCode != 13 && menu.lastKeyCode != 3) RedrawScreen(game);
    } else if (key == "p" || key == "P") {
        PreferenceScreen(game);
        if (menu.lastKeyCode == 27) RedrawScreen(game);
    } else if (key == "s" || key == "S") {
        if (game.settings.current[kShowStatistics] == 0 && game.play.gamePlayed == 1) {
            game.settings.current[kShowStatistics] = 1;
            ShowStatisticsPanel(game);
            ShowStatusLine(game);
        }
    }
}

}  // namespace

void EmptyKeyBuffer(Game& game) {
    while (!game.platform.pollKey().empty()) {
    }
}

void StartUp(Game& game) {
    ShowWelcome(game);
    BuildCatalogue(game.catalogue);
    BuildPointsTable(game.points);
    BuildDefaultSettings(game.settings.defaults);
    BuildCellImages(game.images);
    LoadSettingsFile(game);
    ComputeSizeThresholds(game);
    RedrawScreen(game);
}

void EndOfGame(Game& game) {
    const bool entersHallOfFame = game.play.score > game.settings.hallOfFame[kPlaces].score;
    try {
        EmptyKeyBuffer(game);
    } catch (const WindowClosed&) {
        // The window closed before the name entry began: the score still goes into the list,
        // with no name, so that it is not lost.
        if (entersHallOfFame) {
            InsertIntoHallOfFame(game, game.play.score);
            SaveSettingsFile(game);
        }
        throw;
    }
    if (entersHallOfFame) EndOfGameEntry(game);
    EmptyKeyBuffer(game);
    Screen& screen = game.screen();
    screen.moveTextCursor(26, 67);
    screen.printText("Game Over");
    game.play.gameRunning = 0;
    ShowStatusLine(game);
}

void MainLoop(Game& game) {
    for (;;) {
        game.play.gameRunning = 0;
        EmptyKeyBuffer(game);
        do {
            game.menu.lastKey = game.platform.pollKey();
            DispatchMenuKey(game);
        } while (!IsStartKey(game.menu.lastKey));
        NewGame(game);
        PlayGame(game);
        EndOfGame(game);
    }
}

int RunProgram(Game& game) {
    try {
        try {
            game.platform.setGraphicsScreen();
        } catch (const std::exception&) {
            FatalExit(game, kNeedsVgaMessage);
        }
        try {
            StartUp(game);
            MainLoop(game);
        } catch (const std::exception&) {
            FatalExit(game, kUnexpectedErrorMessage);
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

}  // namespace brevanox
