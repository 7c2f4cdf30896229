// The hall's store measured from outside the server: the schema applied to a database, a
// board page read through the store as a hall reads it, many times, with its latency; and the
// front page of /hall built as a hall builds it after a verdict, with few boards and with many,
// beside its yardstick (the whole boards' list, what that page once read).
//
//   brevanox_store_bench migrate URL
//   brevanox_store_bench page URL [COUNT [FROM [REPEATS]]]
//   brevanox_store_bench boards URL [BOARDS [REPEATS]]     (on an empty database)
//
// URL as brevanox-hall's --database (sqlite:PATH or postgresql://...).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hall/http/board_views.h"
#include "hall/store/store.h"
#include "hall/wire/boards.h"

namespace {

using brevanox::hall::BoardQuery;
using brevanox::hall::Store;

int Page(Store& store, int count, long long from, int repeats) {
    BoardQuery query{"main", from, count, {}};
    std::vector<double> millis;
    std::size_t rows = 0;
    long long total = 0;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto page = store.readBoard(query);
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (!page) {
            std::fprintf(stderr, "store_bench: the main board is empty\n");
            return 1;
        }
        rows = page->entries.size();
        total = page->total;
    }
    std::sort(millis.begin(), millis.end());
    auto at = [&](double share) {
        return millis[std::min(millis.size() - 1, static_cast<std::size_t>(share * millis.size()))];
    };
    std::printf(
        "board main: %lld entries; page of %zu from place %lld, %d reads: median %.3f ms, "
        "p99 %.3f ms, worst %.3f ms\n",
        total, rows, from + 1, repeats, at(0.5), at(0.99), millis.back());
    return 0;
}

// The median of `repeats` calls of `work`, in milliseconds.
template <typename Work>
double MedianMillis(int repeats, Work work) {
    std::vector<double> millis;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(millis.begin(), millis.end());
    return millis[millis.size() / 2];
}

// One entered run of one game on a board of its own ("rules-" and 14 digits of `n`).
void AddBoard(Store& store, long long n) {
    using namespace brevanox::hall;
    char board[32];
    std::snprintf(board, sizeof board, "rules-%014lld", n);
    NewRun run;
    run.replay = "run " + std::to_string(n);
    run.replayHash =
        std::string(64 - std::min<std::size_t>(64, run.replay.size()), '0') + run.replay;
    run.playerKey = std::string(32, 'k');
    run.name = "BENCH";
    run.signature = std::string(64, 's');
    run.receivedAt = 1000 + n;
    store.addRun(run);
    const auto claimed = store.claimNextRun("bench", 2000 + n, 1LL << 50);
    Verdict verdict;
    verdict.status = RunStatus::Entered;
    GameResult game;
    game.score = static_cast<int>(n % 1000);
    game.rules = kDefaultRules;
    game.board = board;
    verdict.games.push_back(game);
    if (claimed) store.recordResult(claimed->id, "bench", 3000 + n, verdict);
}

int Boards(Store& store, long long boards, int repeats) {
    const std::string today = "today-2026-12-31";
    std::printf(
        "| boards | /hall's front page (10 boards, 10 places each) | the whole list (yardstick) |\n"
        "|---|---|---|\n");
    long long have = 0;
    for (const long long size : {3LL, boards}) {
        while (have < size) AddBoard(store, have++);
        const double front = MedianMillis(repeats, [&] {
            brevanox::hall::HallFrontHtml(store, today, brevanox::hall::PageRequest{0, 10});
        });
        const double whole = MedianMillis(repeats, [&] {
            brevanox::hall::ListedBoards(store, today, 0, static_cast<int>(size + 2));
        });
        std::printf("| %lld | %.3f ms | %.3f ms |\n", size, front, whole);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s migrate URL | page URL [COUNT [FROM [REPEATS]]] | boards URL "
                     "[BOARDS [REPEATS]]\n",
                     argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    std::string error;
    auto store = brevanox::hall::OpenStore(argv[2], error);
    if (!store) {
        std::fprintf(stderr, "store_bench: %s\n", error.c_str());
        return 1;
    }
    if (command == "migrate") return 0;
    if (command == "page") {
        const int count = argc > 3 ? std::atoi(argv[3]) : 100;
        const long long from = argc > 4 ? std::atoll(argv[4]) : 0;
        const int repeats = argc > 5 ? std::atoi(argv[5]) : 200;
        return Page(*store, count, from, std::max(1, repeats));
    }
    if (command == "boards") {
        const long long boards = argc > 3 ? std::atoll(argv[3]) : 2000;
        const int repeats = argc > 4 ? std::atoi(argv[4]) : 50;
        return Boards(*store, std::max(3LL, boards), std::max(1, repeats));
    }
    std::fprintf(stderr, "store_bench: unknown command %s\n", command.c_str());
    return 2;
}
