/*
 * Follows the waits, keys, clock readings and seeds that pass through a platform and turns them
 * into one record per game, then prints the records as a report. A wait for play opens a game and
 * the first other wait closes it, copying the score from the game's state at that moment. Seeds
 * collect in a shared list that is emptied into the record at opening and at closing. The game
 * must be set before play begins, and finish() closes a game that no later wait has closed.
 */
#include "app/game_watch.h"

#include <cstdio>
#include <cstring>

#include "platform/keys.h"
#include "state/game.h"

namespace brevanox {

namespace {

constexpr double kDay = 24 * 60 * 60;

// Hex keeps spaces and line breaks in a name from splitting the report's line. The unsigned type
// matters: a negative char would index outside the digits.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

std::string GameWatch::pollKey() {
    std::string key;
    try {
        key = inner_.pollKey();
    } catch (const WindowClosed&) {
        // Remembered for finish(), which picks the ending from it.
        closed_ = true;
        throw;
    }
    // A key met while paused only resumes the game.
    if (playing_ && !key.empty() && game_->play.paused != 1) lastPlayKey_ = key;
    return key;
}

float GameWatch::clock() {
    float reading = 0;
    try {
        reading = inner_.clock();
    } catch (const WindowClosed&) {
        closed_ = true;
        throw;
    }
    if (haveReading_) {
        double step = static_cast<double>(reading) - static_cast<double>(lastReading_);
        // From 86399.5 to 0.5 the step is -86399, which becomes 1 second. A smaller step back adds
        // nothing, so elapsed time never falls.
        if (step < -kDay / 2) step += kDay;  // past midnight
        if (step > 0) elapsed_ += step;
    }
    haveReading_ = true;
    lastReading_ = reading;
    return reading;
}

void GameWatch::seedRandom(float seed) {
    inner_.seedRandom(seed);
    // Asked only after the inner platform has been seeded, so that it answers for this seeding.
    const float used = seedUsed_ ? seedUsed_() : seed;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &used, sizeof bits);
    seeds_.push_back(bits);
}

void GameWatch::waitingFor(KeyWait wait) {
    // The name is read once the wait moves on from the name entry, before a new game can be added
    // and become the last record.
    if (naming_ && wait != KeyWait::Name) takeName();
    if (wait == KeyWait::Play && !playing_) {
        open();
    } else if (playing_ && wait != KeyWait::Play) {
        close(lastPlayKey_ == OrdinaryKey(key::kEsc) ? "esc" : "topped-out");
        naming_ = wait == KeyWait::Name;
    }
    inner_.waitingFor(wait);
}

void GameWatch::open() {
    PlayedGame game;
    for (int slot = 1; slot <= kLastChoiceSlot; ++slot)
        game.rules[slot - 1] = game_->settings.current[slot];
    // Seeds set since the last game closed, before this wait for play, belong to the game now
    // opening.
    game.seeds = std::move(seeds_);
    seeds_.clear();
    games_.push_back(std::move(game));
    playing_ = true;
    lastPlayKey_.clear();
    startedAt_ = elapsed_;
    games_.back().startedAt = elapsed_;
}

void GameWatch::close(const char* ending) {
    PlayedGame& game = games_.back();
    game.score = game_->play.score;
    game.level = game_->play.level;
    game.blocks = game_->play.blockCounts[0];
    game.ending = ending;
    game.seconds = elapsed_ - startedAt_;
    // Seeds that came during play join those the game opened with.
    game.seeds.insert(game.seeds.end(), seeds_.begin(), seeds_.end());
    seeds_.clear();
    playing_ = false;
}

// While a game is open, the copy has no ending and lacks the seeds set since it opened.
PlayedGame GameWatch::latest() const {
    if (games_.empty()) return {};
    PlayedGame game = games_.back();
    if (playing_) {
        game.score = game_->play.score;
        game.level = game_->play.level;
        game.blocks = game_->play.blockCounts[0];
        game.seconds = elapsed_ - startedAt_;
    }
    return game;
}

void GameWatch::takeName() {
    naming_ = false;
    if (!games_.empty()) games_.back().name = game_->hallEntry.name;
}

void GameWatch::finish(bool complete) {
    if (naming_) takeName();
    if (!playing_) return;
    const bool quit = lastPlayKey_ == "q" || lastPlayKey_ == "Q";
    // The order decides: a last key of q gives "quit" even when the recording is cut or the window
    // closed.
    close(quit ? "quit" : !complete ? "unfinished" : closed_ ? "window-closed" : "topped-out");
}

// Without a watch the report holds just its heading, the status and any reason.
std::string ReportText(const GameWatch* watch, int status, const std::string& reason) {
    std::string text = "brevanox-report 1\n";
    char number[64];
    if (watch) {
        for (const PlayedGame& game : watch->games()) {
            text += "game score=" + std::to_string(game.score) +
                    " level=" + std::to_string(game.level) +
                    " blocks=" + std::to_string(game.blocks) + " ending=" + game.ending + " rules=";
            for (std::size_t i = 0; i < game.rules.size(); ++i)
                text += (i ? "," : "") + std::to_string(game.rules[i]);
            std::snprintf(number, sizeof number, " seconds=%.3f start=%.3f seeds=", game.seconds,
                          game.startedAt);
            text += number;
            for (std::size_t i = 0; i < game.seeds.size(); ++i) {
                std::snprintf(number, sizeof number, "%s%08x", i ? "," : "", game.seeds[i]);
                text += number;
            }
            text += " name=" + Hex(game.name) + "\n";
        }
        std::snprintf(number, sizeof number, "recorded %.3f\n", watch->seconds());
        text += number;
    }
    text += "status " + std::to_string(status) + "\n";
    if (!reason.empty()) text += "reason " + OneLine(reason) + "\n";
    return text;
}

}  // namespace brevanox
