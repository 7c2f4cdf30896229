// A run followed as it is played: a live game's run so far, rebuilt from its stream's pieces as
// the hall rebuilds it, played on piece by piece from each cut, is the same run as the whole
// recording played at once; a piece whose check is wrong diverges at its own cut, and a run
// that does not continue the one played so far is refused with its reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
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
#include "platform/replay/dealt_chance_platform.h"
#include "platform/replay/recording_platform.h"
#include "platform/replay/replay_platform.h"
#include "state/game.h"
#include "support/replay_bytes.h"
#include "support/script_run.h"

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

enum class Cuts {
    Live,            // a live game's pieces, from the program's start
    F9,              // the run so far as F9 writes it, with no piece before it
    SecondGamesRun,  // the pieces of the run of the second game on, as the world streams it
};

// Streams a replayed run as a live game is streamed: at the first look at the keyboard from
// each of the listed ones on, a piece (or F9's run so far), and after it the run so far.
class Streamer final : public replay::SeedDealer {
public:
    Streamer(replay::RecordingPlatform& recorder, std::vector<int> cuts, Cuts how)
        : recorder_(recorder), cuts_(std::move(cuts)), how_(how) {}
    std::vector<std::string> runs;  // the run so far after each piece
    int polls = 0;
    const Game* game = nullptr;

    std::optional<float> dealSeed() override { return std::nullopt; }
    void gameEnded() override { ended_ = true; }
    void menuReached() override {
        // The world sends each game after the first as a run of its own, from the menu before.
        if (how_ != Cuts::SecondGamesRun || !ended_ || started_) return;
        started_ = true;
        recorder_.startGameRun(SaveGame(*game));
    }
    void looked() override {
        if (next_ < cuts_.size() && polls >= cuts_[next_] &&
            (how_ != Cuts::SecondGamesRun || started_)) {
            ++next_;
            if (how_ == Cuts::F9) {
                runs.push_back(recorder_.runSoFar());
            } else {
                live_.add(recorder_.gameLivePiece(mark_));
                runs.push_back(live_.file());
            }
        }
        ++polls;
    }

private:
    replay::RecordingPlatform& recorder_;
    std::vector<int> cuts_;
    Cuts how_;
    std::size_t next_ = 0;
    bool ended_ = false, started_ = false;
    replay::RecordingWriter::LiveMark mark_;
    LiveRun live_;
};

