// A server killed outright while it verifies, and started again: every run it acknowledged is
// there, and each is verified after the restart, to the verdict its playback gives. A second
// server started on a port in use does not start at all.
#include <gtest/gtest.h>

#include <cstdio>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

TEST(HallRestart, AfterSigkillDuringVerificationEveryAcknowledgedRunIsThereAndVerified) {
    // One verifier and a short lease: some runs are done, one is being played back, the rest
    // wait when the server is killed.
    HallProcess hall({"--verifiers", "1", "--lease", "1"});
    Player anna;
    const std::vector<std::string> names = {"slow-climb", "fast-climb", "slow-specials",
                                            "normal-hall-preference", "fast-level5"};
    std::vector<std::pair<long long, std::string>> acknowledged;
    for (const std::string& name : names) {
        const std::string replay = CorpusReplay(name);
        auto sent = hall.send(replay, anna.headers(replay));
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->status, 202);
        acknowledged.emplace_back(json::parse(sent->body)["id"], name);
    }
    // An edited replay too: its verdict after the restart must still be refusal.
    const std::string edited = WithKeyChanged(CorpusReplay("fast-level5"), 0);
    auto sent = hall.send(edited, anna.headers(edited));
    ASSERT_TRUE(sent);
    acknowledged.emplace_back(json::parse(sent->body)["id"], "edited");
    EXPECT_EQ(hall.stop(SIGKILL), 128 + SIGKILL);

    hall.start();
    for (const auto& [id, name] : acknowledged) {
        const json run = hall.verdict(id, 30);
        EXPECT_EQ(run["status"], name == "edited" ? "refused" : "entered")
            << name << ": " << run.dump();
    }
    // Each game once on its board: nothing was entered twice.
    long long listed = 0;
    for (const json& board : hall.getJson("/api/v1/boards"))
        listed += board["entries"].get<long long>();
    const json boards = hall.getJson("/api/v1/boards");
    EXPECT_GE(listed, 4) << boards.dump();
    for (const json& board : boards) {
        const json page = hall.getJson("/api/v1/boards/" + board["id"].get<std::string>());
        EXPECT_LE(page["entries"].size(), 1u)
            << "one player, one best game a board: " << page.dump();
    }
}

TEST(HallRestart, APlaybackLongerThanItsLeaseKeepsItByRenewalAndIsVerifiedOnce) {
    // A lease of 1 s and a playback of 3 s, two verifiers: without renewal the second would
    // take the run while the first still plays it.
    HallProcess hall({"--game", BREVANOX_ROGUE_GAME, "--lease", "1", "--verifiers", "2"});
    Player anna;
    const std::string body = RogueReplay("slow");
    auto sent = hall.send(body, anna.headers(body));
    ASSERT_TRUE(sent);
    const json run = hall.verdict(json::parse(sent->body)["id"], 30);
    EXPECT_NE(run.value("reason", "").find("played slowly"), std::string::npos) << run.dump();
    // The log's line of the verdict is written just after the verdict is seen.
    std::string log = hall.log();
    for (int i = 0; i < 200 && log.find("run 1 refused") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = hall.log();
    }
    EXPECT_EQ(log.find("lease was lost"), std::string::npos) << log;
    std::size_t verdicts = 0;
    for (std::size_t at = log.find("run 1 refused"); at != std::string::npos;
         at = log.find("run 1 refused", at + 1))
        ++verdicts;
    EXPECT_EQ(verdicts, 1u) << log;
}

TEST(HallRestart, ARunInPlayWhenTheServerIsStoppedIsVerifiedAtOnceAfterTheRestart) {
    // The default lease (30 s) and a playback of 3 s: a run left to its lease by the stop would
    // wait half a minute after the restart.
    HallProcess hall({"--game", BREVANOX_ROGUE_GAME, "--verifiers", "1"});
    Player anna;
    const std::string body = RogueReplay("slow");
    auto sent = hall.send(body, anna.headers(body));
    ASSERT_TRUE(sent);
    const long long id = json::parse(sent->body)["id"];
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // now in its playback
    EXPECT_EQ(hall.getJson("/api/v1/runs/" + std::to_string(id))["status"], "queued");
    EXPECT_EQ(hall.stop(SIGTERM), 0);

    hall.start();
    const json run = hall.verdict(id, 10);
    EXPECT_NE(run.value("reason", "").find("played slowly"), std::string::npos) << run.dump();
}

TEST(HallRestart, ASecondHallOnAPortInUseRefusesToStartAndTheFirstGoesOn) {
    HallProcess first;
    const std::string command = "timeout 20 " + std::string(BREVANOX_HALL_BINARY) +
                                " --listen 127.0.0.1:" + std::to_string(first.port()) +
                                " --database sqlite:" + (first.directory() / "other.db").string() +
                                " 2>&1";
    FILE* second = ::popen(command.c_str(), "r");
    ASSERT_TRUE(second);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, second)) output += buffer;
    const int status = ::pclose(second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
              std::string::npos)
        << output;
    EXPECT_TRUE(first.alive());
    EXPECT_TRUE(first.getJson("/api/v1/boards").is_array());
}

}  // namespace
}  // namespace brevanox::hall::testing
