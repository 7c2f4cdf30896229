// The verification queue between senders, against a real brevanox-hall: one address's flood
// delays that address alone, and each address and key is charged the verification CPU its runs
// take, up to a budget an hour; past it 429 with Retry-After.
#include <gtest/gtest.h>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

TEST(HallQueue, AFloodFromOneAddressDoesNotHoldARealRunFromAnotherBehindIt) {
    // One verifier, and files that each take the CPU their bytes buy (a day paused in 278
    // bytes: about a second each before it is ended).
    HallProcess hall({"--verifiers", "1"});
    Player mallory, anna;
    const std::string day = HallReplay("paused-day");
    std::vector<long long> flood;
    for (int i = 0; i < 8; ++i) {
        const std::string copy = WithVersion(day, "flood-" + std::to_string(i));
        auto sent = hall.send(copy, mallory.headers(copy, "MALLORY"));
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->status, 202) << sent->body;
        flood.push_back(json::parse(sent->body)["id"]);
    }
    const std::string real = CorpusReplay("fast-level5");
    const auto [status, body] = hall.sendFrom("127.0.0.2", real, anna.headers(real));
    ASSERT_EQ(status, 202) << body;
    const json run = hall.verdict(json::parse(body)["id"], 30);
    EXPECT_EQ(run["status"], "entered") << run.dump();
    // First come, first served, it would wait for all eight; in turns, for the one in play and
    // at most the next.
    int judged = 0;
    for (long long id : flood)
        judged += hall.getJson("/api/v1/runs/" + std::to_string(id))["status"] != "queued";
    EXPECT_LE(judged, 2) << "flood runs judged before the other address's run";
}

TEST(HallQueue, EachAddressAndKeyIsChargedUpToItsBudgetAnHourThen429WithRetryAfter) {
    // Each run charged a second while it waits (a floor of 1 s, nothing a byte): the stand-in
    // game holds the one in play, so the charges stay what they were at the door.
    HallProcess hall({"--game", BREVANOX_ROGUE_GAME, "--verifiers", "1", "--cpu-floor", "1",
                      "--cpu-per-byte", "0", "--cpu-per-sender-hour", "3"});
    Player anna, bert;
    const auto body = [](int i) { return RogueReplay("hold " + std::to_string(i)); };
    for (int i = 0; i < 3; ++i) {
        auto sent = hall.send(body(i), anna.headers(body(i)));
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->status, 202) << "charge " << i + 1 << " of 3: " << sent->body;
    }
    struct Case {
        const char* what;
        const char* source;
        const Player& player;
        int status;
    };
    const Case cases[] = {
        {"a fourth from the address and the key", "127.0.0.1", anna, 429},
        {"the key from another address", "127.0.0.2", anna, 429},
        {"another key from the address", "127.0.0.1", bert, 429},
        {"another key from another address", "127.0.0.3", bert, 202},
    };
    int i = 3;
    for (const Case& c : cases) {
        const std::string replay = body(i++);
        httplib::Headers headers = c.player.headers(replay);
        const auto [status, answer] = hall.sendFrom(c.source, replay, headers);
        EXPECT_EQ(status, c.status) << c.what << ": " << answer;
        if (status != 429) continue;
        EXPECT_NE(answer.find("verification CPU"), std::string::npos) << c.what << ": " << answer;
    }
    // The hint: when the first charge leaves the hour.
    const std::string replay = body(i);
    auto refused = hall.send(replay, anna.headers(replay));
    ASSERT_TRUE(refused);
    ASSERT_EQ(refused->status, 429);
    const int retry = std::atoi(refused->get_header_value("Retry-After").c_str());
    EXPECT_GT(retry, 3500);
    EXPECT_LE(retry, 3600);
}

}  // namespace
}  // namespace brevanox::hall::testing