// The recording played back and recorded again through a streamer: the runs so far at each cut,
// then the whole run (or the second game's run to the program's end). `polls` gets the run's
// looks at the keyboard.
std::vector<std::string> Stream(const std::string& file, std::vector<int> cuts,
                                Cuts how = Cuts::Live, int* polls = nullptr) {
    replay::ReplayPlatform replayed(Read(file));
    replay::RecordingPlatform recorder(replayed);
    Streamer streamer(recorder, std::move(cuts), how);
    replay::DealtChancePlatform dealt(recorder, streamer);
    auto game = std::make_unique<Game>(dealt);
    game->settingsFile = &recorder.settingsFile(replayed.settingsFile());
    const Game* seen = game.get();
    streamer.game = seen;
    recorder.setStateText([seen] { return StateText(*seen); });
    replayed.setStateText([seen] { return StateText(*seen); });
    const int status = RunProgram(*game);
    replayed.finish(status);
    std::vector<std::string> runs = std::move(streamer.runs);
    runs.push_back(recorder.finish(status));
    if (how == Cuts::SecondGamesRun) runs.back() = recorder.gameRunFile();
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

// The fixture's looks at the keyboard.
int Polls() {
    static const int polls = [] {
        int polls = 0;
        Stream(Corpus(kRun), {}, Cuts::Live, &polls);
        return polls;
    }();
    return polls;
}

// Cuts at a quarter, a half and three quarters of the run's looks at the keyboard: in its
// first game, at the menus between, in its second.
std::vector<int> Quarters() {
    return {Polls() / 4, Polls() / 2, Polls() * 3 / 4};
}

// The fixture streamed live, cut at those: three runs so far and the whole run.
const std::vector<std::string>& LiveRuns() {
    static const std::vector<std::string> runs = Stream(Corpus(kRun), Quarters());
    return runs;
}

TEST(ReplayFollow, ARunFollowedPieceByPieceIsTheWholeRunPlayedAtOnce) {
    const std::string file = Corpus(kRun);
    const std::vector<std::string>& runs = LiveRuns();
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

// Where two readings of a file differ: nothing where they are the same.
std::string Difference(const Recording& a, const Recording& b) {
    const auto startOf = [](const Recording& r) {
        return r.start ? replay::PackStartState(*r.start) : std::string("none");
    };
    const auto checked = [](const Recording& r) {
        if (!r.lastChunkChecked) return std::string("none");
        const replay::CheckedUpTo& at = *r.lastChunkChecked;
        return std::to_string(at.place.chunk) + "/" + std::to_string(at.place.keyAt) + "/" +
               std::to_string(at.place.keysTaken) + "/" + std::to_string(at.place.clockBits) + "/" +
               std::to_string(at.place.unpacked) + "/" + std::to_string(at.cost.calls()) + "/" +
               std::to_string(at.cost.randoms()) + "/" + std::to_string(at.cost.recordedSeconds()) +
               "/" + std::to_string(at.dealt);
    };
    const std::pair<const char*, bool> parts[] = {
        {"format", a.format == b.format},
        {"program", a.programVersion == b.programVersion},
        {"keys", a.keys == b.keys},
        {"start", startOf(a) == startOf(b) && a.packedStart == b.packedStart},
        {"events", a.packed == b.packed && a.chunkEnds == b.chunkEnds},
        {"sizes", a.fileSize == b.fileSize && a.eventBytes == b.eventBytes},
        {"recorded time", a.recordedSeconds == b.recordedSeconds},
        {"end", a.complete == b.complete},
        {"check of the last chunk", checked(a) == checked(b)},
    };
    std::string differs;
    for (const auto& [part, same] : parts)
        if (!same) differs += std::string(differs.empty() ? "" : ", ") + part;
    return differs;
}

TEST(ReplayFollow, AGamesOwnRunIsFollowedAlikeAndALongerFileReadAfterItsRunSoFarIsReadAsItIsAlone) {
    const std::vector<std::string>& live = LiveRuns();
    const std::vector<std::string> second = Stream(
        Corpus(kRun), {Polls() * 5 / 8, Polls() * 6 / 8, Polls() * 7 / 8}, Cuts::SecondGamesRun);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0][16], 2);  // format 2: it starts from the state the first game left
    const Played whole = Follow({second.back()}, false);
    ASSERT_EQ(whole.diverged, "");
    const Played followed = Follow(second);
    EXPECT_EQ(followed.asked, 3);
    EXPECT_EQ(followed.report, whole.report);
    EXPECT_EQ(followed.dump, whole.dump);
    EXPECT_EQ(followed.screen, whole.screen);

    for (const auto* runs : {&live, &second})
        for (std::size_t i = 0; i + 1 < runs->size(); ++i) {
            std::string error;
            const auto longer = replay::ReadLonger((*runs)[i + 1], Read((*runs)[i]), error);
            ASSERT_TRUE(longer) << error;
            EXPECT_EQ(Difference(*longer, Read((*runs)[i + 1])), "") << "piece " << i + 2;
        }

    // What it adds is checked as in any file: a damaged last chunk, or another run that begins
    // otherwise, read whole.
    std::string damaged = live[2];
    damaged[damaged.size() - 3] ^= 0x55;
    std::string alone, after;
    EXPECT_FALSE(replay::ReadRecording(damaged, alone));
    EXPECT_FALSE(replay::ReadLonger(damaged, Read(live[1]), after));
    EXPECT_NE(alone, "");
    EXPECT_EQ(after, alone);
    const auto other = replay::ReadLonger(second[1], Read(live[1]), after);
    ASSERT_TRUE(other) << after;
    EXPECT_EQ(Difference(*other, Read(second[1])), "");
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
    std::vector<std::string> runs = LiveRuns();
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
    const std::vector<std::string>& runs = LiveRuns();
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
    const std::vector<std::string> runs = Stream(Corpus(kRun), {Quarters()[1]}, Cuts::F9);
    const Played followed = Follow(runs);
    EXPECT_EQ(followed.asked, 0);
    EXPECT_EQ(followed.diverged, "");
    EXPECT_EQ(followed.report, Follow({runs[0]}, false).report);
}

// ---- the headless follower, as a process ----

