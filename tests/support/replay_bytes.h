/*
 * Turns replay events into file bytes and back into events, so that a test can change a recording
 * between the two. TakeApart reads a recording into version, keys and events; EncodeEvents writes
 * events as records, ChunksOf may cut those bytes, and ReplayFileOf packs each chunk and puts the
 * header in front. Integers go low byte first, whether of fixed width or as varints. No state is
 * shared between calls: the clock base that EncodeEvents keeps starts at zero each time, so one
 * call must encode a whole recording.
 */
#pragma once
// Replay files built record by record, as a hostile or a damaged file would be: the events of a
// real recording taken apart, changed, and packed again in chunks of any size.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/replay/replay_format.h"

namespace brevanox::testing {

// Seven bits go into a byte, lowest group first, and the top bit says that more follow: 300
// becomes AC 02. Zero still takes one byte.
inline void PutVarint(std::string& to, std::uint64_t value) {
    while (value >= 0x80) {
        to.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    to.push_back(static_cast<char>(value));
}

inline void PutU32(std::string& to, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void PutCheck(std::string& to, const replay::Check& check) {
    for (std::uint64_t part : {check.screen, check.state, check.settings})
        for (int i = 0; i < 8; ++i) to.push_back(static_cast<char>((part >> (8 * i)) & 0xFF));
}

// The operation sits in the top three bits and `small` in the low five, so `small` must stay
// within 0 to 31 or it would change the operation.
inline std::uint8_t Opcode(replay::Op op, unsigned small) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(op) << 5) | small);
}

// The records' bytes, a clock reading's difference taken from the reading before.
inline std::string EncodeEvents(const std::vector<replay::Event>& events) {
    using replay::Op;
    std::string out;
    std::uint32_t clockBits = 0;
    for (const replay::Event& e : events) {
        switch (e.op) {
            case Op::EmptyPolls:
            case Op::SameClocks:
            case Op::DrawnRandoms:
                // Counts start at 1, so 1 to 31 are kept as 0 to 30 in the opcode byte. The value
                // 31 marks a varint of the count less 32: a count of 40 gives 31, then 8.
                if (e.count <= 31) {
                    out.push_back(static_cast<char>(Opcode(e.op, e.count - 1)));
                } else {
                    out.push_back(static_cast<char>(Opcode(e.op, 31)));
                    PutVarint(out, e.count - 32);
                }
                break;
            case Op::ClockStep: {
                // Widened to 64 bits so that a clock reading lower than the last gives a negative
                // difference. As events hold full readings, later ones keep their values when an
                // event before them is removed.
                const std::int64_t d = static_cast<std::int64_t>(e.bits) - clockBits;
                // Folds the sign into the lowest bit to keep small steps short either way: 1
                // becomes 2, -1 becomes 1. A step of 15 gives 30 and fits the opcode byte; -16
                // gives 31 and takes the varint form with 0.
                const std::uint64_t zigzag =
                    (static_cast<std::uint64_t>(d) << 1) ^ static_cast<std::uint64_t>(d >> 63);
                clockBits = e.bits;
                if (zigzag < 31) {
                    out.push_back(static_cast<char>(Opcode(e.op, zigzag)));
                } else {
                    out.push_back(static_cast<char>(Opcode(e.op, 31)));
                    PutVarint(out, zigzag - 31);
                }
                break;
            }
            case Op::Key:
                out.push_back(static_cast<char>(Opcode(e.op, 0)));
                PutU32(out, e.keyCheck);
                break;
            case Op::RandomValue:
            case Op::Seed:
                out.push_back(static_cast<char>(Opcode(e.op, 0)));
                PutU32(out, e.bits);
                break;
            case Op::Mark:
                out.push_back(static_cast<char>(Opcode(e.op, static_cast<unsigned>(e.mark))));
                switch (e.mark) {
                    case replay::Mark::SettingsRead:
                    case replay::Mark::SettingsSave:
                        // Both settings marks share one layout, a result byte and then the counted
                        // bytes; only the source of the result byte differs.
                        out.push_back(static_cast<char>(e.mark == replay::Mark::SettingsRead
                                                            ? static_cast<int>(e.outcome)
                                                            : e.saved));
                        PutVarint(out, e.bytes.size());
                        out += e.bytes;
                        break;
                    case replay::Mark::InputEnd:
                        out.push_back(static_cast<char>(e.how));
                        PutCheck(out, e.check);
                        break;
                    case replay::Mark::ProgramEnd:
                        out.push_back(static_cast<char>(e.status));
                        PutCheck(out, e.check);
                        break;
                    case replay::Mark::DealtSeed:
                        PutU32(out, e.bits);
                        break;
                }
                break;
        }
    }
    return out;
}

inline std::string Deflate(const std::string& raw) {
    // Starts at the worst-case size; compress2 then sets `size` to the bytes really written, and
    // the resize cuts off the rest.
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    out.resize(size);
    return out;
}

// A whole file: the header, the key section and each of `chunks` packed on its own.
inline std::string ReplayFileOf(const std::string& version, const std::string& keys,
                                const std::vector<std::string>& chunks) {
    std::string file(replay::kMagic);
    PutVarint(file, replay::kFormatFromStart);
    PutVarint(file, version.size());
    file += version;
    PutVarint(file, keys.size());
    file += keys;
    for (const std::string& chunk : chunks) {
        const std::string packed = Deflate(chunk);
        PutVarint(file, packed.size());
        file += packed;
    }
    // A zero length ends the list of chunks. An empty chunk can't be mistaken for it, since even
    // empty input packs to a few bytes.
    PutVarint(file, 0);
    return file;
}

// Records cut into chunks of `size` bytes, as the recorder cuts them (a record may run on into
// the next chunk: the reader joins them).
inline std::vector<std::string> ChunksOf(const std::string& records, std::size_t size) {
    std::vector<std::string> chunks;
    // `size` must be above zero, or the loop would never advance. Ten bytes cut by 4 give chunks
    // of 4, 4 and 2; empty records give no chunks.
    for (std::size_t at = 0; at < records.size(); at += size)
        chunks.push_back(records.substr(at, size));
    return chunks;
}

// A recording of the corpus (tests/replays/NAME.rep) taken apart into its records.
struct TakenApart {
    std::string version;
    std::string keys;
    std::vector<replay::Event> events;

    std::string file() const { return ReplayFileOf(version, keys, {EncodeEvents(events)}); }
};

inline TakenApart TakeApart(const std::string& name) {
    std::ifstream in(std::string(BREVANOX_SOURCE_DIR) + "/tests/replays/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    const auto recording = replay::ReadRecording(bytes.str(), error);
    TakenApart apart;
    EXPECT_TRUE(recording) << name << ": " << error;
    // The failed expectation doesn't stop the test, so the caller goes on with empty parts.
    if (!recording) return apart;
    apart.version = recording->programVersion;
    apart.keys = recording->keys;
    replay::EventCursor cursor(*recording);
    replay::Event event;
    while (cursor.next(event)) apart.events.push_back(event);
    return apart;
}

}  // namespace brevanox::testing
