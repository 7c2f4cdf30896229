// The engine's speed: one scripted game of 1000 dropped blocks on the script backend, the whole
// program as it runs (menu, set-up, key loop, landing, row removal, level pictures, drawing).
//
// Only single squares come, and each is zoomed to a wall and moved to the next column before it
// is dropped, so every tenth block completes the bottom row and the well never fills. The key
// lines are timed so that each block's keys arrive just after it has entered (the entry empties
// the key buffer), including the wait of the rows removed before it.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/main_loop.h"
#include "platform/script/script_platform.h"
#include "state/game.h"

namespace brevanox {
namespace {

constexpr int kBlocks = 1000;
constexpr int kColumns = 10;

// Mono only, no specials, medium well, slow speed, no initial rows, two blocks previewed.
std::string SettingsFile() {
    const int slots[20] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 1, 1, 1, 1};
    std::string file;
    for (int value : slots) file += " " + std::to_string(value) + " \r\n";
    for (int place = 0; place < 10; ++place) file += " \r\n";
    for (int place = 0; place < 10; ++place) file += " 1000 \r\n";
    return file;
}

std::string GameScript() {
    std::string script = "wait 0.1\nkey Enter\n";
    double gap = 0.3;
    char line[64];
    for (int i = 0; i < kBlocks; ++i) {
        const int column = i % kColumns + 1;
        std::string keys = column <= 5 ? "u" : "o";
        for (int k = 1; k < column && column <= 5; ++k) keys += " l";
        for (int k = column; k < kColumns && column > 5; ++k) keys += " j";
        std::snprintf(line, sizeof line, "wait %.3f\n", gap);
        script += line;
        script += "key " + keys + " Space\n";
        const int presses = static_cast<int>(keys.size() + 1) / 2 + 1;
        // A completed row waits half the fall delay before the next block enters.
        const int block = i + 1;
        const int fallDelay = std::max(0, 40 - block / 11);
        const double removalWait =
            column == kColumns ? std::nearbyint(fallDelay / 2.0) / 60.0 : 0.0;
        gap = 0.010 + presses * 0.004 + removalWait;
    }
    return script + "wait 0.1\n";
}

struct Outcome {
    int blocks = 0;
    bool running = false;
};

Outcome PlayScriptedGame(const std::string& scriptText) {
    std::string error;
    auto script = ParseScript(scriptText, error);
    if (!script) {
        std::fprintf(stderr, "bad script: %s\n", error.c_str());
        std::exit(2);
    }
    ScriptPlatform platform(std::move(*script));
    auto game = std::make_unique<Game>(platform);
    RunProgram(*game);
    return {game->play.blockCounts[0], game->play.gameRunning != 0};
}

// A fresh directory holding the settings file, current while the benchmark runs.
struct BenchDirectory {
    BenchDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brevanox-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
        std::ofstream(path / "BREVANOX.PRF", std::ios::binary) << SettingsFile();
    }
    ~BenchDirectory() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    std::filesystem::path path, previous;
};

void BM_ScriptedGameOf1000DroppedBlocks(benchmark::State& state) {
    const std::string script = GameScript();
    Outcome outcome;
    for (auto _ : state) outcome = PlayScriptedGame(script);
    state.counters["blocks"] = outcome.blocks;
    if (outcome.blocks < kBlocks || !outcome.running)
        state.SkipWithError("the game did not reach 1000 blocks");
}
BENCHMARK(BM_ScriptedGameOf1000DroppedBlocks)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace
}  // namespace brevanox

int main(int argc, char** argv) {
    using namespace brevanox;
    BenchDirectory directory;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // One more game, timed on its own, for the one figure that matters.
    const std::string script = GameScript();
    const double start = ProcessCpuSeconds();
    const Outcome outcome = PlayScriptedGame(script);
    const double seconds = ProcessCpuSeconds() - start;
    std::printf("scripted game of %d dropped blocks: %d blocks entered, game %s, %.4f s CPU\n",
                kBlocks, outcome.blocks, outcome.running ? "still running" : "OVER", seconds);
    return outcome.blocks >= kBlocks && outcome.running ? 0 : 1;
}
