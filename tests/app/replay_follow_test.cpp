// A run followed as it is played: a live game's run so far, rebuilt from its stream's pieces as
// the hall rebuilds it, played on piece by piece from each cut, is the same run as the whole
// recording played at once; a piece whose check is wrong diverges at its own cut, and a run
// that does not continue the one played so far is refused with its reason.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/dump.h"
#include "app/game_watch.h"
#include "app/main_loop.h"
#include "app/saved_game.h"
#include "platform/replay/check.h"
#include "platform/replay/recording_platform.h"
#include "platform/replay/replay_platform.h"
#include "state/game.h"
#include "support/replay_bytes.h"

namespace brevanox {
namespace {

using replay::Recording;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string StateText(const Game& game) {
    std::ostringstream out;
    DumpGameState(game, out);
    return out.str();
}

Recording Read(const std::string& file) {
    std::string error;
    auto recording = replay::ReadRecording(file, error);
    EXPECT_TRUE(recording) << error;
    return recording ? std::move(*recording) : Recording{};
}

bool GetVarint(std::string_view bytes, std::size_t& at, std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 63 && at < bytes.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

// The run so far as the hall rebuilds it from a stream's frames (docs/WORLD.md, "Live games"):
// head, keys, start, sealed chunks, the tail, a zero length.
struct LiveRun {
    std::string head, keys, start, chunks, tail;

    void add(std::string_view piece) {
        std::size_t at = 0;
        while (at < piece.size()) {
            const char type = piece[at++];
            std::uint64_t length = 0;
            ASSERT_TRUE(GetVarint(piece, at, length));
            const std::string body(piece.substr(at, length));
            at += length;
            switch (type) {
                case 'H':
                    head = body;
                    break;
                case 'S':
                    testing::PutVarint(start, body.size());
                    start += body;
                    break;
                case 'K':
                    keys += body;
                    break;
                case 'C':
                    testing::PutVarint(chunks, body.size());
                    chunks += body;
                    break;
                case 'T':
                    tail = body;
                    break;
                default:
                    FAIL() << "a frame of kind " << type;
            }
        }
    }
    std::string file() const {
        std::string out = head;
        testing::PutVarint(out, keys.size());
        out += keys + start + chunks;
        testing::PutVarint(out, tail.size());
        out += tail;
        out.push_back('\0');
        return out;
    }
};

// Stands between the game and the recorder of a replayed run and streams it as a live game is
// streamed: before the listed looks at the keyboard, a piece; or (`f9`) the run so far as F9
// writes it, with no piece before it.
class Streamer final : public Platform {
public:
    Streamer(replay::RecordingPlatform& inner, std::vector<int> cuts, bool f9 = false)
        : inner_(inner), cuts_(std::move(cuts)), f9_(f9) {}
    std::vector<std::string> runs;  // the run so far after each piece
    int polls = 0;

    Screen& screen() override { return inner_.screen(); }
    void setGraphicsScreen() override { inner_.setGraphicsScreen(); }
    void setTextScreen(int columns) override { inner_.setTextScreen(columns); }
    std::string pollKey() override {
        if (next_ < cuts_.size() && polls == cuts_[next_]) {
            ++next_;
            if (f9_) {
                runs.push_back(inner_.runSoFar());
            } else {
                live_.add(inner_.gameLivePiece(mark_));
                runs.push_back(live_.file());
            }
        }
        ++polls;
        return inner_.pollKey();
    }
    float clock() override { return inner_.clock(); }
    float random() override { return inner_.random(); }
    void seedRandom(float seed) override { inner_.seedRandom(seed); }
    void beep() override { inner_.beep(); }
    void waitingFor(KeyWait wait) override { inner_.waitingFor(wait); }

private:
    replay::RecordingPlatform& inner_;
    std::vector<int> cuts_;
    bool f9_;
    std::size_t next_ = 0;
    replay::RecordingWriter::LiveMark mark_;
    LiveRun live_;
};

// The recording played back and recorded again through a streamer: the runs so far at each cut,
// then the whole run. `polls` gets the run's looks at the keyboard.
std::vector<std::string> Stream(const std::string& file, std::vector<int> cuts, bool f9 = false,
                                int* polls = nullptr) {
    replay::ReplayPlatform replayed(Read(file));
    replay::RecordingPlatform recorder(replayed);
    Streamer streamer(recorder, std::move(cuts), f9);
    auto game = std::make_unique<Game>(streamer);
    game->settingsFile = &recorder.settingsFile(replayed.settingsFile());
    const Game* seen = game.get();
    recorder.setStateText([seen] { return StateText(*seen); });
    replayed.setStateText([seen] { return StateText(*seen); });
    const int status = RunProgram(*game);
    replayed.finish(status);
    std::vector<std::string> runs = std::move(streamer.runs);
    runs.push_back(recorder.finish(status));
    if (polls) *polls = streamer.polls;
    return runs;
}

struct Played {
    std::string report;  // as --report writes it
    std::string dump;    // the game's state at the end
    std::uint64_t screen = 0;
    std::string diverged;  // the message, where it diverged
    int asked = 0;         // how often the run as it stands now was asked for
};

// Plays `runs[0]` headless as --replay does, following it with the later runs, one each time it
// is asked, then none.
Played Follow(const std::vector<std::string>& runs, bool follow = true) {
    Played played;
    replay::ReplayPlatform replay(Read(runs[0]));
    if (follow)
        replay.follow([&]() -> std::optional<Recording> {
            if (++played.asked >= static_cast<int>(runs.size())) return std::nullopt;
            return Read(runs[played.asked]);
        });
    GameWatch watch(replay, [&replay] { return replay.seedUsed(); });
    auto game = std::make_unique<Game>(watch);
    watch.watch(*game);
    game->settingsFile = &replay.settingsFile();
    const Game* seen = game.get();
    replay.setStateText([seen] { return StateText(*seen); });
    int status = 0;
    try {
        std::string error;
        replay.finish(RunReplayedProgram(*game, replay, error));
    } catch (const replay::ReplayDiverged& diverged) {
        played.diverged = diverged.message;
        status = 3;
    }
    watch.finish(replay.recording().complete);
    played.report = ReportText(&watch, status, played.diverged);
    played.dump = StateText(*game);
    played.screen = replay::HashBytes(replay.screen().saved());
    return played;
}

const std::string kRun = "normal-hall-preference.rep";

std::string Corpus(const std::string& name) {
    return ReadFile(std::string(BREVANOX_SOURCE_DIR) + "/tests/replays/" + name);
}

// Cuts at a quarter, a half and three quarters of the run's looks at the keyboard: in its
// first game, at the menus between, in its second.
std::vector<int> Quarters(const std::string& file) {
    int polls = 0;
    Stream(file, {}, false, &polls);
    return {polls / 4, polls / 2, polls * 3 / 4};
}

TEST(ReplayFollow, ARunFollowedPieceByPieceIsTheWholeRunPlayedAtOnce) {
    const std::string file = Corpus(kRun);
    const std::vector<std::string> runs = Stream(file, Quarters(file));
    ASSERT_EQ(runs.size(), 4u);
    const Played whole = Follow({file}, false);
    ASSERT_EQ(whole.diverged, "");
    const Played followed = Follow(runs);
    EXPECT_EQ(followed.diverged, "");
    EXPECT_EQ(followed.asked, 3);  // once at each run so far's cut; the whole run has none
    EXPECT_EQ(followed.report, whole.report);
    EXPECT_EQ(followed.dump, whole.dump);
    EXPECT_EQ(followed.screen, whole.screen);

    // Each run so far, given none after it, ends there as a run so far does without a follow:
    // its open game unfinished, where the same file played alone ends.
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        const Played alone = Follow({runs[i]}, false);
        const Played ended = Follow({runs[i]});
        EXPECT_EQ(ended.asked, 1) << "run so far " << i + 1;
        EXPECT_EQ(ended.report, alone.report) << "run so far " << i + 1;
        EXPECT_EQ(ended.dump, alone.dump) << "run so far " << i + 1;
    }
    EXPECT_NE(Follow({runs[0]}).report.find("ending=unfinished"), std::string::npos);
}

// The tail of a rebuilt run so far (its last chunk, the lone cut) with one bit of its check's
// state hash turned over.
std::string WithWrongCheck(const std::string& run) {
    const Recording recording = Read(run);
    const std::size_t tailStart = recording.chunkEnds[recording.chunkEnds.size() - 2];
    std::string cut(64, '\0');
    uLongf size = cut.size();
    const std::string packed = recording.packed.substr(tailStart);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(cut.data()), &size,
                         reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
              Z_OK);
    cut.resize(size);
    EXPECT_EQ(cut.size(), 26u);  // opcode, how, three hashes
    cut[2 + 8] ^= 1;             // the game's state
    const std::string tail = testing::Deflate(cut);
    std::string wrong = run.substr(0, run.size() - 1 - packed.size() - 1);
    testing::PutVarint(wrong, tail.size());
    return wrong + tail + '\0';
}

TEST(ReplayFollow, APieceWhoseCheckIsWrongDivergesAtItsOwnCut) {
    const std::string file = Corpus(kRun);
    std::vector<std::string> runs = Stream(file, Quarters(file));
    runs[1] = WithWrongCheck(runs[1]);
    const Played alone = Follow({runs[1]}, false);  // the same divergence, the file alone
    ASSERT_NE(alone.diverged, "");
    const Played followed = Follow(runs);
    EXPECT_EQ(followed.asked, 1);  // the first cut played on; the second never asks
    EXPECT_EQ(followed.diverged, alone.diverged);
    EXPECT_NE(followed.diverged.find("the game's state differ from the recorded run's where its "
                                     "input ends"),
              std::string::npos)
        << followed.diverged;
    EXPECT_NE(followed.report.find("status 3"), std::string::npos);
}

TEST(ReplayFollow, ARunThatDoesNotContinueTheRunSoFarIsRefusedWithItsReason) {
    const std::string file = Corpus(kRun);
    const std::vector<std::string> runs = Stream(file, Quarters(file));
    const Recording first = Read(runs[0]);
    const Recording second = Read(runs[1]);
    ASSERT_GT(first.keys.size(), 0u);
    ASSERT_GT(first.chunkEnds.size(), 1u);  // a sealed chunk before the cut's
    // Format 1: the magic, the format, the version, the keys' length, the keys, the chunks.
    std::size_t keysAt = 17;
    std::uint64_t length = 0;
    ASSERT_TRUE(GetVarint(runs[1], keysAt, length));
    keysAt += length;
    ASSERT_TRUE(GetVarint(runs[1], keysAt, length));
    ASSERT_EQ(length, second.keys.size());
    const std::size_t chunksAt = keysAt + second.keys.size();
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"an earlier key", [&](std::string& f) { f[keysAt] ^= 0x01; },
         "its keys do not begin with the keys so far"},
        {"another program", [&](std::string& f) { f[18] ^= 0x01; }, "another program or format"},
        {"an earlier chunk",
         [&](std::string& f) {
             // The first sealed chunk packed again at another level: other bytes, the same
             // records, so that the file alone still plays.
             std::size_t at = chunksAt;
             std::uint64_t length = 0;
             ASSERT_TRUE(GetVarint(f, at, length));
             std::string records(1 << 20, '\0');
             uLongf size = records.size();
             ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(records.data()), &size,
                                  reinterpret_cast<const Bytef*>(f.data() + at), length),
                       Z_OK);
             records.resize(size);
             std::string repacked(compressBound(size), '\0');
             uLongf packedSize = repacked.size();
             ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(repacked.data()), &packedSize,
                                 reinterpret_cast<const Bytef*>(records.data()), size, 1),
                       Z_OK);
             repacked.resize(packedSize);
             ASSERT_NE(repacked, f.substr(at, length));
             std::string head = f.substr(0, chunksAt);
             testing::PutVarint(head, repacked.size());
             f = head + repacked + f.substr(at + length);
         },
         "its events before the cut differ"},
    };
    for (const Case& c : cases) {
        std::string changed = runs[1];
        c.change(changed);
        std::string error;
        ASSERT_TRUE(replay::ReadRecording(changed, error)) << c.name << ": " << error;
        const Played followed = Follow({runs[0], changed});
        EXPECT_EQ(followed.asked, 1) << c.name;
        EXPECT_NE(followed.diverged.find("the run as it stands now does not continue the run "
                                         "played so far (" +
                                         std::string(c.reason) + ")"),
                  std::string::npos)
            << c.name << ": " << followed.diverged;
    }
}

TEST(ReplayFollow, ARunSoFarWhoseCutSharesItsChunkIsNotFollowed) {
    // F9's run so far: the cut packed with the records before it. It ends there, as without a
    // follow; the run as it stands now is never asked for.
    const std::string file = Corpus(kRun);
    const std::vector<std::string> runs = Stream(file, {Quarters(file)[1]}, true);
    const Played followed = Follow(runs);
    EXPECT_EQ(followed.asked, 0);
    EXPECT_EQ(followed.diverged, "");
    EXPECT_EQ(followed.report, Follow({runs[0]}, false).report);
}

}  // namespace
}  // namespace brevanox
