// The playback's child as a replay that took the game over would use it: whatever the child
// does, it ends within its limits as a refused run with the reason, and it reaches nothing of
// the server's. The game here is a rogue stand-in (rogue_game.cpp) doing what it is told.
#include <gtest/gtest.h>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

std::string Rogue(const std::string& words) {
    return "BREVANOX REPLAY\n" + words;
}

TEST(HallSandbox, AChildThatCrashesSpinsHangsOrOvereatsIsRefusedForItAndTheServerGoesOn) {
#ifdef BREVANOX_HALL_SANITIZED
    HallProcess hall({"--game", BREVANOX_ROGUE_GAME, "--verify-cpu", "1", "--verify-wall", "3"});
#else
    HallProcess hall({"--game", BREVANOX_ROGUE_GAME, "--verify-cpu", "1", "--verify-wall", "3",
                      "--verify-memory", "256"});
#endif
    Player anna;
    struct Case {
        const char* word;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"crash", "crashed"},
        {"spin", "more CPU time"},
        {"sleep", "wall-time limit"},
    };
#ifndef BREVANOX_HALL_SANITIZED
    cases.push_back({"eat", "ate="});  // under the sanitizers playbacks have no memory limit
#endif
    std::vector<long long> ids;
    for (const Case& c : cases) {
        const std::string body = Rogue(c.word);
        auto sent = hall.send(body, anna.headers(body));
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->status, 202) << sent->body;
        ids.push_back(json::parse(sent->body)["id"]);
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const json run = hall.verdict(ids[i], 30);
        EXPECT_EQ(run["status"], "refused") << cases[i].word;
        const std::string reason = run.value("reason", "");
        EXPECT_NE(reason.find(cases[i].reason), std::string::npos)
            << cases[i].word << ": " << reason;
        if (std::string(cases[i].word) == "eat") {
            EXPECT_LT(std::stol(reason.substr(reason.find("ate=") + 4)), 256) << reason;
        }
    }
    EXPECT_TRUE(hall.alive());
}

TEST(HallSandbox, AChildReachesNoNetworkNoFileOfTheServersAndNoDescriptorOfIts) {
    HallProcess hall({"--game", BREVANOX_ROGUE_GAME});
    Player anna;
    const std::string database = hall.database().substr(std::string("sqlite:").size());
    const std::string body = Rogue("probe " + std::to_string(hall.port()) + " " + database);
    auto sent = hall.send(body, anna.headers(body));
    ASSERT_TRUE(sent);
    const json run = hall.verdict(json::parse(sent->body)["id"], 30);
    const std::string reason = run.value("reason", "");
    EXPECT_NE(reason.find("network=blocked"), std::string::npos) << reason;
    EXPECT_NE(reason.find("database=blocked"), std::string::npos) << reason;
    EXPECT_NE(reason.find("passwd=blocked"), std::string::npos) << reason;
    EXPECT_NE(reason.find("tmp=blocked"), std::string::npos) << reason;
    EXPECT_NE(reason.find("descriptors=0"), std::string::npos) << reason;
}

}  // namespace
}  // namespace brevanox::hall::testing
