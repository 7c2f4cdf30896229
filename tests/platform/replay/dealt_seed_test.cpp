// A ranked game's dealt chance: the game asks for its own seed, its platform seeds with the
// dealt one, and the replay gives the game the dealt chance again (and diverges where the game
// asks for another seed than the recorded one). And the stored zlib streams of the page.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/random_source.h"
#include "platform/replay/dealt_chance_platform.h"
#include "platform/replay/recording_platform.h"
#include "platform/replay/replay_platform.h"
#include "platform/replay/stored_zlib.h"

namespace brevanox::replay {
namespace {

class Machine : public Platform {
public:
    Screen screen_;
    RandomSource generator;
    float seeded = -1;
    Screen& screen() override { return screen_; }
    void setGraphicsScreen() override {}
    void setTextScreen(int) override {}
    std::string pollKey() override { throw WindowClosed{}; }
    float clock() override { return 36000.5f; }
    float random() override { return generator.next(); }
    void seedRandom(float seed) override {
        seeded = seed;
        generator.seed(seed);
    }
    void beep() override {}
};

// Gives the first `count` values of a fresh generator seeded with `seed`, the yardstick for what a
// game seeded that way must have drawn.
std::vector<float> Draws(float seed, int count) {
    RandomSource source;
    source.seed(seed);
    std::vector<float> values;
    for (int i = 0; i < count; ++i) values.push_back(source.next());
    return values;
}

// A run: two games, the first of them dealt `dealt`; what chance each game got.
std::string RecordTwoGames(float dealt, std::vector<float>& got) {
    Machine machine;
    RecordingPlatform recorder(machine);
    OneSeed dealer(dealt);
    DealtChancePlatform platform(recorder, dealer);
    // The dealer holds one seed, so asking for 100 gets the dealt 777, while the second game's 200
    // goes through as asked.
    for (float asked : {100.0f, 200.0f}) {
        platform.seedRandom(asked);
        for (int i = 0; i < 3; ++i) got.push_back(platform.random());
    }
    return recorder.finish(0);
}

TEST(DealtSeed, TheDealtChanceIsPlayedAndReplayedOnlyWhereItWasDealt) {
    std::vector<float> recorded;
    const std::string file = RecordTwoGames(777.0f, recorded);
    // Three draws from 777, then three from 200: the seed 100 that the first game asked for leaves
    // no trace in the values.
    std::vector<float> expected = Draws(777.0f, 3);
    for (float value : Draws(200.0f, 3)) expected.push_back(value);
    EXPECT_EQ(recorded, expected);

    std::string error;
    auto recording = ReadRecording(file, error);
    ASSERT_TRUE(recording) << error;
    ReplayPlatform replay(*recording);
    std::vector<float> replayed;
    std::vector<float> seeds;
    for (float asked : {100.0f, 200.0f}) {
        // The replay must be asked for the same seeds as the recorded run, in the same order.
        // seedUsed then tells which seed took effect, 777 for the asked 100.
        replay.seedRandom(asked);
        seeds.push_back(replay.seedUsed());
        for (int i = 0; i < 3; ++i) replayed.push_back(replay.random());
    }
    EXPECT_EQ(replayed, expected);
    EXPECT_EQ(seeds, (std::vector<float>{777.0f, 200.0f}));
}

TEST(DealtSeed, AGameThatAsksForAnotherSeedDiverges) {
    std::vector<float> recorded;
    std::string error;
    auto recording = ReadRecording(RecordTwoGames(777.0f, recorded), error);
    ASSERT_TRUE(recording);
    ReplayPlatform replay(*recording);
    try {
        replay.seedRandom(101.0f);  // the recording says the game asked for 100
        FAIL() << "the replay went on";
    } catch (const ReplayDiverged& diverged) {
        EXPECT_NE(diverged.message.find("seeds chance with 101 where the recording seeds it "
                                        "with 100"),
                  std::string::npos)
            << diverged.message;
    }
}

std::string Inflated(const std::string& stream) {
    // One megabyte is room enough for the longest input here, 140000 bytes. uncompress takes
    // `size` as the room available and sets it to the length written, hence the resize afterwards.
    std::string out(1 << 20, '\0');
    uLongf size = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
              Z_OK);
    out.resize(size);
    return out;
}

TEST(StoredZlib, AnyInflaterReadsItAndThePagesReaderTakesStoredBlocksOnly) {
    // A stored block's length has 16 bits, so 65535 bytes is the most one block can hold and
    // 140000 bytes need at least three. Size 0 checks the stream of an empty input.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{140000}}) {
        std::string raw(size, '\0');
        // i * 7 alone would repeat every 256 bytes. Adding i / 300 shifts the pattern along, so a
        // block put in the wrong place shows.
        for (std::size_t i = 0; i < size; ++i) raw[i] = static_cast<char>(i * 7 + i / 300);
        const std::string stream = StoredZlib(raw);
        EXPECT_EQ(Inflated(stream), raw) << size;
        // The text already in `back` must survive, because UnpackStoredZlib appends to its output.
        std::string back = "kept";
        EXPECT_EQ(UnpackStoredZlib(stream, back, 1 << 20), StoredResult::Good) << size;
        EXPECT_EQ(back, "kept" + raw);
        // Leaves out sizes 0 and 1: there the middle byte belongs to the stream's framing instead
        // of its data, and for 0 the limit size - 1 would wrap round to the largest size_t.
        if (size > 10) {
            std::string damaged = stream;
            damaged[damaged.size() / 2] ^= 1;
            std::string ignored;
            EXPECT_EQ(UnpackStoredZlib(damaged, ignored, 1 << 20), StoredResult::Damaged);
            // A limit one byte below the true length must be enough to refuse an otherwise good
            // stream.
            EXPECT_EQ(UnpackStoredZlib(stream, ignored, size - 1), StoredResult::TooLong);
        }
    }
    std::string packed(1024, '\0');
    uLongf size = packed.size();
    const std::string raw(500, 'a');
    // zlib squeezes 500 equal bytes into a compressed block: a valid stream, but one that the
    // reader of stored blocks must turn down as NotStored.
    compress(reinterpret_cast<Bytef*>(packed.data()), &size,
             reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(size);
    std::string ignored;
    EXPECT_EQ(UnpackStoredZlib(packed, ignored, 1 << 20), StoredResult::NotStored);
}

}  // namespace
}  // namespace brevanox::replay
