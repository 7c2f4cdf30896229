// A player's page and a board of a week, measured from outside the server: a database filled
// through the store as verifiers fill it (one player with RUNS runs, and PLAYERS players with a
// game each this week on the main board), then each answer built as a hall builds it, many
// times, with its latency: a player's page (its JSON and its HTML), the week's board at its top
// and far down, a player's place on it; beside the all-time board's page, the yardstick (read
// from each player's best kept beside the board). And the pictures' cost: the game's headless
// playback of a run with its --shot and without, CPU per run, and bytes per picture.
//
//   brevanox_player_bench fill URL [RUNS [PLAYERS]]      (on an empty database)
//   brevanox_player_bench read URL [REPEATS]
//   brevanox_player_bench shots GAME REPEATS REPLAY...
//
// URL as brevanox-hall's --database (sqlite:PATH or postgresql://...).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hall/http/board_views.h"
#include "hall/http/player_views.h"
#include "hall/store/store.h"
#include "hall/wire/periods.h"
#include "hall/wire/wire.h"

namespace {

using namespace brevanox::hall;

Millis Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string KeyOf(long long player) {
    std::string key(32, '\x07');
    for (int i = 0; i < 8; ++i) key[i] = static_cast<char>(player >> (8 * i));
    return key;
}

void Enter(Store& store, long long player, long long serial, Millis at, int score) {
    NewRun run;
    run.replay = "run " + std::to_string(serial);
    run.replayHash = Sha256Hex(run.replay);
    run.playerKey = KeyOf(player);
    run.name = "P" + std::to_string(player % 100000);
    run.signature = std::string(64, 's');
    run.receivedAt = at;
    const RunId id = store.addRun(run).id;
    const auto claimed = store.claimNextRun("bench", at, at + 60000);
    if (!claimed || claimed->id != id) {
        std::fprintf(stderr, "player_bench: the queue is not empty\n");
        std::exit(1);
    }
    Verdict verdict;
    verdict.status = RunStatus::Entered;
    GameResult game;
    game.score = score;
    game.level = 1 + score / 1000;
    game.blocks = score / 10;
    game.board = "main";
    game.ending = "topped out";
    game.fingerprint = run.replayHash;
    verdict.games.push_back(game);
    store.recordResult(id, "bench", at, verdict);
}

int Fill(Store& store, int runs, int players) {
    const Millis now = Now();
    const auto [monday, sunday] = PeriodSpan(Period::Week, now);
    long long serial = 0;
    // The one player: a run an hour, back from now.
    for (int i = 0; i < runs; ++i)
        Enter(store, 0, ++serial, now - static_cast<Millis>(runs - i) * 3600000,
              100 + i * 7 % 5000);
    // This week's players: spread from Monday to now.
    const Millis span = std::max<Millis>(1, now - monday);
    for (int i = 1; i <= players; ++i)
        Enter(store, i, ++serial, monday + span * i / (players + 1), (i * 7919) % 100000);
    std::printf("filled: %d runs of one player, %d players this week\n", runs, players);
    return 0;
}

struct Figures {
    double median = 0, p99 = 0, worst = 0;
};

Figures Time(int repeats, const std::function<void()>& work) {
    std::vector<double> millis;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double share) {
        return millis[std::min(millis.size() - 1, static_cast<std::size_t>(share * millis.size()))];
    };
    return {at(0.5), at(0.99), millis.back()};
}

void Say(const char* what, const Figures& f, const std::string& more = "") {
    std::printf("%-44s median %8.3f ms  p99 %8.3f ms  worst %8.3f ms%s\n", what, f.median, f.p99,
                f.worst, more.c_str());
}