// `brevanox --replay run.rep --headless --follow ...` in `dir`, its standard input and output
// on pipes.
class Follower {
public:
    Follower(const std::filesystem::path& dir, const std::vector<std::string>& extra) {
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int err = ::open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            ::close(err);
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            std::vector<std::string> args = {BREVANOX_BINARY, "--replay", "run.rep",   "--headless",
                                             "--follow",      "--report", "report.txt"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(BREVANOX_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Follower() {
        closeInput();
        if (out_ >= 0) ::close(out_);
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The next line it writes, without its newline; empty at its output's end or after 30 s.
    std::string line() {
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, 30000) != 1) return {};
            char bytes[512];
            const ssize_t got = ::read(out_, bytes, sizeof bytes);
            if (got <= 0) return {};
            buffer_.append(bytes, static_cast<std::size_t>(got));
        }
    }
    void more() { EXPECT_EQ(::write(in_, "more\n", 5), 5); }
    void closeInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    int status() {
        int status = 0;
        EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

// The file replaced whole, as the feeder replaces it.
void Replace(const testing::TempDirectory& dir, const std::string& bytes) {
    dir.write("run.rep.new", bytes);
    std::filesystem::rename(dir.path() / "run.rep.new", dir.path() / "run.rep");
}

std::string Field(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return {};
    const std::size_t from = at + name.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

// The live line a run so far should give, from the report of the same file played alone: its
// size, its recorded time, its games, and the last game's score, level, blocks and time.
std::string LiveLineOf(const std::string& run) {
    const Played alone = Follow({run}, false);
    std::istringstream lines(alone.report);
    std::string last, recorded;
    int games = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("game ", 0) == 0) {
            last = line;
            ++games;
        }
        if (line.rfind("recorded ", 0) == 0) recorded = line.substr(9);
    }
    return "live bytes=" + std::to_string(run.size()) + " seconds=" + recorded +
           " games=" + std::to_string(games) + " score=" + Field(last, "score") +
           " level=" + Field(last, "level") + " blocks=" + Field(last, "blocks") +
           " play=" + Field(last, "seconds");
}

// The soft and hard limits of a process's CPU time, as /proc shows them.
std::string CpuLimits(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Max cpu time", 0) == 0) {
            std::istringstream words(line.substr(12));
            std::string soft, hard;
            words >> soft >> hard;
            return soft + " " + hard;
        }
    return {};
}

TEST(HeadlessFollow, EachPieceGivesALiveLineAndTheWholeRunItsReport) {
    const std::string file = Corpus(kRun);
    const std::vector<std::string>& runs = LiveRuns();
    testing::TempDirectory dir;
    const std::string hard = CpuLimits(::getpid()).substr(CpuLimits(::getpid()).find(' ') + 1);
    Replace(dir, runs[0]);
    Follower follower(dir.path(), {"--cpu-per-hour", "3600"});
    std::vector<std::string> soft;
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        const std::string line = follower.line();
        EXPECT_EQ(line, LiveLineOf(runs[i])) << "piece " << i + 1;
        // One CPU second per recorded second, and one more, as the run stands.
        const std::string limits = CpuLimits(follower.pid());
        EXPECT_EQ(limits.substr(limits.find(' ') + 1), hard) << "the parent's hard limit kept";
        soft.push_back(limits.substr(0, limits.find(' ')));
        EXPECT_EQ(std::stoi(soft.back()),
                  static_cast<int>(std::ceil(1 + std::stod(Field(line, "seconds")))))
            << line;
        Replace(dir, runs[i + 1]);
        follower.more();
    }
    EXPECT_EQ(follower.line(), "");  // the whole run has no cut: it plays to its end
    EXPECT_EQ(follower.status(), 0);
    EXPECT_LT(std::stoi(soft[0]), std::stoi(soft[2]));
    EXPECT_EQ(dir.read("report.txt"), Follow({file}, false).report);
}

TEST(HeadlessFollow, TheInputsEndEndsTheRunSoFarAndAPieceThatIsWrongEndsItWithItsReason) {
    const std::string file = Corpus(kRun);
    const std::vector<std::string>& runs = LiveRuns();
    struct Case {
        const char* name;
        std::string next;  // the file as it stands at the second piece; none: the input ends
        int status;
        std::string report;  // what the report holds
    };
    const Case cases[] = {
        {"the input's end", "", 0, Follow({runs[0]}, false).report},
        {"a wrong check", WithWrongCheck(runs[1]), 3, "where its input ends"},
        {"another run", Corpus("fast-level5.rep"), 3,
         "does not continue the run played so far (its keys do not begin with the keys so far)"},
        {"no replay", "not a replay at all", 2,
         "brevanox-report 1\nstatus 2\nreason is not a Brevanox replay\n"},
    };
    for (const Case& c : cases) {
        testing::TempDirectory dir;
        Replace(dir, runs[0]);
        Follower follower(dir.path(), {});
        EXPECT_EQ(follower.line(), LiveLineOf(runs[0])) << c.name;
        if (c.next.empty()) {
            follower.closeInput();
        } else {
            Replace(dir, c.next);
            follower.more();
        }
        EXPECT_EQ(follower.line(), "") << c.name;
        EXPECT_EQ(follower.status(), c.status) << c.name;
        const std::string report = dir.read("report.txt");
        if (c.status == 2) {
            EXPECT_EQ(dir.read("err.txt"), "brevanox: run.rep is not a Brevanox replay\n");
        }
        if (c.status == 0 || c.status == 2) {
            EXPECT_EQ(report, c.report) << c.name;
        } else {
            EXPECT_NE(report.find(c.report), std::string::npos) << c.name << ": " << report;
        }
    }
}

}  // namespace
}  // namespace brevanox
