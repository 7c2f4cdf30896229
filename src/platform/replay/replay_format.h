#pragma once
// The replay file: what a run's platform handed the game, call by call, so that the run can be
// played again exactly. docs/REPLAYS.md describes the bytes; this is the one place that reads
// and writes them.
//
//   header    "BREVANOX REPLAY\n", the format number, the program's version
//   keys      every key the game took, in order, each as its own bytes (an extended key is a
//             zero byte and its scan code), uncompressed so that a key can be read or changed
//             with any hex editor
//   events    zlib chunks of records: runs of empty polls, of unchanged clock readings and of
//             chance drawn from the seeded generator; clock steps; keys (with a check of the
//             state the key met); seeds; the settings file read and saved; the ends
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/replay/replay_bounds.h"
#include "platform/settings_file_access.h"

namespace brevanox::replay {

inline constexpr std::string_view kMagic = "BREVANOX REPLAY\n";
// Format 1: a run from the program's start. Format 2: a run that starts where an earlier one
// left off (a game's own run, sent on its own), with the state it starts from.
inline constexpr unsigned kFormatVersion = 2;
inline constexpr unsigned kFormatFromStart = 1;
// The saved state a run starts from never unpacks to more than this.
inline constexpr std::size_t kMaxStartBytes = 1 << 20;
// No chunk inflates to more than this; the recorder starts a new chunk well before it.
inline constexpr std::size_t kMaxChunkBytes = 1 << 20;
// No recording inflates to more than this in all (a day of the busiest play takes about 150 MB);
// it bounds the work of unpacking, as the events are never held unpacked as a whole.
inline constexpr std::size_t kMaxEventBytes = 256u << 20;

// The state of the run at a check: the screen's pixels, the game's state as the dump writes it,
// and the settings file as last saved (or that nothing was saved).
struct Check {
    std::uint64_t screen = 0;
    std::uint64_t state = 0;
    std::uint64_t settings = 0;
    bool operator==(const Check&) const = default;
};

// The records of the event stream. The opcode byte holds the record in its top three bits and
// a small number in the low five: a run length less one (31: a varint follows with the rest) or
// a clock step.
enum class Op : std::uint8_t {
    EmptyPolls = 0,    // n polls that found no key
    Key = 1,           // a poll that took the next key of the key section; 4 bytes: check
    SameClocks = 2,    // n clock readings equal to the one before
    ClockStep = 3,     // a clock reading: zigzag difference of its bits from the one before
    DrawnRandoms = 4,  // n values of chance, each the seeded generator's next
    RandomValue = 5,   // a value of chance from elsewhere (a script's `random`): 4 bytes
    Seed = 6,          // the generator seeded: 4 bytes, the seed's bits
    Mark = 7,          // the low bits say which of the marks below
};

enum class Mark : std::uint8_t {
    SettingsRead = 0,  // outcome byte, varint length, the bytes read
    SettingsSave = 1,  // saved byte (1: the file was replaced), varint length, the bytes
    InputEnd = 2,      // how byte, then the check: the run's input ends here
    ProgramEnd = 3,    // status byte, then the check, after the program has ended
    DealtSeed = 4,     // 4 bytes, the seed the game asked for: the Seed record that follows
                       // holds the seed its platform used in its place (a ranked game's)
};

enum class InputEnd : std::uint8_t {
    ClosedAtPoll = 0,   // the window closed (or the script ran out) during a poll
    ClosedAtClock = 1,  // the same during a clock reading
    Cut = 2,            // the run so far (F9): the run went on after this
};

struct Event {
    Op op = Op::EmptyPolls;
    std::uint64_t count = 0;     // runs
    std::uint32_t bits = 0;      // ClockStep: the reading's bits; RandomValue, Seed, DealtSeed:
                                 // the value's
    std::uint32_t keyCheck = 0;  // Key
    std::string key;             // Key
    Mark mark = Mark::SettingsRead;
    SettingsFileRead::Outcome outcome = SettingsFileRead::Outcome::Missing;  // SettingsRead
    bool saved = false;                                                      // SettingsSave
    std::string bytes;  // SettingsRead, SettingsSave
    InputEnd how = InputEnd::Cut;
    int status = 0;  // ProgramEnd
    Check check;     // InputEnd, ProgramEnd
};

// Where a run of format 2 starts: what the replay needs to go on from there as the recorded run
// did. The platform's own parts are here; the game's state is the game's to read.
struct StartState {
    std::uint64_t chance = 0;              // the generator, where it stood
    std::optional<std::string> lastSaved;  // the settings file as last saved before (if ever)
    std::string screen;                    // Screen::saved()
    std::string game;                      // the game's state (app/saved_game.h)
};
std::string PackStartState(const StartState& state);
// Nothing for bytes that are not one.
std::optional<StartState> UnpackStartState(std::string_view bytes);

// Where a walk of a recording's events stands between two chunks.
struct CursorPlace {
    std::size_t chunk = 0;  // the next chunk to unpack
    std::size_t keyAt = 0;  // the next key's first byte
    std::size_t keysTaken = 0;
    std::uint32_t clockBits = 0;
    std::uint64_t unpacked = 0;
};

// How far the check of a recording's events had come at the start of its last chunk: a longer
// recording that begins with the same bytes up to there is checked from there on (ReadLonger).
struct CheckedUpTo {
    CursorPlace place;
    CostCheck cost;
    bool dealt = false;  // the record before was a dealt seed's mark
};

// A replay file taken apart and checked from end to end.
struct Recording {
    unsigned format = kFormatVersion;
    std::string programVersion;
    std::string keys;                 // the key section's bytes
    std::optional<StartState> start;  // format 2: where the run starts
    std::string packedStart;          // its bytes in the file
    // The event stream's chunks as the file packs them, one after another, and where each ends:
    // they are unpacked one at a time as the events are walked, so that a replay holds one
    // chunk unpacked, never the whole stream.
    std::string packed;
    std::vector<std::size_t> chunkEnds;
    std::size_t fileSize = 0;      // the whole file's, for the bound on unpacking
    std::uint64_t eventBytes = 0;  // the event stream's unpacked size
    double recordedSeconds = 0;    // its clock readings' steps, as a replay counts them
    bool complete = false;         // ends with the program's end (else a run so far)
    std::optional<CheckedUpTo> lastChunkChecked;
};

// False, with a message for the player in `error`, when the first bytes of a file already show
// that it is no replay of a format this program reads: the rest need not be read at all.
bool CheckReplayStart(std::string_view head, std::string& error);

// Nothing, with a message for the player in `error`, for bytes that are not a whole replay of a
// format this program reads, or one that claims more calls than its recorded time covers
// (replay_bounds.h).
std::optional<Recording> ReadRecording(std::string_view file, std::string& error);
// The same for a file that may continue `played` (a live game's run as it stands now, after its
// run so far): where it begins with the same bytes up to `played`'s last chunk, only its events
// from there on are checked again; the answer is the same as ReadRecording's.
std::optional<Recording> ReadLonger(std::string_view file, const Recording& played,
                                    std::string& error);

// Walks a recording's events and keys in order, unpacking a chunk when the one before is read.
// On a recording from ReadRecording it never fails; `next` gives false at the end.
class EventCursor {
public:
    explicit EventCursor(const Recording& recording)
        : recording_(recording), keys_(recording.keys) {}
    // Takes the walk up at `place`, between two chunks of `recording`.
    EventCursor(const Recording& recording, const CursorPlace& place);
    // Where the walk stands, once the records unpacked so far have all been read (betweenChunks).
    bool betweenChunks() const { return at_ == buffer_.size(); }
    CursorPlace place() const { return {chunk_, keyAt_, keysTaken_, clockBits_, unpacked_}; }
    // False at the end of the events, or (with `error` set) at a record that is not whole or a
    // chunk that does not unpack within its bounds.
    bool next(Event& event, std::string* error = nullptr);
    bool atEnd() const { return at_ == buffer_.size() && chunk_ == recording_.chunkEnds.size(); }
    // The events unpacked so far.
    std::uint64_t bytesUnpacked() const { return unpacked_; }
    // How many keys the events have taken so far, the one just read included.
    std::size_t keysTaken() const { return keysTaken_; }
    bool keysAllTaken() const { return keyAt_ == keys_.size(); }
    // The record just read stands alone in the recording's last chunk: a live game's run so far
    // ends so, its cut sealed apart from the records before it.
    bool lastRecordAloneInLastChunk() const {
        return lastAlone_ && chunk_ == recording_.chunkEnds.size();
    }
    // The recording was replaced by a longer one that begins as it did up to its last chunk,
    // which stood alone and has been read (lastRecordAloneInLastChunk): the walk goes on at
    // the chunk in the longer recording where that one stood.
    void takeUpLonger();

private:
    bool unpackNext(std::string* error);
    // The key section's next key into `key`; nullptr, or what is wrong.
    const char* takeKey(std::string& key);

