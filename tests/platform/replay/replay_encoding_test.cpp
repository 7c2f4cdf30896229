// The replay format's encoding: random streams of every kind of record, with lengths and clock
// steps on each boundary of its encoding (the opcode's five bits, each byte of a varint, the
// zigzag's sign, chunks), written by the recorder's writer and read back record for record, in
// exactly the bytes the format gives each record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/replay/replay_format.h"

namespace brevanox::replay {
namespace {

// A run of n takes the opcode, and from 32 on a varint of n - 32.
std::size_t VarintBytes(std::uint64_t value) {
    std::size_t bytes = 1;
    for (; value >= 0x80; value >>= 7) ++bytes;
    return bytes;
}

std::size_t RunBytes(std::uint64_t count) {
    return count <= 31 ? 1 : 1 + VarintBytes(count - 32);
}

std::uint64_t Zigzag(std::int64_t difference) {
    return (static_cast<std::uint64_t>(difference) << 1) ^
           static_cast<std::uint64_t>(difference >> 63);
}

std::size_t StepBytes(std::uint64_t zigzag) {
    return zigzag < 31 ? 1 : 1 + VarintBytes(zigzag - 31);
}

// Run lengths and zigzag values on each side of each boundary of their encoding.
const std::vector<std::uint64_t> kRunLengths = {
    1, 2, 30, 31, 32, 33, 158, 159, 160, 161, 16414, 16415, 16416, 16417, 2097183, 2097184};
const std::vector<std::uint64_t> kZigzags = {1,     2,     29,    30,      31,      32,
                                             157,   158,   159,   160,     16413,   16414,
                                             16415, 16416, 16417, 2097182, 2097183, 2097184};

float FloatOf(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Writes a random stream and keeps the records it must read back as, runs of a kind joined.
class Stream {
public:
    explicit Stream(unsigned seed) : random_(seed), writer_("1.0") {}

    void write(int records) {
        for (int i = 0; i < records; ++i) writeOne();
        writer_.programEnd(0, Check{1, 2, 3});
        Event end;
        end.op = Op::Mark;
        end.mark = Mark::ProgramEnd;
        end.check = Check{1, 2, 3};
        push(end, 26);
    }
    std::string file() const { return writer_.file(); }
    const std::vector<Event>& expected() const { return expected_; }
    std::size_t expectedBytes() const { return bytes_; }

private:
    std::uint64_t pick(const std::vector<std::uint64_t>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
    }

    void writeOne() {
        switch (std::uniform_int_distribution<int>(0, 7)(random_)) {
            case 0:
                return run(Op::EmptyPolls, [this] { writer_.emptyPoll(); });
            case 1:
                return run(Op::DrawnRandoms, [this] { writer_.drawnRandom(); });
            case 2:
                if (haveClock_)
                    return run(Op::SameClocks, [this] { writer_.clock(FloatOf(bits_)); });
                [[fallthrough]];
            case 3:
                return step();
            case 4: {
                Event e;
                e.op = Op::Key;
                e.keyCheck = static_cast<std::uint32_t>(random_());
                const int code = std::uniform_int_distribution<int>(1, 255)(random_);
                e.key = random_() % 4 == 0 ? std::string("\0", 1) + static_cast<char>(code)
                                           : std::string(1, static_cast<char>(code));
                writer_.key(e.key, e.keyCheck);
                return push(e, 5);
            }
            case 5:
            case 6: {
                Event e;
                e.op = random_() % 2 ? Op::RandomValue : Op::Seed;
                e.bits = static_cast<std::uint32_t>(random_());
                if (e.op == Op::Seed)
                    writer_.seed(FloatOf(e.bits));
                else
                    writer_.randomValue(FloatOf(e.bits));
                return push(e, 5);
            }
            default: {
                Event e;
                e.op = Op::Mark;
                e.mark = Mark::SettingsSave;
                e.saved = random_() % 2;
                e.bytes.assign(pick({0, 1, 127, 128, 300}), static_cast<char>(random_()));
                writer_.settingsSave(e.bytes, e.saved);
                return push(e, 2 + VarintBytes(e.bytes.size()) + e.bytes.size());
            }
        }
    }

    template <class Call>
    void run(Op op, Call call) {
        // Runs long enough to cross a varint's third byte, but within what the replay's bounds
        // allow a run without clock readings.
        std::uint64_t count = pick(kRunLengths);
        if (count > 1000 && ++longRuns_ > (count > 100000 ? 4 : 200)) count = 33;
        for (std::uint64_t i = 0; i < count; ++i) call();
        if (!expected_.empty() && expected_.back().op == op && op != Op::Mark) {
            bytes_ -= RunBytes(expected_.back().count);
            expected_.back().count += count;
            bytes_ += RunBytes(expected_.back().count);
            return;
        }
        Event e;
        e.op = op;
        e.count = count;
        push(e, RunBytes(count));
    }

    // A reading that differs from the last by a boundary's zigzag (the first from no bits),
    // kept around a second past midnight, where a float's steps are small: the stream's recorded
    // time stays well within a day.
    void step() {
        std::int64_t difference = 0;
        std::uint64_t zigzag = 0;
        if (!haveClock_) {
            bits_ = 0;
            const float start = 1.0f;
            std::uint32_t startBits = 0;
            std::memcpy(&startBits, &start, sizeof startBits);
            difference = startBits;
        } else {
            zigzag = pick(kZigzags);
            difference = zigzag % 2 ? -static_cast<std::int64_t>((zigzag + 1) / 2)
                                    : static_cast<std::int64_t>(zigzag / 2);
            const float next = FloatOf(static_cast<std::uint32_t>(bits_ + difference));
            if (next < 0.5f || next > 2) difference = -difference;
        }
        zigzag = Zigzag(difference);
        bits_ = static_cast<std::uint32_t>(bits_ + difference);
        haveClock_ = true;
        writer_.clock(FloatOf(bits_));
        Event e;
        e.op = Op::ClockStep;
        e.bits = bits_;
        push(e, StepBytes(zigzag));
    }

    void push(const Event& e, std::size_t bytes) {
        expected_.push_back(e);
        bytes_ += bytes;
    }

    std::mt19937 random_;
    RecordingWriter writer_;
    std::vector<Event> expected_;
    std::size_t bytes_ = 0;
    std::uint32_t bits_ = 0;
    bool haveClock_ = false;
    int longRuns_ = 0;
};

TEST(ReplayEncoding, RandomStreamsReadBackRecordForRecordInTheirExactBytes) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Stream stream(seed);
        stream.write(seed % 3 == 0 ? 40000 : 400);  // the long ones cross many chunks
        std::string error;
        const auto recording = ReadRecording(stream.file(), error);
        ASSERT_TRUE(recording) << error;
        // Each record in the bytes the format gives it, no more.
        EXPECT_EQ(recording->eventBytes, stream.expectedBytes());
        if (seed % 3 == 0) {
            EXPECT_GT(recording->eventBytes, 4u * 32 * 1024);
        }
        EventCursor cursor(*recording);
        Event got;
        for (const Event& want : stream.expected()) {
            ASSERT_TRUE(cursor.next(got));
            ASSERT_EQ(got.op, want.op);
            switch (want.op) {
                case Op::EmptyPolls:
                case Op::SameClocks:
                case Op::DrawnRandoms:
                    EXPECT_EQ(got.count, want.count);
                    break;
                case Op::Key:
                    EXPECT_EQ(got.key, want.key);
                    EXPECT_EQ(got.keyCheck, want.keyCheck);
                    break;
                case Op::Mark:
                    ASSERT_EQ(got.mark, want.mark);
                    if (want.mark == Mark::SettingsSave) {
                        EXPECT_EQ(got.bytes, want.bytes);
                        EXPECT_EQ(got.saved, want.saved);
                    } else {
                        EXPECT_EQ(got.check, want.check);
                    }
                    break;
                default:
                    EXPECT_EQ(got.bits, want.bits);
            }
        }
        EXPECT_FALSE(cursor.next(got));
        EXPECT_TRUE(cursor.keysAllTaken());
    }
}

TEST(ReplayEncoding, EachKindOfRunTakesItsOpcodeAndAtMostAVarint) {
    constexpr std::size_t kEnd = 26;  // the program's end: opcode, status, check
    const float reading = 36000.0f;
    std::uint32_t readingBits = 0;
    std::memcpy(&readingBits, &reading, sizeof readingBits);
    const std::size_t firstStep = StepBytes(Zigzag(readingBits));
    for (std::uint64_t count : kRunLengths) {
        SCOPED_TRACE("a run of " + std::to_string(count));
        struct Kind {
            Op op;
            std::size_t before;  // the bytes of what the run needs first
        };
        for (const Kind kind : {Kind{Op::EmptyPolls, 0}, Kind{Op::DrawnRandoms, 0},
                                Kind{Op::SameClocks, firstStep}}) {
            RecordingWriter writer("1.0");
            if (kind.op == Op::SameClocks) writer.clock(reading);
            for (std::uint64_t i = 0; i < count; ++i) {
                if (kind.op == Op::EmptyPolls) writer.emptyPoll();
                if (kind.op == Op::DrawnRandoms) writer.drawnRandom();
                if (kind.op == Op::SameClocks) writer.clock(reading);
            }
            writer.programEnd(0, Check{});
            std::string error;
            const auto recording = ReadRecording(writer.file(), error);
            ASSERT_TRUE(recording) << error;
            EXPECT_EQ(recording->eventBytes, kind.before + RunBytes(count) + kEnd);
        }
    }
}

}  // namespace
}  // namespace brevanox::replay
