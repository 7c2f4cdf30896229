/*
 * Turns a run's calls into a compact replay file and reads such a file back. RecordingWriter
 * counts repeated calls, appends other records to a pending buffer, packs that into chunks and
 * keeps the keys in a section of their own. Reading goes the other way: ReadParts splits the file
 * and leaves the chunks packed, then EventCursor unpacks them one at a time and yields events.
 * CheckEvents walks all of them, or those from the last chunk on when a longer file continues one
 * already checked. Writer and cursor both carry the last clock reading's bits, because a reading
 * is stored as a difference.
 */
#include "platform/replay/replay_format.h"

#ifdef __EMSCRIPTEN__
#include "platform/replay/stored_zlib.h"
#else
#include <zlib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/replay/replay_bounds.h"

namespace brevanox::replay {

namespace {

// Records gather in a chunk until it reaches about this size; then it is compressed. Every window
// run is recorded, so a chunk and its compression stay small beside the game's own memory.
constexpr std::size_t kChunkTarget = 32 * 1024;
// A record starts with one byte: the operation in the top three bits and this small number below.
// A small number over 31 would spill into the operation.
constexpr unsigned kSmallLimit = 31;  // the low five bits: 31 says a varint follows

// Seven bits a byte, the lowest first, with the top bit set while more follow: 300 becomes AC 02.
void PutVarint(std::string& to, std::uint64_t value) {
    while (value >= 0x80) {
        to.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    to.push_back(static_cast<char>(value));
}

// Shifts rather than a memcpy, so the file is little-endian whatever the machine.
void PutU32(std::string& to, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU64(std::string& to, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutCheck(std::string& to, const Check& check) {
    PutU64(to, check.screen);
    PutU64(to, check.state);
    PutU64(to, check.settings);
}

// The exact bits go into the file, so a replay gets back the same float with no rounding through
// text.
std::uint32_t BitsOf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Reads the bytes of a file or of the event stream, never past their end.
class Reader {
public:
    // Only a view is held: the bytes must outlive the Reader and any view that take() gives out.
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return at_ == bytes_.size(); }
    std::size_t left() const { return bytes_.size() - at_; }
    std::size_t at() const { return at_; }
    // A read failed for want of bytes (the record may go on in the next chunk).
    bool ranOut() const { return ranOut_; }
    bool byte(std::uint8_t& value) {
        if (atEnd()) return ranOut(true);
        value = static_cast<std::uint8_t>(bytes_[at_++]);
        return true;
    }
    // A failure midway leaves the bytes before it consumed, so a caller that wants to try again
    // must start from a fresh Reader.
    bool varint(std::uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t b = 0;
            if (!byte(b)) return false;
            // Nine bytes carry 63 bits, so the tenth may add only one. This is damage and not a
            // lack of bytes, so ranOut() stays false and the cursor does not look to the next
            // chunk.
            if (shift == 63 && b > 1) return false;  // more than 64 bits
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
    bool u32(std::uint32_t& value) {
        // Checked as a whole first: too few bytes consume nothing. u64() may still have taken its
        // low half when the high half fails.
        if (left() < 4) return ranOut(true);
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[at_ + i]))
                     << (8 * i);
        at_ += 4;
        return true;
    }
    bool u64(std::uint64_t& value) {
        std::uint32_t low = 0, high = 0;
        if (!u32(low) || !u32(high)) return false;
        value = low | static_cast<std::uint64_t>(high) << 32;
        return true;
    }
    bool check(Check& check) {
        return u64(check.screen) && u64(check.state) && u64(check.settings);
    }
    bool take(std::size_t count, std::string_view& out) {
        if (left() < count) return ranOut(true);
        out = bytes_.substr(at_, count);
        at_ += count;
        return true;
    }

private:
    // Sets the flag and gives false, so that a read can return it directly. The parameter only
    // tells it apart from the public ranOut(). The flag is not reset.
    bool ranOut(bool) {
        ranOut_ = true;
        return false;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ranOut_ = false;
};

enum class InflateResult { Good, Damaged, TooLong };

// Inflates one chunk onto the end of `to`, never more than `limit` bytes of it (one more says it
// is too long): the whole of `data` must be exactly one zlib stream.
#ifdef __EMSCRIPTEN__
// The page has no zlib: its chunks are stored, not packed (see stored_zlib.h).
std::string Compress(const std::string& raw) {
    return StoredZlib(raw);
}

InflateResult Inflate(std::string_view data, std::string& to, std::size_t limit) {
    switch (UnpackStoredZlib(data, to, limit)) {
        case StoredResult::Good:
            return InflateResult::Good;
        case StoredResult::TooLong:
            return InflateResult::TooLong;
        default:
            return InflateResult::Damaged;
    }
}
#else
// The compressor's window (2^12 bytes) and memory level: about 48 KB while a chunk is packed,
// where zlib's defaults take 256 KB. Any inflater reads the result.
constexpr int kDeflateWindowBits = 12;
constexpr int kDeflateMemLevel = 6;

// Gives an empty string when zlib fails; a packed stream itself has at least its header and is not
// empty.
std::string Compress(const std::string& raw) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, kDeflateWindowBits, kDeflateMemLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound() gives room for the worst case, which lets a single deflate() call with
    // Z_FINISH complete the stream.
    std::string out(deflateBound(&stream, raw.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return {};
    return out;
}

// Inflates one chunk onto the end of `to`, never more than `limit` bytes of it (one more says it
// is too long): the whole of `data` must be exactly one zlib stream.
InflateResult Inflate(std::string_view data, std::string& to, std::size_t limit) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return InflateResult::Damaged;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    // `to` may already hold the unread rest of the chunk before, so the limit counts only from
    // here.
    const std::size_t start = to.size();
    InflateResult result = InflateResult::Damaged;
    for (;;) {
        const std::size_t produced = to.size() - start;
        if (produced > limit) {
            result = InflateResult::TooLong;
            break;
        }
        // The room is one byte more than the limit leaves. With a limit of 100 and nothing
        // produced yet it is 101: a stream that fills it has shown that it is too long, without
        // being unpacked any further.
        const std::size_t room = std::min<std::size_t>(64 * 1024, limit - produced + 1);
        const std::size_t before = to.size();
        to.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef*>(to.data() + before);
        stream.avail_out = static_cast<uInt>(room);
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Takes back the part of the room that inflate() did not fill, so that size() again counts
        // real bytes only.
        to.resize(before + (room - stream.avail_out));
        if (status == Z_STREAM_END) {
            // Input left after the stream's end means that the chunk holds more than one stream.
            result = stream.avail_in == 0 ? InflateResult::Good : InflateResult::Damaged;
            break;
        }
        if (status != Z_OK) break;  // damaged, or the chunk ends before its stream does
        // Space left but no input left: the stream wants bytes that the chunk does not have. When
        // the output is full as well, another round is needed to tell.
        if (stream.avail_out != 0 && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    // A stream may end on the very byte that passes the limit, and the loop then leaves with Good.
    // This check puts it right.
    if (to.size() - start > limit) result = InflateResult::TooLong;
    return result;
}
#endif

// What is wrong with a record, in the player's words; kWhole for a record that reads.
using Fault = const char*;
constexpr Fault kWhole = nullptr;
constexpr Fault kCutShort = "a record cut short or out of range";

// EmptyPolls, SameClocks, DrawnRandoms: the run's length.
Fault ReadRunLength(Reader& in, unsigned small, std::uint64_t& count) {
    // Small numbers 0 to 30 stand for lengths 1 to 31, as a run of none is not written. From 32 on
    // a varint holds the rest: 100 is 31 followed by 68.
    if (small < kSmallLimit) {
        count = small + 1;
        return kWhole;
    }
    std::uint64_t more = 0;
    // The bound also keeps the addition of 32 from wrapping.
    if (!in.varint(more) || more > (1ull << 40)) return kCutShort;
    count = more + 32;
    return kWhole;
}

// A clock reading: its bits' zigzag difference from the reading before.
Fault ReadClockStep(Reader& in, unsigned small, std::uint32_t lastBits, std::uint32_t& bits) {
    // Zigzag puts the sign in the lowest bit, so small steps either way stay small: 0, 1, 2, 3
    // mean 0, -1, 1, -2. After a reading of 1.0, bits 3F800000, a 2 gives 3F800001, the next float
    // up.
    std::uint64_t zigzag = small;
    if (small == kSmallLimit) {
        std::uint64_t more = 0;
        if (!in.varint(more) || more >= (1ull << 34)) return kCutShort;
        zigzag = more + kSmallLimit;
    }
    const std::int64_t difference =
        static_cast<std::int64_t>(zigzag >> 1) ^ -static_cast<std::int64_t>(zigzag & 1);
    // Worked out in 64 bits, so that a step below zero or past 32 bits is seen and refused instead
    // of wrapping to another reading.
    const std::int64_t reading = static_cast<std::int64_t>(lastBits) + difference;
    if (reading < 0 || reading > 0xFFFFFFFFll) return "a clock step out of range";
    bits = static_cast<std::uint32_t>(reading);
    return kWhole;
}

// Key (its check), RandomValue and Seed (the value's bits): four bytes and no small number.
Fault ReadFourBytes(Reader& in, unsigned small, std::uint32_t& value) {
    // A small number other than 0 is refused before any byte is read. ranOut() is then false, and
    // the cursor reports the fault instead of joining on the next chunk.
    return small == 0 && in.u32(value) ? kWhole : kCutShort;
}

// SettingsRead and SettingsSave: the outcome, then the file's bytes.
Fault ReadSettingsMark(Reader& in, Event& event) {
    std::uint8_t outcome = 0;
    std::uint64_t length = 0;
    std::string_view bytes;
    // The length is bounded before take(): a huge one is a fault at once, while a plausible one
    // that runs past the buffer may be completed by the next chunk.
    if (!in.byte(outcome) || !in.varint(length) || length > kMaxChunkBytes ||
        !in.take(static_cast<std::size_t>(length), bytes))
        return kCutShort;
    if (event.mark == Mark::SettingsRead) {
        // The range is checked before the cast, so that the event holds only outcomes the enum
        // names.
        if (outcome > 2) return "a settings read of no known outcome";
        event.outcome = static_cast<SettingsFileRead::Outcome>(outcome);
        // settingsRead() writes length 0 for these outcomes, so bytes here cannot come from the
        // writer.
        if (event.outcome != SettingsFileRead::Outcome::Read && length != 0)
            return "bytes of a settings file that was not read";
    } else {
        if (outcome > 1) return "a settings save of no known outcome";
        event.saved = outcome == 1;
    }
    // A copy, because the view points into the cursor's buffer, which changes when the next chunk
    // is unpacked.
    event.bytes.assign(bytes);
    return kWhole;
}

Fault ReadInputEnd(Reader& in, Event& event) {
    std::uint8_t how = 0;
    if (!in.byte(how) || !in.check(event.check)) return kCutShort;
    if (how > 2) return "an end of input of no known kind";
    event.how = static_cast<InputEnd>(how);
    return kWhole;
}

Fault ReadProgramEnd(Reader& in, Event& event) {
    std::uint8_t status = 0;
    if (!in.byte(status) || !in.check(event.check)) return kCutShort;
    // Comes back as 0 to 255, since programEnd() keeps only the low byte: a status of -1 is read
    // as 255.
    event.status = status;
    return kWhole;
}

Fault ReadMark(Reader& in, unsigned small, Event& event) {
    event.mark = static_cast<Mark>(small);
    switch (event.mark) {
        case Mark::SettingsRead:
        case Mark::SettingsSave:
            return ReadSettingsMark(in, event);
        case Mark::InputEnd:
            return ReadInputEnd(in, event);
        case Mark::ProgramEnd:
            return ReadProgramEnd(in, event);
        case Mark::DealtSeed:
            // Only the seed asked for. The dealt one is the Seed record that must come next;
            // CheckEvents() holds the file to that.
            return in.u32(event.bits) ? kWhole : kCutShort;
        default:
            return "a mark of no known kind";
    }
}

// One record from its opcode byte on. A key record's key is the cursor's to take.
Fault ReadRecord(Reader& in, std::uint32_t lastClockBits, Event& event) {
    std::uint8_t code = 0;
    // The result can be ignored: next() calls this only with at least one byte left in the buffer.
    in.byte(code);
    event.op = static_cast<Op>(code >> 5);
    const unsigned small = code & kSmallLimit;
    switch (event.op) {
        case Op::EmptyPolls:
        case Op::SameClocks:
        case Op::DrawnRandoms:
            return ReadRunLength(in, small, event.count);
        case Op::ClockStep:
            return ReadClockStep(in, small, lastClockBits, event.bits);
        case Op::Key:
            return ReadFourBytes(in, small, event.keyCheck);
        case Op::RandomValue:
        case Op::Seed:
            return ReadFourBytes(in, small, event.bits);
        case Op::Mark:
            return ReadMark(in, small, event);
    }
    return kWhole;  // the three bits of an opcode hold no other record
}

}  // namespace

// Mixes eight bytes at a time, then the last one to seven singly. The words are taken in the
// machine's byte order, so machines of different order get different hashes for the same bytes.
std::uint64_t HashBytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The size goes in at the start, so that inputs that differ only in trailing zero bytes do not
    // begin alike.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        // memcpy, since `data` need not be aligned for a 64-bit read.
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

// Hours, minutes, seconds and milliseconds: 3661.5 gives "01:01:01.500". The range test is written
// as a negation so that a NaN, for which both comparisons are false, also takes the plain form.
std::string ClockText(float seconds) {
    // The reader refuses any other reading; this keeps a message readable all the same.
    if (!(seconds >= 0 && seconds <= 86400)) {
        char text[32];
        std::snprintf(text, sizeof text, "%g s", static_cast<double>(seconds));
        return text;
    }
    // Rounded to whole milliseconds before it is split, so that a carry goes through: 59.9996
    // becomes 00:01:00.000 and not 60 seconds.
    const long long ms = std::llround(static_cast<double>(seconds) * 1000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000 % 100,
                  ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

// ---- writing ----

RecordingWriter::RecordingWriter(std::string programVersion)
    : programVersion_(std::move(programVersion)) {}

// Having a start state is what makes head() choose the newer format and assemble() write the start
// section.
RecordingWriter::RecordingWriter(std::string programVersion, StartState state)
    : programVersion_(std::move(programVersion)), start_(std::move(state)) {}

// Chance, a flag for the saved settings, then three parts with their lengths in front: settings,
// screen, game. UnpackStartState() must read the same order.
std::string PackStartState(const StartState& state) {
    std::string bytes;
    PutU64(bytes, state.chance);
    // The flag tells settings that were not saved from settings saved as an empty file; the length
    // is 0 in both cases.
    bytes.push_back(state.lastSaved ? 1 : 0);
    // The conditional yields a temporary string, a copy when there is one saved. Binding it to the
    // reference keeps it alive to the end of the function.
    const std::string& saved = state.lastSaved ? *state.lastSaved : std::string();
    PutVarint(bytes, saved.size());
    bytes += saved;
    PutVarint(bytes, state.screen.size());
    bytes += state.screen;
    PutVarint(bytes, state.game.size());
    bytes += state.game;
    return bytes;
}

std::optional<StartState> UnpackStartState(std::string_view bytes) {
    Reader in(bytes);
    StartState state;
    std::uint8_t hasSaved = 0;
    if (!in.u64(state.chance) || !in.byte(hasSaved) || hasSaved > 1) return std::nullopt;
    std::string_view parts[3];
    for (std::string_view& part : parts) {
        std::uint64_t length = 0;
        if (!in.varint(length) || length > in.left() ||
            !in.take(static_cast<std::size_t>(length), part))
            return std::nullopt;
    }
    // Bytes left over, or settings with the flag at 0, are refused: PackStartState() writes
    // neither.
    if (!in.atEnd() || (!hasSaved && !parts[0].empty())) return std::nullopt;
    if (hasSaved) state.lastSaved.emplace(parts[0]);
    state.screen.assign(parts[1]);
    state.game.assign(parts[2]);
    return state;
}

// Works on what it is handed, not on the members, so that file() and fileCutHere() can write out
// the open run into a copy. The count goes to 0, and a second call then adds nothing.
void RecordingWriter::flushRun(std::string& to, Op& op, std::uint64_t& count) const {
    if (count == 0) return;
    const auto code = static_cast<std::uint8_t>(static_cast<unsigned>(op) << 5);
    // 31 calls still fit the one byte, as 30; 32 calls take 31 and a varint of 0. ReadRunLength()
    // undoes this.
    if (count <= kSmallLimit) {
        to.push_back(static_cast<char>(code | (count - 1)));
    } else {
        to.push_back(static_cast<char>(code | kSmallLimit));
        PutVarint(to, count - 32);
    }
    count = 0;
}

// Counts a repeated call without writing it. The run becomes a record when another kind of call
// comes, so thirty empty polls in a row cost one byte.
void RecordingWriter::run(Op op) {
    if (runCount_ > 0 && runOp_ != op) {
        flushRun(pending_, runOp_, runCount_);
        sealChunkIfFull();
    }
    runOp_ = op;
    ++runCount_;
}

// Begins a record; the caller appends the rest straight to pending_. `small` must be at most 31.
void RecordingWriter::record(Op op, std::uint64_t small) {
    // The open run happened before this record and must stand before it in the file.
    flushRun(pending_, runOp_, runCount_);
    // Sealing comes before the opcode byte and not after, so that the bytes the caller adds next
    // land in the same chunk as their opcode.
    sealChunkIfFull();
    pending_.push_back(static_cast<char>((static_cast<unsigned>(op) << 5) | small));
}

// The size is looked at only between records, so a chunk can pass the target, by a whole settings
// file for instance. chunks_ grows as it will stand in the file, each chunk behind its length.
void RecordingWriter::sealChunkIfFull() {
    if (pending_.size() < kChunkTarget) return;
    const std::string packed = Compress(pending_);
    PutVarint(chunks_, packed.size());
    chunks_ += packed;
    pending_.clear();
}

// The key's own bytes go to the key section and the event holds only the check, so the two must
// stay in step: one key for one Key record. What is no proper key is stored as two zero bytes,
// which takeKey() reads as a single key.
void RecordingWriter::key(const std::string& key, std::uint32_t check) {
    // A key is one character, or a zero byte and a scan code; nothing else reaches the game.
    if (key.size() == 2 && key[0] == '\0')
        keys_ += key;
    else if (!key.empty() && key[0] != '\0')
        keys_.push_back(key[0]);
    else
        keys_.append(2, '\0');
    record(Op::Key, 0);
    PutU32(pending_, check);
}

void RecordingWriter::clock(float reading) {
    const std::uint32_t bits = BitsOf(reading);
    // haveClock_ makes the first reading a ClockStep whatever its bits; without it, a first
    // reading equal to the initial clockBits_ would be noted as a repeat of one that was not made.
    if (haveClock_ && bits == clockBits_) {
        run(Op::SameClocks);
        return;
    }
    haveClock_ = true;
    const std::int64_t difference =
        static_cast<std::int64_t>(bits) - static_cast<std::int64_t>(clockBits_);
    // The shift by 63 gives all ones for a negative difference and zero otherwise: -1 becomes 1
    // and 1 becomes 2.
    const std::uint64_t zigzag = (static_cast<std::uint64_t>(difference) << 1) ^
                                 static_cast<std::uint64_t>(difference >> 63);
    clockBits_ = bits;
    // Steps up to 30 fit the opcode byte. 31 is written as 31 and a varint of 0, and 100 as 31 and
    // 69.
    if (zigzag < kSmallLimit) {
        record(Op::ClockStep, zigzag);
    } else {
        record(Op::ClockStep, kSmallLimit);
        PutVarint(pending_, zigzag - kSmallLimit);
    }
}

void RecordingWriter::randomValue(float value) {
    record(Op::RandomValue, 0);
    PutU32(pending_, BitsOf(value));
}

void RecordingWriter::seed(float seed) {
    record(Op::Seed, 0);
    PutU32(pending_, BitsOf(seed));
}

void RecordingWriter::dealtSeed(float asked, float dealt) {
    record(Op::Mark, static_cast<unsigned>(Mark::DealtSeed));
    PutU32(pending_, BitsOf(asked));
    // seed() writes an ordinary Seed record right behind the mark. A chunk may be sealed between
    // the two, which is why CheckedUpTo carries `dealt`.
    seed(dealt);
}

void RecordingWriter::settingsRead(const SettingsFileRead& read) {
    record(Op::Mark, static_cast<unsigned>(Mark::SettingsRead));
    pending_.push_back(static_cast<char>(read.outcome));
    const bool hasBytes = read.outcome == SettingsFileRead::Outcome::Read;
    PutVarint(pending_, hasBytes ? read.bytes.size() : 0);
    if (hasBytes) pending_ += read.bytes;
}

void RecordingWriter::settingsSave(const std::string& bytes, bool saved) {
    record(Op::Mark, static_cast<unsigned>(Mark::SettingsSave));
    pending_.push_back(saved ? 1 : 0);
    PutVarint(pending_, bytes.size());
    pending_ += bytes;
}

void RecordingWriter::inputEnd(InputEnd how, const Check& check) {
    record(Op::Mark, static_cast<unsigned>(Mark::InputEnd));
    pending_.push_back(static_cast<char>(how));
    PutCheck(pending_, check);
}

void RecordingWriter::programEnd(int status, const Check& check) {
    record(Op::Mark, static_cast<unsigned>(Mark::ProgramEnd));
    pending_.push_back(static_cast<char>(status & 0xFF));
    PutCheck(pending_, check);
}

std::string RecordingWriter::head() const {
    std::string file(kMagic);
    // A run from the program's start is written in the older format, which has no start section.
    PutVarint(file, start_ ? kFormatVersion : kFormatFromStart);
    PutVarint(file, programVersion_.size());
    file += programVersion_;
    return file;
}

// Puts the parts in the order ReadParts() takes them. The keys stand before the events but grow
// with them, so the file is built anew at each call.
std::string RecordingWriter::assemble(const std::string& lastChunk) const {
    std::string file = head();
    PutVarint(file, keys_.size());
    file += keys_;
    if (start_) {
        const std::string packed = Compress(PackStartState(*start_));
        PutVarint(file, packed.size());
        file += packed;
    }
    file += chunks_;
    if (!lastChunk.empty()) {
        const std::string packed = Compress(lastChunk);
        PutVarint(file, packed.size());
        file += packed;
    }
    // The zero length is what ends the chunks for ReadEventChunks().
    PutVarint(file, 0);
    return file;
}

// Writes the open run into copies of the pending bytes and the count, so recording can go on as if
// nobody had asked.
std::string RecordingWriter::file() const {
    std::string last = pending_;
    Op op = runOp_;
    std::uint64_t count = runCount_;
    flushRun(last, op, count);
    return assemble(last);
}

// Like file(), with an end mark added: CheckEvents() refuses events that stop without one. The
// recording then reads as whole but not `complete`, which takes a ProgramEnd.
std::string RecordingWriter::fileCutHere(const Check& check) const {
    std::string last = pending_;
    Op op = runOp_;
    std::uint64_t count = runCount_;
    flushRun(last, op, count);
    last.push_back(static_cast<char>((static_cast<unsigned>(Op::Mark) << 5) |
                                     static_cast<unsigned>(Mark::InputEnd)));
    last.push_back(static_cast<char>(InputEnd::Cut));
    PutCheck(last, check);
    return assemble(last);
}

namespace {

void PutFrame(std::string& to, char type, std::string_view body) {
    to.push_back(type);
    PutVarint(to, body.size());
    to += body;
}

}  // namespace

// Gives only what is new since `mark`, as frames of a type letter, a length and a body. Head and
// start go out once, then new keys, new chunks and a tail. Each receiver needs a mark of its own,
// used with the same writer throughout.
std::string RecordingWriter::livePiece(LiveMark& mark, const Check& check) {
    // Seals what is pending however little it is. An open run is split in two here, which reads
    // back as two records with the same total.
    flushRun(pending_, runOp_, runCount_);
    if (!pending_.empty()) {
        const std::string packed = Compress(pending_);
        PutVarint(chunks_, packed.size());
        chunks_ += packed;
        pending_.clear();
    }
    std::string piece;
    if (!mark.headSent) {
        PutFrame(piece, 'H', head());
        if (start_) PutFrame(piece, 'S', Compress(PackStartState(*start_)));
        mark.headSent = true;
    }
    if (keys_.size() > mark.keys) PutFrame(piece, 'K', std::string_view(keys_).substr(mark.keys));
    mark.keys = keys_.size();
    // mark.chunks lies between two chunks, because it is set to the full size after whole chunks
    // were appended. The loop therefore starts on a length and stops when none is left.
    Reader sealed(std::string_view(chunks_).substr(mark.chunks));
    std::uint64_t length = 0;
    std::string_view chunk;
    while (sealed.varint(length) && sealed.take(static_cast<std::size_t>(length), chunk))
        PutFrame(piece, 'C', chunk);
    mark.chunks = chunks_.size();
    std::string cut;
    cut.push_back(static_cast<char>((static_cast<unsigned>(Op::Mark) << 5) |
                                    static_cast<unsigned>(Mark::InputEnd)));
    cut.push_back(static_cast<char>(InputEnd::Cut));
    PutCheck(cut, check);
    // The end mark goes only into the piece, not into chunks_: the next piece carries on from the
    // sealed chunks with a new tail.
    PutFrame(piece, 'T', Compress(cut));
    return piece;
}

// ---- reading ----

bool EventCursor::next(Event& event, std::string* error) {
    for (;;) {
        // Goes round again after unpacking, because a chunk may hold no bytes at all.
        if (at_ == buffer_.size()) {
            if (chunk_ == recording_.chunkEnds.size()) return false;
            if (!unpackNext(error)) return false;
            continue;
        }
        Reader in(std::string_view(buffer_).substr(at_));
        Fault fault = ReadRecord(in, clockBits_, event);
        // A record may go on in the next chunk.
        if (fault != kWhole && in.ranOut() && chunk_ < recording_.chunkEnds.size()) {
            // Nothing has moved on yet, neither at_ nor the clock, so the record is read again
            // from its opcode with the next chunk's bytes behind it.
            if (!unpackNext(error)) return false;
            continue;
        }
        // The key is taken only once its record is whole; taken earlier, a record that spans two
        // chunks would use up two keys.
        if (fault == kWhole && event.op == Op::Key) fault = takeKey(event.key);
        if (fault != kWhole) {
            if (error) *error = fault;
            return false;
        }
        if (event.op == Op::ClockStep) clockBits_ = event.bits;
        // True when the chunk held just this one record and nothing was left over from the chunk
        // before, as with a tail that holds only the end mark.
        lastAlone_ = at_ == 0 && chunkBegins_ == 0 && in.at() == buffer_.size();
        at_ += in.at();
        return true;
    }
}

// A chunk unpacks to at most kUnpackRatio times its packed size (and kMaxChunkBytes), and all of
// them to at most kUnpackRatio times the file's size (and kMaxEventBytes). What is left of the
// chunk before stays in front of it.
bool EventCursor::unpackNext(std::string* error) {
    const std::size_t start = chunk_ == 0 ? 0 : recording_.chunkEnds[chunk_ - 1];
    const std::string_view chunk =
        std::string_view(recording_.packed).substr(start, recording_.chunkEnds[chunk_] - start);
    ++chunk_;
    // Drops what was read and keeps the start of a record that the last chunk broke off.
    buffer_.erase(0, at_);
    at_ = 0;
    // A chunk of 1,000 bytes may give 256,000 + 65,536 = 321,536 bytes, unless kMaxChunkBytes is
    // lower.
    const std::size_t chunkLimit =
        std::min(kMaxChunkBytes, kUnpackRatio * chunk.size() + kUnpackFloorBytes);
    const std::size_t allLimit = std::min(kMaxEventBytes, kUnpackRatio * recording_.fileSize);
    // Compared first, as the sizes are unsigned and the difference would otherwise wrap to a huge
    // allowance.
    const std::size_t allLeft = allLimit > unpacked_ ? allLimit - unpacked_ : 0;
    const std::size_t before = buffer_.size();
    const InflateResult result = Inflate(chunk, buffer_, std::min(chunkLimit, allLeft));
    unpacked_ += buffer_.size() - before;
    chunkBegins_ = before;
    chunkUnpacked_ = buffer_.size() - before;
    std::string problem;
    switch (result) {
        case InflateResult::Good:
            return true;
        case InflateResult::TooLong:
            // Names the bound that was in force, the smaller of the two.
            problem = chunkLimit <= allLeft
                          ? "a chunk of " + GroupedNumber(chunk.size()) +
                                " bytes unpacks to more than " + GroupedNumber(chunkLimit) +
                                " bytes"
                          : "its events unpack to more than " + GroupedNumber(allLimit) +
                                " bytes, more than a file of its size holds";
            break;
        case InflateResult::Damaged:
            problem = "its events do not unpack";
            break;
    }
    if (error) *error = problem;
    return false;
}

// Starts between two chunks with nothing unpacked. The clock bits and key position must come
// along, since later records build on them. The cursor refers to `recording` and must not outlive
// it.
EventCursor::EventCursor(const Recording& recording, const CursorPlace& place)
    : recording_(recording),
      keys_(recording.keys),
      chunk_(place.chunk),
      unpacked_(place.unpacked),
      keyAt_(place.keyAt),
      keysTaken_(place.keysTaken),
      clockBits_(place.clockBits) {}

// For when the recording this cursor refers to has been replaced by a longer one. The clock bits
// and key position are not put back, which is right only if the lone record moved neither, as an
// end mark does not.
void EventCursor::takeUpLonger() {
    // The lone chunk is read again from the longer recording, as the chunks that replace it.
    --chunk_;
    unpacked_ -= chunkUnpacked_;
    buffer_.clear();
    at_ = 0;
    chunkBegins_ = chunkUnpacked_ = 0;
    lastAlone_ = false;
    keys_ = recording_.keys;
}

const char* EventCursor::takeKey(std::string& key) {
    if (keyAt_ >= keys_.size()) return "a key the key section does not hold";
    // A zero byte opens a key of two bytes, its scan code behind it; any other byte is a key by
    // itself.
    const std::size_t length = keys_[keyAt_] == '\0' ? 2 : 1;
    if (keyAt_ + length > keys_.size()) return "a key cut short";
    key.assign(keys_.substr(keyAt_, length));
    keyAt_ += length;
    ++keysTaken_;
    return kWhole;
}

namespace {

// Each part of a replay file has its reader here: true and `in` past the part, or false
// with the message for the player in `error`.

bool Refuse(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

bool CutShort(std::string& error, const char* where) {
    return Refuse(error, std::string("is cut short (it ends inside ") + where + ")");
}

bool Damaged(std::string& error, const std::string& what) {
    return Refuse(error, "is damaged (" + what + ")");
}

// A file shorter than the magic that agrees with it so far counts as cut short; one that differs
// is no replay at all.
bool ReadMagic(Reader& in, std::string_view file, std::string& error) {
    std::string_view magic;
    if (in.take(kMagic.size(), magic) && magic == kMagic) return true;
    if (file.empty()) return Refuse(error, "is empty, not a Brevanox replay");
    if (file.size() < kMagic.size() && kMagic.substr(0, file.size()) == file)
        return CutShort(error, "its header");
    return Refuse(error, "is not a Brevanox replay");
}

bool ReadFormat(Reader& in, Recording& recording, std::string& error) {
    std::uint64_t format = 0;
    if (!in.varint(format)) return CutShort(error, "its header");
    if (format == 0 || format > 0xFFFF)
        return Damaged(error, "no replay format is numbered " + std::to_string(format));
    if (format > kFormatVersion)
        return Refuse(error, "was made by a later Brevanox (replay format " +
                                 std::to_string(format) + "; this program reads format " +
                                 std::to_string(kFormatVersion) + ")");
    recording.format = static_cast<unsigned>(format);
    return true;
}

bool ReadProgramVersion(Reader& in, Recording& recording, std::string& error) {
    std::uint64_t length = 0;
    std::string_view text;
    if (!in.varint(length)) return CutShort(error, "its header");
    if (length > 64) return Damaged(error, "its program version is too long");
    if (!in.take(static_cast<std::size_t>(length), text)) return CutShort(error, "its header");
    recording.programVersion.assign(text);
    return true;
}

// An extended key is a zero byte and its scan code: a zero byte at the very end has lost its code.
bool LastKeyLacksItsScanCode(const std::string& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != '\0') continue;
        if (++i == keys.size()) return true;
    }
    return false;
}

bool ReadKeySection(Reader& in, std::size_t fileSize, Recording& recording, std::string& error) {
    std::uint64_t length = 0;
    std::string_view text;
    // The length is compared before the cast, which could cut a 64-bit number down to a small one
    // where size_t has 32 bits.
    if (!in.varint(length) || length > fileSize || !in.take(static_cast<std::size_t>(length), text))
        return CutShort(error, "its keys");
    recording.keys.assign(text);
    if (LastKeyLacksItsScanCode(recording.keys))
        return Damaged(error, "its last key is a zero byte with no scan code");
    return true;
}

// Format 2's start: a length and a zlib stream of the state the run starts from, which unpacks
// to at most kMaxStartBytes (a fixed bound: a saved screen is mostly runs of one colour, which
// pack far beyond the events' ratio).
bool ReadStart(Reader& in, std::size_t fileSize, Recording& recording, std::string& error) {
    if (recording.format < 2) return true;
    std::uint64_t length = 0;
    std::string_view packed;
    if (!in.varint(length) || length == 0 || length > fileSize ||
        !in.take(static_cast<std::size_t>(length), packed))
        return CutShort(error, "the state it starts from");
    std::string bytes;
    if (Inflate(packed, bytes, kMaxStartBytes) != InflateResult::Good)
        return Damaged(error, "the state it starts from does not unpack within " +
                                  GroupedNumber(kMaxStartBytes) + " bytes");
    // The packed form is kept too, so that ReadLonger() can see that a start is the same without
    // unpacking it.
    recording.packedStart.assign(packed);
    recording.start = UnpackStartState(bytes);
    if (!recording.start) return Damaged(error, "the state it starts from is not one");
    return true;
}

// The chunks of events, each with its length before it, up to the zero length that ends them.
// They are kept packed; EventCursor unpacks them one at a time.
bool ReadEventChunks(Reader& in, std::size_t fileSize, Recording& recording, std::string& error) {
    recording.fileSize = fileSize;
    recording.packed.reserve(in.left());
    for (;;) {
        std::uint64_t length = 0;
        if (!in.varint(length)) return CutShort(error, "its events");
        if (length == 0) return true;
        std::string_view chunk;
        if (length > fileSize || !in.take(static_cast<std::size_t>(length), chunk))
            return CutShort(error, "its events");
        recording.packed += chunk;
        // Ends, not lengths: chunk n runs from the end before it to its own, and the first from 0.
        recording.chunkEnds.push_back(recording.packed.size());
    }
}

// A window closed at a poll or a clock reading does not end the recording, since the program's end
// is still noted after it.
bool EndsTheRecording(const Event& event) {
    return event.op == Op::Mark && (event.mark == Mark::ProgramEnd ||
                                    (event.mark == Mark::InputEnd && event.how == InputEnd::Cut));
}

// Every record whole, every key used, an end where the recording stops, and no more calls than
// its recorded time covers; from `from` on, where the events before it were checked already.
bool CheckEvents(Recording& recording, std::string& error, const CheckedUpTo* from = nullptr) {
    EventCursor cursor = from ? EventCursor(recording, from->place) : EventCursor(recording);
    Event event;
    std::string problem;
    bool ended = false;
    CostCheck cost = from ? from->cost : CostCheck();
    bool dealt = from && from->dealt;  // the record before was a dealt seed's mark
    // Keeps the state of the check just before the last chunk, from which ReadLonger() can go on.
    // If a record runs on into that chunk there is no such point, and a longer file is checked
    // from its start.
    const auto noteLastChunk = [&] {
        if (cursor.betweenChunks() && cursor.place().chunk + 1 == recording.chunkEnds.size())
            recording.lastChunkChecked = CheckedUpTo{cursor.place(), cost, dealt};
    };
    // Called once before the first event as well, for a recording whose only chunk is its last.
    for (noteLastChunk(); cursor.next(event, &problem); noteLastChunk()) {
        if (ended) return Damaged(error, "events follow its end");
        if (!cost.add(event, error)) return false;
        if (dealt && event.op != Op::Seed)
            return Damaged(error, "a dealt seed is not followed by its seeding");
        dealt = event.op == Op::Mark && event.mark == Mark::DealtSeed;
        if (EndsTheRecording(event)) {
            ended = true;
            recording.complete = event.mark == Mark::ProgramEnd;
        }
    }
    // next() stops the loop for damage as it does for the end, so this comes before the checks
    // that assume all events were seen.
    if (!problem.empty()) return Damaged(error, problem);
    recording.eventBytes = cursor.bytesUnpacked();
    recording.recordedSeconds = cost.recordedSeconds();
    if (!cursor.keysAllTaken()) return Damaged(error, "its key section holds keys no event takes");
    if (!ended) return Refuse(error, "is cut short (its events stop before the run's end)");
    return cost.finish(error);
}

}  // namespace

// Passes a head that is too short to judge, even an empty one; ReadRecording() then says what is
// wrong with the whole file.
bool CheckReplayStart(std::string_view head, std::string& error) {
    if (head.size() < kMagic.size()) {
        if (kMagic.substr(0, head.size()) == head) return true;
        return Refuse(error, "is not a Brevanox replay");
    }
    Reader in(head);
    Recording recording;
    if (!ReadMagic(in, head, error)) return false;
    // A format number cut off at the head's end is read with the rest.
    std::uint64_t format = 0;
    // Tries the number on a copy, so that `in` still stands before it for ReadFormat().
    Reader number = in;
    if (!number.varint(format)) return true;
    return ReadFormat(in, recording, error);
}

namespace {

// `longer` begins as `played` does up to `played`'s last chunk: the same format, program, start
// and keys so far, the same chunks before that one.
bool BeginsAs(const Recording& longer, const Recording& played) {
    const std::size_t sealed = played.chunkEnds.size() - 1;
    const std::size_t sealedBytes = sealed == 0 ? 0 : played.chunkEnds[sealed - 1];
    return longer.format == played.format && longer.programVersion == played.programVersion &&
           longer.packedStart == played.packedStart &&
           longer.keys.compare(0, played.keys.size(), played.keys) == 0 &&
           longer.chunkEnds.size() > sealed &&
           std::equal(played.chunkEnds.begin(), played.chunkEnds.begin() + sealed,
                      longer.chunkEnds.begin()) &&
           longer.packed.compare(0, sealedBytes, played.packed, 0, sealedBytes) == 0;
}

// The file taken apart; its start unpacked unless it is `played`'s, which is taken as it is.
std::optional<Recording> ReadParts(std::string_view file, const Recording* played,
                                   std::string& error) {
    Reader in(file);
    Recording recording;
    if (!ReadMagic(in, file, error) || !ReadFormat(in, recording, error) ||
        !ReadProgramVersion(in, recording, error) ||
        !ReadKeySection(in, file.size(), recording, error))
        return std::nullopt;
    if (played && recording.format >= 2) {
        // A saved screen unpacks to 150 KB: a start already read is not unpacked again.
        Reader start = in;
        std::uint64_t length = 0;
        std::string_view packed;
        if (start.varint(length) && length <= start.left() &&
            start.take(static_cast<std::size_t>(length), packed) && packed == played->packedStart &&
            played->start) {
            recording.packedStart.assign(packed);
            recording.start = played->start;
            in = start;
        } else if (!ReadStart(in, file.size(), recording, error)) {
            return std::nullopt;
        }
    } else if (!ReadStart(in, file.size(), recording, error)) {
        return std::nullopt;
    }
    if (!ReadEventChunks(in, file.size(), recording, error)) return std::nullopt;
    if (!in.atEnd()) {
        error = "is damaged (bytes follow its end)";
        return std::nullopt;
    }
    return recording;
}

}  // namespace

std::optional<Recording> ReadRecording(std::string_view file, std::string& error) {
    auto recording = ReadParts(file, nullptr, error);
    if (!recording || !CheckEvents(*recording, error)) return std::nullopt;
    return recording;
}

std::optional<Recording> ReadLonger(std::string_view file, const Recording& played,
                                    std::string& error) {
    auto recording = ReadParts(file, &played, error);
    if (!recording) return std::nullopt;
    // A file that does not continue `played` is not refused: it is checked from its first event,
    // as ReadRecording() would do.
    const bool continues = played.lastChunkChecked && BeginsAs(*recording, played);
    if (!CheckEvents(*recording, error, continues ? &*played.lastChunkChecked : nullptr))
        return std::nullopt;
    return recording;
}

}  // namespace brevanox::replay
