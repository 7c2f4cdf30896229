// The soak runner: a bot plays many runs of the whole program on the script backend with random
// keys on every screen, and checks the well after every block cycle. A failing run prints its
// seed and writes the script that reproduces it (`brevanox --script FILE` in an empty
// directory holding the settings file written next to it).
//
//   brevanox_soak [--games N] [--seconds S] [--seed X] [--out DIR]
//   brevanox_soak --write SEED     (BREVANOX.PRF and soak-script.txt of that seed, here)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "platform/script/script_platform.h"
#include "settings/settings_file.h"
#include "state/game.h"

using namespace brevanox;
namespace fs = std::filesystem;

namespace {

// A run of the loop in main ends at whichever limit is met first, games or seconds. Both are
// looked at only between two runs, so the last run finishes and may overshoot them. The seed is
// that of the first run, and each later run adds one.
struct Options {
    long games = 200;
    double seconds = 60;
    std::uint64_t seed = 1;
    fs::path out = "soak-failures";
};

// What the bot presses: mostly the play keys, with the menu and screen keys mixed in, and now
// and then any code at all.
const char* const kPlayKeys[] = {"j", "l", "4", "6", "u", "o", "7", "9", "k",     "i", "5",
                                 "8", "P", "p", "-", ";", "+", ",", "2", "Space", "0", "S",
                                 "J", "L", "K", "I", "U", "O", "j", "l", "u",     "o"};
// Every entry has the same chance, so a repeated entry is a weight: Enter stands here three times
// and is drawn three times as often as Tab. Adding, removing or moving an entry changes the script
// that a given seed produces.
const char* const kOtherKeys[] = {
    "Enter", "Enter", "Enter", "?",    "/",     "h",     "H",         "p",   "P",      "s",  "D",
    "d",     "Up",    "Down",  "Left", "Right", "Space", "Backspace", "Tab", "Ctrl-C", "F1", "F5",
    "F10",   "F11",   "F12",   "Home", "End",   "PgUp",  "PgDn",      "Ins", "Del",    "`"};

// Builds the text of a settings file in the order 20 numbers, 10 names, 10 scores, one to a line.
// It draws from the same generator as RandomScript and must be called before it, or a seed no
// longer gives the same pair.
std::string RandomSettingsFile(std::mt19937_64& rng) {
    // Gives 0 to n - 1, so n must be above zero. It uses the generator's raw output, which the C++
    // standard fixes, so a seed does not depend on how a library implements its distributions.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % n); };
    std::string file;
    // A number takes a leading space or minus sign, a trailing space and CR LF: 7 becomes " 7 "
    // and -7 becomes "-7 ".
    auto number = [&file](int value) {
        file += (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " \r\n";
    };
    // Slots 1 to 11 are 0 one time in four and otherwise 1, slots 13 to 16 range over 0 to 2, and
    // slot 12 and slots 17 to 20 stay at 1.
    for (int slot = 1; slot <= 20; ++slot) {
        if (slot <= 11)
            number(pick(4) == 0 ? 0 : 1);
        else if (slot >= 13 && slot <= 16)
            number(pick(3));
        else
            number(1);
    }
    for (int place = 1; place <= 10; ++place) file += "Bot " + std::to_string(place) + "\r\n";
    int score = 40 + pick(400);
    // The scores never rise from one place to the next, and ties can occur. Each step takes off at
    // most a third: after 100 comes something from 67 to 100, as pick(34) gives 0 to 33. At 10 or
    // below the score stays as it is.
    for (int place = 1; place <= 10; ++place) {
        number(score);
        score = score > 10 ? score - pick(score / 3 + 1) : score;
    }
    return file;
}

// Writes a start clock, one Enter, then 2000 to 5999 events, each followed by a wait. The roll
// splits the events into 70 % play keys, 18 % other keys, 6 % ordinary codes, 3 % typed text and 3
// % random values, apart from the rare quitting keys, which are tested first.
std::string RandomScript(std::mt19937_64& rng) {
    std::ostringstream script;
    auto pick = [&rng](int n) { return static_cast<int>(rng() % n); };
    script << "clock " << pick(86400) << "\n";
    script << "key Enter\n";
    const int events = 2000 + pick(4000);
    for (int i = 0; i < events; ++i) {
        const int roll = pick(100);
        if (pick(1000) == 0) {
            // Rarely, the keys that end a game or the program.
            script << "key " << (pick(3) == 0 ? "q" : "Esc") << "\n";
        } else if (roll < 70) {
            script << "key " << kPlayKeys[pick(std::size(kPlayKeys))] << "\n";
        } else if (roll < 88) {
            script << "key " << kOtherKeys[pick(std::size(kOtherKeys))] << "\n";
        } else if (roll < 94) {
            // Any ordinary code 1 to 255, quit keys included now and then.
            int code = 1 + pick(255);
            // Both letters are replaced so that this branch does not add to the quitting keys
            // drawn above. The typed text below leaves out q for the same effect, which is why it
            // picks from 25 letters.
            if (code == 'q' || code == 'Q') code = 'x';
            if (code > 32 && code < 127)
                script << "key " << static_cast<char>(code) << "\n";
            else if (code == 32)
                script << "key Space\n";
            else if (code < 27 && code != 13 && code != 8 && code != 9)
                script << "key Ctrl-" << static_cast<char>('A' + code - 1) << "\n";
            else
                script << "key Enter\n";
        } else if (roll < 97) {
            script << "type ";
            for (int n = 1 + pick(8); n > 0; --n) script << "abcdefghijklmnoprstuvwxyz"[pick(25)];
            script << "\n";
        } else {
            script << "random";
            // One to four values in steps of a thousandth, from 0 to 0.999, so 1 itself is never
            // written.
            for (int n = 1 + pick(4); n > 0; --n) script << ' ' << pick(1000) / 1000.0;
            script << "\n";
        }
        // Three waits in four are below 0.12 s and the rest go up to 0.799 s, which mixes quick
        // key sequences with longer pauses.
        script << "wait " << (pick(4) == 0 ? pick(800) : pick(120)) / 1000.0 << "\n";
    }
    return script.str();
}

// Everything that must hold whenever the well is at rest between two blocks.
std::string CheckWell(const Game& game) {
    const Well& well = game.well;
    const PlayState& play = game.play;
    std::ostringstream fault;
    // Rows are tied to columns, so the well runs from 8 x 18 to 12 x 22. The largest row index,
    // rows + 1, is then 23, which fits the 26 entries of seen.
    if (well.columns < 8 || well.columns > 12 || well.rows != well.columns + 10)
        return "well size " + std::to_string(well.columns) + " x " + std::to_string(well.rows);
    std::vector<bool> seen(26, false);
    for (int r = 0; r <= well.rows + 1; ++r) {
        const int p = well.rowMap[r];
        // The range test must come before seen[p] is read. With rows + 2 entries, all in range and
        // none repeated, every value occurs exactly once.
        if (p < 0 || p > well.rows + 1 || seen[p]) return "row map is not a permutation";
        seen[p] = true;
    }
    if (well.rowMap[well.rows + 1] != well.rows + 1) return "floor moved in the row map";
    for (int c = 0; c <= well.columns + 1; ++c)
        if (well.at(c, well.rows + 1) != 99) return "floor broken at column " + std::to_string(c);
    for (int r = 0; r <= well.rows; ++r) {
        if (well.at(0, r) != 99 || well.at(well.columns + 1, r) != 99)
            return "wall broken in row " + std::to_string(r);
        int filled = 0;
        for (int c = 1; c <= well.columns; ++c) {
            const int v = well.at(c, r);
            if (v < 0 || v > 30) return "cell value " + std::to_string(v);
            if (v != 0) ++filled;
        }
        // The counts are kept by mapped row, not by the row as seen in the well, so the index goes
        // through rowMap. If rowMap[5] is 9, the filled cells of row 5 are compared with
        // rowCount[9].
        if (filled != well.rowCount[well.rowMap[r]])
            return "row " + std::to_string(r) + " counts " +
                   std::to_string(well.rowCount[well.rowMap[r]]) + " but holds " +
                   std::to_string(filled);
        if (filled == well.columns) return "full row " + std::to_string(r) + " left in the well";
    }
    if (play.score < 0) return "score " + std::to_string(play.score);  // 16 bits: never above 32767
    if (play.specialState != 0) return "special state " + std::to_string(play.specialState);
    // Both waiting blocks are checked, so a bad one is reported before it comes into play.
    for (const QueuedBlock& b : {game.queue.next, game.queue.afterNext})
        if (b.kind < 1 || b.kind > 29 || b.specialState < 0 || b.specialState > 3)
            return "queue holds kind " + std::to_string(b.kind) + " state " +
                   std::to_string(b.specialState);
    if (play.level < 1 || play.level > 9 || play.fallDelay < 0) return "level or fall delay";
    return {};
}

struct RunResult {
    std::string fault;
    long games = 0;
    long cycles = 0;
};

// Plays one script to its end in the current directory, which the caller must have made empty and
// its own, since the settings file is written and read back there. An empty fault in the result
// means that the run passed.
RunResult SoakRun(const std::string& scriptText, const std::string& settingsFile) {
    RunResult result;
    std::string error;
    auto script = ParseScript(scriptText, error);
    if (!script) return {"the bot wrote a bad script: " + error};
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program starts.
    std::ofstream(fs::current_path() / kSettingsFileName, std::ios::binary) << settingsFile;
    ScriptPlatform platform(std::move(*script));
    auto game = std::make_unique<Game>(platform);
    // Called after each block cycle. A game is counted on the cycle where blockCounts[0] is 1.
    // Only the first fault is kept, since later ones may just follow from it; the run still goes
    // on to its end.
    game->afterBlockCycle = [&result](const Game& g) {
        ++result.cycles;
        if (g.play.blockCounts[0] == 1) ++result.games;
        if (result.fault.empty()) result.fault = CheckWell(g);
    };
    const int status = RunProgram(*game);
    if (!result.fault.empty()) return result;
    if (status != 0) return {"the program ended with status " + std::to_string(status)};
    // What the program held must be what the file now gives back.
    ScriptPlatform reader(Script{});
    auto loaded = std::make_unique<Game>(reader);
    BuildDefaultSettings(loaded->settings.defaults);
    LoadSettingsFile(*loaded);
    if (loaded->settings.stored != game->settings.stored)
        result.fault = "stored settings differ from the file";
    for (int place = 1; place <= kPlaces; ++place) {
        const auto& a = loaded->settings.hallOfFame[place];
        const auto& b = game->settings.hallOfFame[place];
        // Names are compared without their outer spaces: a held name "Bot 1  " matches "Bot 1"
        // from the file. Spaces inside a name still count.
        std::string expectedName = b.name;
        while (!expectedName.empty() && expectedName.back() == ' ') expectedName.pop_back();
        while (!expectedName.empty() && expectedName.front() == ' ') expectedName.erase(0, 1);
        if (a.score != b.score || a.name != expectedName)
            result.fault = "hall of fame place " + std::to_string(place) + " differs from the file";
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--games")
            options.games = std::atol(value.c_str());
        else if (name == "--seconds")
            options.seconds = std::atof(value.c_str());
        else if (name == "--seed")
            options.seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (name == "--out")
            options.out = value;
        else if (name == "--write") {
            // The script and settings file of one seed, for looking at a run by hand.
            std::mt19937_64 rng(std::strtoull(value.c_str(), nullptr, 10));
            // The settings must be drawn before the script, as in the loop below, or the files
            // would not be those of the run with this seed.
            const std::string settings = RandomSettingsFile(rng);
            std::ofstream("BREVANOX.PRF", std::ios::binary) << settings;
            std::ofstream("soak-script.txt") << RandomScript(rng);
            return 0;
        } else {
            std::fprintf(stderr,
                         "usage: brevanox_soak [--games N] [--seconds S] [--seed X] [--out DIR]\n");
            return 2;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    // Kept before any change of directory, because the path given with --out may be relative and
    // must be resolved from here.
    const fs::path home = fs::current_path();
    long runs = 0, games = 0, cycles = 0;
    double lastProgress = 0;
    for (std::uint64_t seed = options.seed;; ++seed) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (games >= options.games || elapsed >= options.seconds) break;
        // The figures so far, about once a second, for scripts/soak.sh's progress lines.
        if (elapsed - lastProgress >= 1) {
            std::printf("progress %ld runs, %ld games, %ld block cycles in %.1f s\n", runs, games,
                        cycles, elapsed);
            // Output to a pipe is buffered in blocks, so without the flush a reading script would
            // get the progress lines late.
            std::fflush(stdout);
            lastProgress = elapsed;
        }
        std::mt19937_64 rng(seed);
        const std::string settings = RandomSettingsFile(rng);
        const std::string script = RandomScript(rng);
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string and not
        // a constant.
        std::string pattern = (fs::temp_directory_path() / "brevanox-soak-XXXXXX").string();
        const fs::path dir = mkdtemp(pattern.data());
        fs::current_path(dir);
        const RunResult result = SoakRun(script, settings);
        // Going back comes first: the run's directory is about to be removed, and the failure
        // files below belong under the starting directory.
        fs::current_path(home);
        fs::remove_all(dir);
        ++runs;
        games += result.games;
        cycles += result.cycles;
        // The first failing seed stops the whole soak with status 1. Its two inputs are still in
        // memory, so they can be written out although the run's directory is gone.
        if (!result.fault.empty()) {
            fs::create_directories(options.out);
            const fs::path scriptPath = options.out / ("seed-" + std::to_string(seed) + ".txt");
            const fs::path settingsPath = options.out / ("seed-" + std::to_string(seed) + ".PRF");
            std::ofstream(scriptPath) << script;
            std::ofstream(settingsPath, std::ios::binary) << settings;
            std::printf(
                "FAULT seed %llu: %s\n  reproduce: copy %s to BREVANOX.PRF in an empty "
                "directory and run brevanox --script %s there\n",
                static_cast<unsigned long long>(seed), result.fault.c_str(), settingsPath.c_str(),
                scriptPath.c_str());
            return 1;
        }
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("soak: %ld runs, %ld games, %ld block cycles in %.1f s, no finding\n", runs, games,
                cycles, elapsed);
    return 0;
}
