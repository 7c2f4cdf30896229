// brevanox-hall as players and strangers meet it: a real server on a loopback port, spoken to
// over HTTP. Runs sent by a player are played back and entered with the score the game gave;
// everything else is refused with a clear status and reason, and the server goes on.
#include <gtest/gtest.h>

#include <set>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

// fast-level5: one game on the Fast board, 156 points, level 5, 9 blocks, topped out.
constexpr int kFastScore = 156;

TEST(HallRuns, AReplayIsStoredAtOnceThenEnteredWithTheScoreItsPlaybackGave) {
    HallProcess hall;
    Player anna;
    const std::string replay = CorpusReplay("fast-level5");
    auto sent = hall.send(replay, anna.headers(replay, "ANNA"));
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 202) << sent->body;
    const json ack = json::parse(sent->body);
    EXPECT_EQ(ack["status"], "queued");
    const long long id = ack["id"];
    EXPECT_EQ(ack["url"], "/api/v1/runs/" + std::to_string(id));

    const json run = hall.verdict(id);
    ASSERT_EQ(run["status"], "entered") << run.dump();
    ASSERT_EQ(run["games"].size(), 1u);
    const json& game = run["games"][0];
    EXPECT_EQ(game["score"], kFastScore);
    EXPECT_EQ(game["level"], 5);
    EXPECT_EQ(game["blocks"], 9);
    EXPECT_EQ(game["ending"], "topped-out");
    EXPECT_EQ(game["title"], "Fast");
    EXPECT_EQ(game["rank"], 1);

    const std::string board = game["board"];
    const json page = hall.getJson("/api/v1/boards/" + board + "?from=0&count=10");
    ASSERT_EQ(page["entries"].size(), 1u);
    EXPECT_EQ(page["entries"][0]["name"], "ANNA");
    EXPECT_EQ(page["entries"][0]["score"], kFastScore);
    EXPECT_EQ(page["entries"][0]["run"], id);
    EXPECT_EQ(page["entries"][0]["fingerprint"].get<std::string>().size(), 8u);
    // The boards list it; the main board is there, empty.
    const json boards = hall.getJson("/api/v1/boards");
    bool listed = false;
    for (const json& entry : boards) listed |= entry["id"] == board && entry["entries"] == 1;
    EXPECT_TRUE(listed) << boards.dump();
    EXPECT_EQ(boards[0]["id"], "main");
    // The replay comes back as it was sent.
    auto download = hall.client().Get(("/runs/" + std::to_string(id) + ".rep").c_str());
    ASSERT_TRUE(download);
    EXPECT_EQ(download->body, replay);
}

TEST(HallRuns, TheSameReplayTwiceIsOneRun) {
    HallProcess hall;
    Player anna, bert;
    const std::string replay = CorpusReplay("fast-level5");
    auto first = hall.send(replay, anna.headers(replay));
    auto second = hall.send(replay, anna.headers(replay));
    auto third = hall.send(replay, bert.headers(replay, "BERT"));  // another player, same file
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->status, 202);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(third->status, 200);
    const long long id = json::parse(first->body)["id"];
    EXPECT_EQ(json::parse(second->body)["id"], id);
    EXPECT_EQ(json::parse(third->body)["id"], id);
    hall.verdict(id);
    const json page = hall.getJson("/api/v1/boards/rules-11111111011212");
    EXPECT_EQ(page["total"], 1);
}

TEST(HallRuns, AnotherFileOfTheSameGameUnderAnotherKeyIsRefusedAsACopy) {
    HallProcess hall;
    Player anna, mallory;
    const std::string replay = CorpusReplay("fast-level5");
    auto original = hall.send(replay, anna.headers(replay, "ANNA"));
    ASSERT_TRUE(original);
    const long long first = json::parse(original->body)["id"];
    ASSERT_EQ(hall.verdict(first)["status"], "entered");
    // Downloaded from the hall, its header's version text changed: a new file, the same game.
    const std::string copy = WithVersion(replay, "1.0-mine");
    ASSERT_NE(copy, replay);
    auto sent = hall.send(copy, mallory.headers(copy, "MALLORY"));
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 202);
    const json run = hall.verdict(json::parse(sent->body)["id"]);
    EXPECT_EQ(run["status"], "refused");
    EXPECT_EQ(run["reason"], "its games were entered before, in run " + std::to_string(first));
    const json page = hall.getJson("/api/v1/boards/rules-11111111011212");
    ASSERT_EQ(page["entries"].size(), 1u);
    EXPECT_EQ(page["entries"][0]["name"], "ANNA");
}

TEST(HallRuns, GamesAlikeButForTheirRulesAreEachEnteredOnTheirBoardAndACopyOfOneIsStillRefused) {
    HallProcess hall;
    Player anna, mallory;
    // One block begun and ended at once, with the same keys, seed, score, level, blocks and
    // time under four rules.
    const char* const names[] = {"one-block-main", "one-block-slot6", "one-block-slot15",
                                 "one-block-slot16"};
    std::vector<long long> ids;
    for (const char* name : names) {
        const std::string replay = HallReplay(name);
        auto sent = hall.send(replay, anna.headers(replay, "ANNA"));
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->status, 202) << name << ": " << sent->body;
        ids.push_back(json::parse(sent->body)["id"]);
    }
    std::set<std::string> boards;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const json run = hall.verdict(ids[i]);
        ASSERT_EQ(run["status"], "entered") << names[i] << ": " << run.dump();
        boards.insert(run["games"][0]["board"].get<std::string>());
    }
    EXPECT_EQ(boards.size(), 4u);
    EXPECT_EQ(boards.count("main"), 1u);
    // Under the same rules, another file of the first game is still a copy.
    const std::string copy = WithVersion(HallReplay("one-block-slot6"), "1.0-mine");
    auto sent = hall.send(copy, mallory.headers(copy, "MALLORY"));
    ASSERT_TRUE(sent);
    const json run = hall.verdict(json::parse(sent->body)["id"]);
    EXPECT_EQ(run["reason"], "its games were entered before, in run " + std::to_string(ids[1]));
}

TEST(HallRuns, AReplayEditedInOneKeyIsRefusedWithTheCallAndTimeWhereItDiverged) {
    HallProcess hall;
    Player anna;
    const std::string edited = WithKeyChanged(CorpusReplay("fast-level5"), 0);
    auto sent = hall.send(edited, anna.headers(edited));
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 202);
    const json run = hall.verdict(json::parse(sent->body)["id"]);
    EXPECT_EQ(run["status"], "refused");
    const std::string reason = run["reason"];
    EXPECT_NE(reason.find("diverges at call"), std::string::npos) << reason;
    EXPECT_NE(reason.find("recorded time"), std::string::npos) << reason;
    EXPECT_TRUE(run["games"].empty());
    EXPECT_EQ(hall.getJson("/api/v1/boards/rules-11111111011212")["total"], 0);
}

}  // namespace
}  // namespace brevanox::hall::testing
