#pragma once
// A ranked game plays with chance dealt by the world hall of fame: where the game seeds its
// chance at the start of a game, this platform seeds it with the dealt seed instead, and the
// recording says so (the seed the game asked for, then the one used). The game still gets
// nothing but values of chance after a seeding, as from any platform; the rules do not change.
// Every other call passes to the recorder it wraps.
#include <optional>

#include "platform/platform.h"
#include "platform/replay/recording_platform.h"

namespace brevanox::replay {

class SeedDealer {
public:
    virtual ~SeedDealer() = default;
    // The seed for the game that begins now, or none: the game's own seed stands. It may take
    // a moment (a ranked game's seed comes from the server as the game begins); the game waits,
    // its pictures unchanged, and its recorded clock shows the wait.
    virtual std::optional<float> dealSeed() = 0;
    // The game that began last has ended (topped out, Esc): its name entry comes next.
    virtual void gameEnded() {}
    // The main menu waits for keys again: the game before it (and its name entry) is over.
    virtual void menuReached() {}
    // At each look at the keyboard, on the game's own thread: the dealer's moment to show what
    // came back from elsewhere. Must cost next to nothing when there is nothing to show.
    virtual void looked() {}
};

class DealtChancePlatform final : public Platform {
public:
    DealtChancePlatform(RecordingPlatform& recorder, SeedDealer& dealer)
        : recorder_(recorder), dealer_(dealer) {}

    Screen& screen() override { return recorder_.screen(); }
    void setGraphicsScreen() override { recorder_.setGraphicsScreen(); }
    void setTextScreen(int columns) override { recorder_.setTextScreen(columns); }
    std::string pollKey() override {
        dealer_.looked();
        return recorder_.pollKey();
    }
    float clock() override { return recorder_.clock(); }
    float random() override { return recorder_.random(); }
    void seedRandom(float seed) override;
    void beep() override { recorder_.beep(); }
    void waitingFor(KeyWait wait) override;

private:
    RecordingPlatform& recorder_;
    SeedDealer& dealer_;
    bool playing_ = false;
};

// Deals one seed, to the first game only (a script's game with --dealt-seed).
class OneSeed final : public SeedDealer {
public:
    explicit OneSeed(float seed) : seed_(seed) {}
    std::optional<float> dealSeed() override {
        auto seed = seed_;
        seed_.reset();
        return seed;
    }

private:
    std::optional<float> seed_;
};

}  // namespace brevanox::replay