int Read(Store& store, int repeats) {
    const Millis now = Now();
    const auto [since, until] = PeriodSpan(Period::Week, now);
    const std::string fingerprint = KeyFingerprint(KeyOf(0));
    std::size_t bytes = 0;
    long long total = 0;
    Say("player of many runs: JSON, first page of 50",
        Time(repeats,
             [&] {
                 const auto page = store.readPlayer({fingerprint, 0, 50});
                 total = page ? page->total : 0;
                 bytes = page ? PlayerJson(*page, {0, 50}, now).size() : 0;
             }),
        "");
    std::printf("  (%lld runs, %zu bytes)\n", total, bytes);
    Say("player of many runs: HTML, last page of 50",
        Time(repeats,
             [&] {
                 const auto page = store.readPlayer({fingerprint, std::max(0LL, total - 50), 50});
                 bytes = page ? PlayerHtml(*page, {std::max(0LL, total - 50), 50}, now).size() : 0;
             }),
        "  (" + std::to_string(bytes) + " bytes)");
    const BoardQuery week{"main", 0, 50, std::nullopt, since, until};
    Say("board of this week: first 50 places",
        Time(repeats,
             [&] {
                 const auto page = store.readBoard(week);
                 total = page ? page->total : 0;
             }),
        "");
    std::printf("  (%lld entries)\n", total);
    BoardQuery deep = week;
    deep.from = total / 2;
    Say("board of this week: 50 places from the middle",
        Time(repeats, [&] { store.readBoard(deep); }));
    Say("board of this week: a player's place (around=)",
        Time(repeats, [&] { store.placeOf(week, KeyOf(total / 2)); }));
    Say("yardstick: board of all time, first 50", Time(repeats, [&] {
            store.readBoard({"main", 0, 50, std::nullopt});
        }));
    Say("yardstick: board of all time, a player's place", Time(repeats, [&] {
            store.placeOf({"main", 0, 0, std::nullopt}, KeyOf(total / 2));
        }));
    return 0;
}

// CPU seconds of one headless playback of `replay` (with `shot`, or none).
double PlaybackCpu(const std::string& game, const std::string& replay, const std::string& shot) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Its report as the verifier asks for one, beside the picture.
        const std::string report = "/tmp/player-bench-" + std::to_string(::getpid()) + ".txt";
        std::vector<std::string> arguments = {game,         "--replay", replay,
                                              "--headless", "--report", report};
        if (!shot.empty()) arguments.insert(arguments.end(), {"--shot", shot});
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    std::error_code ignored;
    std::filesystem::remove("/tmp/player-bench-" + std::to_string(child) + ".txt", ignored);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int Shots(const std::string& game, int repeats, const std::vector<std::string>& replays) {
    const std::string shot = (std::filesystem::temp_directory_path() /
                              ("player-bench-" + std::to_string(::getpid()) + ".png"))
                                 .string();
    double without = 0, with = 0;
    std::size_t largest = 0, sum = 0;
    for (const std::string& replay : replays) {
        double a = 0, b = 0;
        for (int i = 0; i < repeats; ++i) {
            a += PlaybackCpu(game, replay, "");
            std::filesystem::remove(shot);
            b += PlaybackCpu(game, replay, shot);
        }
        const std::size_t size = std::filesystem::file_size(shot);
        std::filesystem::remove(shot);
        largest = std::max(largest, size);
        sum += size;
        without += a / repeats;
        with += b / repeats;
        std::printf("%-40s playback %7.2f ms CPU, with its --shot %7.2f ms; picture %zu bytes\n",
                    std::filesystem::path(replay).filename().c_str(), 1000 * a / repeats,
                    1000 * b / repeats, size);
    }
    const double n = static_cast<double>(replays.size());
    std::printf(
        "mean of %zu runs: playback %.2f ms CPU, with the picture %.2f ms (+%.2f ms); "
        "picture %.0f bytes on average, %zu at most\n",
        replays.size(), 1000 * without / n, 1000 * with / n, 1000 * (with - without) / n, sum / n,
        largest);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "shots")
        return Shots(args[1], std::atoi(args[2].c_str()),
                     std::vector<std::string>(args.begin() + 3, args.end()));
    if (args.size() < 2 || (args[0] != "fill" && args[0] != "read")) {
        std::fprintf(stderr,
                     "usage: brevanox_player_bench fill URL [RUNS [PLAYERS]] | read URL [REPEATS] "
                     "| shots GAME REPEATS REPLAY...\n");
        return 2;
    }
    std::string error;
    auto store = OpenStore(args[1], error);
    if (!store) {
        std::fprintf(stderr, "player_bench: %s\n", error.c_str());
        return 1;
    }
    if (args[0] == "fill")
        return Fill(*store, args.size() > 2 ? std::atoi(args[2].c_str()) : 1000,
                    args.size() > 3 ? std::atoi(args[3].c_str()) : 100000);
    return Read(*store, args.size() > 2 ? std::atoi(args[2].c_str()) : 200);
}
