// A recording streamed as a live game is streamed: the run played back headless and recorded
// again, with a piece sealed at the first look at the keyboard after every SECONDS of recorded
// play (1.5, as the game streams it), and after each piece the run so far as the hall rebuilds
// it from the frames (byte for byte the recorder's run so far). Writes DIR/run-0001.rep ... one
// file a piece, then the whole run as the last; prints how many. For scripts/follow_cost.py.
//
//   brevanox_live_pieces REPLAY DIR [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/dump.h"
#include "app/main_loop.h"
#include "platform/replay/recording_platform.h"
#include "platform/replay/replay_pace.h"
#include "platform/replay/replay_platform.h"
#include "state/game.h"

using namespace brevanox;

namespace {

// Stands between the game and the recorder, and seals a piece where the game looks at the
// keyboard once the recorded clock has gone on by `every` seconds since the last one.
class Streamer final : public Platform {
public:
    Streamer(replay::RecordingPlatform& inner, double every, std::filesystem::path dir)
        : inner_(inner), every_(every), dir_(std::move(dir)) {}
    int pieces = 0;

    void write(const std::string& bytes) {
        char name[32];
        std::snprintf(name, sizeof name, "run-%04d.rep", ++pieces);
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    Screen& screen() override { return inner_.screen(); }
    void setGraphicsScreen() override { inner_.setGraphicsScreen(); }
    void setTextScreen(int columns) override { inner_.setTextScreen(columns); }
    std::string pollKey() override {
        if (played_ >= every_) {
            played_ = 0;
            inner_.gameLivePiece(mark_);
            write(inner_.runSoFar());
        }
        return inner_.pollKey();
    }
    float clock() override {
        const float reading = inner_.clock();
        if (last_) played_ += replay::RecordedStep(*last_, reading);
        last_ = reading;
        return reading;
    }
    float random() override { return inner_.random(); }
    void seedRandom(float seed) override { inner_.seedRandom(seed); }
    void beep() override { inner_.beep(); }
    void waitingFor(KeyWait wait) override { inner_.waitingFor(wait); }

private:
    replay::RecordingPlatform& inner_;
    double every_;
    std::filesystem::path dir_;
    replay::RecordingWriter::LiveMark mark_;
    std::optional<float> last_;
    double played_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: brevanox_live_pieces REPLAY DIR [SECONDS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    auto recording = replay::ReadRecording(bytes.str(), error);
    if (!recording) {
        std::fprintf(stderr, "brevanox_live_pieces: %s %s\n", argv[1], error.c_str());
        return 2;
    }
    replay::ReplayPlatform replayed(std::move(*recording));
    replay::RecordingPlatform recorder(replayed);
    Streamer streamer(recorder, argc > 3 ? std::atof(argv[3]) : 1.5, argv[2]);
    auto game = std::make_unique<Game>(streamer);
    game->settingsFile = &recorder.settingsFile(replayed.settingsFile());
    const Game* seen = game.get();
    const auto state = [seen] {
        std::ostringstream out;
        DumpGameState(*seen, out);
        return out.str();
    };
    recorder.setStateText(state);
    replayed.setStateText(state);
    try {
        const int status = RunProgram(*game);
        replayed.finish(status);
        streamer.write(recorder.finish(status));
    } catch (const replay::ReplayDiverged& diverged) {
        std::fprintf(stderr, "brevanox_live_pieces: %s: %s\n", argv[1], diverged.message.c_str());
        return 3;
    }
    std::printf("%d\n", streamer.pieces);
    return 0;
}