    const Recording& recording_;
    std::string_view keys_;
    std::string buffer_;  // the unpacked records not yet read, from at_ on
    std::size_t at_ = 0;
    std::size_t chunk_ = 0;  // the next chunk to unpack
    std::uint64_t unpacked_ = 0;
    std::size_t keyAt_ = 0;  // the next key's first byte
    std::size_t keysTaken_ = 0;
    std::uint32_t clockBits_ = 0;
    std::size_t chunkBegins_ = 0;    // where the last unpacked chunk's records begin in buffer_
    std::size_t chunkUnpacked_ = 0;  // what it unpacked to
    bool lastAlone_ = false;
};

// Builds a replay file as the run goes.
class RecordingWriter {
public:
    explicit RecordingWriter(std::string programVersion);
    // A run that starts from `state` rather than from the program's start (format 2); before
    // any event.
    RecordingWriter(std::string programVersion, StartState state);

    void emptyPoll() { run(Op::EmptyPolls); }
    void key(const std::string& key, std::uint32_t check);
    void clock(float reading);
    void drawnRandom() { run(Op::DrawnRandoms); }
    void randomValue(float value);
    void seed(float seed);
    // The game asked for `asked`; its platform seeds with `dealt` in its place.
    void dealtSeed(float asked, float dealt);
    void settingsRead(const SettingsFileRead& read);
    void settingsSave(const std::string& bytes, bool saved);
    void inputEnd(InputEnd how, const Check& check);
    void programEnd(int status, const Check& check);

