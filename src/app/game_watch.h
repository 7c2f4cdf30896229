#pragma once
// Watches a replayed run from outside the game and notes each game played in it: its score,
// level and blocks at its end, how it ended, the rules in force when it began, the name typed
// into the hall of fame for it, its recorded play time and the seeds its chance had. It stands
// between the game and the replay backend, hands on every call unchanged, and only looks at the
// game's state where a screen begins to wait for keys: the game cannot tell it is there.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "state/settings.h"

namespace brevanox {

struct Game;

struct PlayedGame {
    int score = 0;
    int level = 0;
    int blocks = 0;
    // "topped-out", "esc", "quit", "window-closed", or "unfinished" (the recording was cut in
    // the middle of it: the run so far).
    std::string ending;
    std::array<int, 16> rules{};       // preference slots 1 to 16 when it began
    std::string name;                  // typed into the name entry after it, the game's bytes
    double seconds = 0;                // recorded time from its start to its end
    double startedAt = 0;              // recorded time of the run when it began
    std::vector<std::uint32_t> seeds;  // the bits of each seed of chance while it ran
};

class GameWatch final : public Platform {
public:
    // `seedUsed` (if any) gives the seed the inner platform last seeded chance with, where it
    // may differ from the game's own (a ranked game's dealt chance).
    explicit GameWatch(Platform& inner, std::function<float()> seedUsed = {})
        : inner_(inner), seedUsed_(std::move(seedUsed)) {}

    // The game to look at; set before the run starts.
    void watch(const Game& game) { game_ = &game; }
    // Once the program has ended: a game still open ended with it. `complete` is false for a
    // recording cut in the middle of the run (F9's run so far).
    void finish(bool complete);
    const std::vector<PlayedGame>& games() const { return games_; }
    // The latest game begun as it stands now: its score, level, blocks and time so far while it
    // is played, as at its end once it ended (nothing before any game).
    PlayedGame latest() const;
    // The recorded time of the whole run so far.
    double seconds() const { return elapsed_; }

    Screen& screen() override { return inner_.screen(); }
    void setGraphicsScreen() override { inner_.setGraphicsScreen(); }
    void setTextScreen(int columns) override { inner_.setTextScreen(columns); }
    std::string pollKey() override;
    float clock() override;
    float random() override { return inner_.random(); }
    void seedRandom(float seed) override;
    void beep() override { inner_.beep(); }
    void waitingFor(KeyWait wait) override;

private:
    void open();
    void close(const char* ending);
    void takeName();

    Platform& inner_;
    std::function<float()> seedUsed_;
    const Game* game_ = nullptr;
    std::vector<PlayedGame> games_;
    bool playing_ = false;     // a game is open
    bool naming_ = false;      // the name entry after the last game is open
    std::string lastPlayKey_;  // the last key play acted on (not one that only ended a pause)
    bool closed_ = false;      // the recorded window closed
    std::vector<std::uint32_t> seeds_;  // since the last game ended
    bool haveReading_ = false;
    float lastReading_ = 0;
    double elapsed_ = 0;
    double startedAt_ = 0;
};

// The report of a replayed run, one line per item (docs/REPLAYS.md):
//   brevanox-report 1
//   game score=S level=L blocks=B ending=E rules=R1,...,R16 seconds=T start=T0 seeds=HEX,...
//        name=HEX
//   recorded SECONDS
//   status N            (0 matched, 2 not a replay, 3 diverged)
//   reason TEXT         (for 2 and 3: the message)
std::string ReportText(const GameWatch* watch, int status, const std::string& reason);

}  // namespace brevanox
