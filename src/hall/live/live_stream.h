#pragma once
// A game being played, as its sender streams it: the stream's bytes (frames, docs/WORLD.md)
// kept once, the run they make so far, and the watchers that follow it. A stream only grows:
// a piece is taken at the offset where the stream stands, and a piece sent again (after a
// broken connection) is recognised and not taken twice.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brevanox::hall {

// What a watcher is handed: whole server-sent events, shared by every watcher of the game.
class LiveSink {
public:
    virtual ~LiveSink() = default;
    // An event to write; safe from any thread. False: the watcher has gone or fell too far behind.
    virtual bool push(std::shared_ptr<const std::string> event) = 0;
    // The stream has ended (finished or cut): the watcher's answer ends after what was pushed.
    virtual void end() = 0;
};

// The stream's frames read so far: the parts of the replay file they rebuild.
struct LiveRun {
    std::string head;       // the file's magic, format and program
    std::string start;      // the start section as the file has it (format 2), or nothing
    std::string keys;       // every key so far
    std::string chunks;     // the sealed chunks, each with its length before it, as in the file
    std::string tail;       // the last chunk (the run's cut mark), replaced by each piece
    bool ended = false;     // an end frame came
    std::string signature;  // the end frame's: the key's signature of the whole run

    // The replay file of the run so far.
    std::string file() const;
};

// Reads `bytes` (frames) onto `run`; false with the reason when a frame is out of shape.
// `first`: the stream's first piece, which must open with the head.
bool ReadFrames(std::string_view bytes, bool first, LiveRun& run, std::string& error);

// "id: N\ndata: BASE64\n\n": the event of `bytes` that leaves a watcher at `offsetAfter`.
std::string LiveEvent(std::string_view bytes, std::uint64_t offsetAfter);

struct LiveGameInfo {
    std::string id;
    std::string name;  // the game's bytes
    std::string fingerprint;
    std::string board;
    std::int64_t startedMillis = 0;
    bool ranked = false;
};

// What the hall's own playback of the stream has seen so far (live_playbacks.h).
struct LivePlay {
    // The game in play now, or the last one at its end; none before the first look.
    std::optional<long long> score;
    std::optional<long long> level;
    std::optional<long long> blocks;
    std::uint64_t checked = 0;  // the stream's bytes whose run so far was played back and held
    std::string unchecked;      // why it is not played back as it comes ("" while it is)
};

// The run so far as one piece left it: its file, where the stream stood and when that piece
// came (milliseconds since 1970, the hall's clock).
struct LiveSnapshot {
    std::string file;
    std::uint64_t offset = 0;
    std::int64_t arrivedMillis = 0;
    bool ended = false;
};

class LiveStream {
public:
    using Clock = std::chrono::steady_clock;
    LiveStream(LiveGameInfo info, std::string key, std::string sender, std::string ticket)
        : info_(std::move(info)),
          key_(std::move(key)),
          sender_(std::move(sender)),
          ticket_(std::move(ticket)),
          lastPiece_(Clock::now()) {}

    enum class Taken { Added, Again, Gap, Conflict, TooLarge, Damaged, Over, TooFast };
    // Pieces one stream may send: a sender sends one every second and a half; each is an
    // event for every watcher, so a flood of tiny pieces is held off (5 a second, 20 at once).
    static constexpr double kPiecesPerSecond = 5;
    static constexpr double kPiecesAtOnce = 20;
    struct Outcome {
        Taken taken = Taken::Added;
        std::uint64_t offset = 0;  // where the stream stands after it
        std::string reason;
        bool ended = false;  // this piece ended the stream (its run is whole)
    };
    // The piece `bytes` at `offset`.
    Outcome append(std::uint64_t offset, std::string_view bytes, std::size_t maxBytes);

    // A watcher from `from` on: what it lacks now, then every piece as it comes. False when the
    // offset is past the stream's end.
    bool watch(std::uint64_t from, std::shared_ptr<LiveSink> sink);
    // Cut: no more pieces are taken, its watchers' answers end. The reason stays.
    void cut(const std::string& reason);
    // What the hall's own playback found wrong: the stream is cut, or, when its end came
    // already (its run is entered and verified as any), the reason is kept all the same.
    void condemn(const std::string& reason);

    const LiveGameInfo& info() const { return info_; }
    const std::string& key() const { return key_; }
    const std::string& sender() const { return sender_; }
    const std::string& ticket() const { return ticket_; }
    std::string file() const;
    LiveSnapshot snapshot() const;
    // The run as the piece before the end left it (none before the end came): the last run so
    // far, played back before the whole run so that its time is looked at too.
    std::optional<LiveSnapshot> beforeEnd() const;
    LivePlay play() const;
    void setPlay(long long score, long long level, long long blocks, std::uint64_t checked);
    void setUnchecked(const std::string& reason);
    // Waits, at most `most`, until the hall's playback has played the run so far up to `offset`
    // (or cut the stream, or given it up as unchecked); false when it did not in that time.
    bool waitChecked(std::uint64_t offset, std::chrono::milliseconds most) const;
    std::string signature() const;
    std::uint64_t size() const;
    bool over() const;  // ended or cut
    std::string cutReason() const;
    Clock::time_point lastPiece() const;
    Clock::time_point overAt() const;
    std::size_t watchers() const;
    void setRun(std::int64_t run);
    std::optional<std::int64_t> run() const;

private:
    void endWatchers();

    const LiveGameInfo info_;
    const std::string key_;
    const std::string sender_;
    const std::string ticket_;
    mutable std::mutex mutex_;
    std::string bytes_;  // the whole stream, once for all its watchers
    LiveRun run_;
    std::vector<std::shared_ptr<LiveSink>> sinks_;
    Clock::time_point lastPiece_;
    std::int64_t lastPieceMillis_ = 0;
    Clock::time_point overAt_;
    LivePlay play_;
    mutable std::condition_variable playSeen_;  // each change of play_ or of the cut
    std::optional<LiveSnapshot> beforeEnd_;
    double pieceTokens_ = kPiecesAtOnce;
    bool over_ = false;
    std::string cutReason_;
    std::optional<std::int64_t> runId_;
};

}  // namespace brevanox::hall