    // The file as it stands, with nothing added.
    std::string file() const;
    // The run so far as a file of its own: the events up to now and a cut at this point.
    std::string fileCutHere(const Check& check) const;

    // A game streamed as it is played (docs/WORLD.md, "Live games"): how much of the run the
    // frames so far have carried.
    struct LiveMark {
        bool headSent = false;
        std::size_t keys = 0;
        std::size_t chunks = 0;  // bytes of the sealed chunks
    };
    // The frames that carry the run from `mark` to here: the records so far are sealed into a
    // chunk of their own, and the piece ends with the cut at this point (the tail), so that the
    // frames so far rebuild fileCutHere(check) byte for byte.
    std::string livePiece(LiveMark& mark, const Check& check);

private:
    void run(Op op);
    void flushRun(std::string& to, Op& op, std::uint64_t& count) const;
    void record(Op op, std::uint64_t small);
    void sealChunkIfFull();
    std::string assemble(const std::string& lastChunk) const;
    std::string head() const;

    std::string programVersion_;
    std::optional<StartState> start_;
    std::string keys_;
    std::string chunks_;   // the sealed chunks, each with its length before it
    std::string pending_;  // the records since the last sealed chunk
    Op runOp_ = Op::EmptyPolls;
    std::uint64_t runCount_ = 0;
    std::uint32_t clockBits_ = 0;  // the last clock reading's bits (0 before the first)
    bool haveClock_ = false;
};

// The helpers of the check: a 64-bit hash of bytes.
std::uint64_t HashBytes(const void* data, std::size_t size);
inline std::uint64_t HashBytes(std::string_view bytes) {
    return HashBytes(bytes.data(), bytes.size());
}

// "10:02:03.456" for a clock reading.
std::string ClockText(float seconds);

}  // namespace brevanox::replay
