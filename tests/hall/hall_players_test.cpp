// A player's page and a player's place on a board, over HTTP against a real hall: every game of
// a key newest first and paged, its bests, its best over time as a picture with no script; the
// boards of a day, a week and a month; a player's row found among those around it.
#include <gtest/gtest.h>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

// Sends recorded runs to a freshly started hall server and checks what its player and board
// addresses answer, as JSON and as HTML. The fixture enters three recordings under two keys,
// waiting for each verdict before sending the next, and keeps the id and fingerprint that came
// back. The tests then build their paths and expected values from those, because keys are
// generated anew for each test and fingerprints can't be written down. Scores, boards and game
// counts come from the recordings, so swapping one means changing the numbers here.
struct Sent {
    long long id = 0;
    std::string fingerprint;
};

// A 202 means just that the run was queued, so this polls through verdict() until it has been
// judged. That wait is what fixes the order of the runs: a second call starts after the first run
// has its verdict.
Sent Enter(const HallProcess& hall, const Player& player, const std::string& corpus,
           const std::string& name) {
    const std::string replay = CorpusReplay(corpus);
    auto sent = hall.send(replay, player.headers(replay, name));
    if (!sent || sent->status != 202) {
        ADD_FAILURE() << corpus << ": " << (sent ? sent->body : "no answer");
        // The failure recorded above doesn't stop the test, so the caller goes on with id 0 and an
        // empty fingerprint.
        return {};
    }
    const json run = hall.verdict(json::parse(sent->body)["id"]);
    EXPECT_EQ(run["status"], "entered") << run.dump();
    return {run["id"], run["fingerprint"]};
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// anna: a run with a game on the main board and one on another, then a run on a third board
// under a new name; bob: one run of his own.
class HallPlayers : public ::testing::Test {
protected:
    // The order matters: anna's second run must come last of hers for "newest first" and for ANNE
    // to be her latest name.
    void SetUp() override {
        first_ = Enter(hall_, anna_, "normal-hall-preference", "ANNA");
        second_ = Enter(hall_, anna_, "fast-level5", "ANNE");
        bob_ = Enter(hall_, bob, "slow-climb", "BOB");
    }
    // gtest builds a new fixture for each test, so each gets its own server and empty database,
    // and no games carry over between tests.
    HallProcess hall_;
    Player anna_, bob;
    Sent first_, second_, bob_;
};

TEST_F(HallPlayers, APlayersGamesComeNewestFirstPagedWithTheirBestsAndTheirLatestName) {
    const std::string fingerprint = first_.fingerprint;
    // Both runs were signed with one key under different names, so the fingerprint must follow the
    // key and not the name.
    ASSERT_EQ(second_.fingerprint, fingerprint);
    const json player = hall_.getJson("/api/v1/players/" + fingerprint);
    EXPECT_EQ(player["name"], "ANNE");
    EXPECT_EQ(player["fingerprint"], fingerprint);
    // Two recordings give three rows, since the first holds two games; rows of one recording share
    // its id.
    EXPECT_EQ(player["total"], 3);
    ASSERT_EQ(player["runs"].size(), 3u);
    EXPECT_EQ(player["runs"][0]["id"], second_.id);
    EXPECT_EQ(player["runs"][0]["score"], 156);
    EXPECT_EQ(player["runs"][1]["id"], first_.id);
    EXPECT_EQ(player["runs"][1]["board"], "main");
    for (const char* field : {"level", "blocks", "ranked", "date"})
        EXPECT_TRUE(player["runs"][0].contains(field)) << field;
    EXPECT_EQ(player["best"]["main"]["score"], 160);
    EXPECT_EQ(player["best"]["main"]["rank"], 1);
    // One best for each board she has played: main, the other board of the first run, and the
    // board of the second.
    EXPECT_EQ(player["best"].size(), 3u);
    // from counts rows to skip, starting at 0: skipping 2 of the 3 leaves the last row, the other
    // game of the first recording.
    const json older = hall_.getJson("/api/v1/players/" + fingerprint + "?from=2&count=1");
    ASSERT_EQ(older["runs"].size(), 1u);
    EXPECT_EQ(older["runs"][0]["id"], first_.id);
    EXPECT_EQ(hall_.getJson("/api/v1/players/" + bob_.fingerprint)["total"], 1);

    auto page = hall_.client().Get("/players/" + fingerprint + "?count=1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(Has(page->get_header_value("Content-Type"), "text/html"));
    EXPECT_TRUE(Has(page->body, "ANNE")) << page->body;
    // The new name replaces the old one on the whole page.
    EXPECT_FALSE(Has(page->body, "ANNA"));
    EXPECT_TRUE(Has(page->body, "<code>" + fingerprint + "</code>"));
    EXPECT_TRUE(Has(page->body, "href=\"/runs/" + std::to_string(second_.id) + "\""));
    EXPECT_TRUE(Has(page->body, "<svg class=\"plot\"")) << "the best on main over time";
    // She has a single game on main, so the picture starts and ends at the same score, 160.
    EXPECT_TRUE(Has(page->body,
                    "aria-label=\"Best score on the main board over time, from 160 "
                    "to 160\""));
    // The next page starts at 0 + 1 = 1, and the ampersand is escaped because the link stands in
    // HTML.
    EXPECT_TRUE(Has(page->body, "href=\"/players/" + fingerprint + "?from=1&amp;count=1\""));
    EXPECT_FALSE(Has(page->body, "<script"));
    EXPECT_TRUE(Has(page->get_header_value("Content-Security-Policy"), "default-src 'none'"));
    // Bob has no game on main: no picture.
    auto bobs = hall_.client().Get("/players/" + bob_.fingerprint);
    ASSERT_TRUE(bobs);
    EXPECT_TRUE(Has(bobs->body, "BOB"));
    EXPECT_FALSE(Has(bobs->body, "<svg"));

    // Every board entry links to its player.
    auto board = hall_.client().Get("/hall/main?unranked=1");
    ASSERT_TRUE(board);
    EXPECT_TRUE(Has(board->body, "<a href=\"/players/" + fingerprint + "\">ANNE</a>"))
        << board->body;
    auto front = hall_.client().Get("/hall");
    ASSERT_TRUE(front);
    EXPECT_TRUE(Has(front->body, "href=\"/players/" + bob_.fingerprint + "\""));
}

TEST_F(HallPlayers, NoSuchPlayerIsRefusedAsJsonAndAsAPage) {
    struct Case {
        std::string path;
        int status;
        const char* type;
    };
    // Paths under /api/ must be refused as JSON and the others as a page. The cases cover an
    // unknown fingerprint, one a character too long, one in capitals, a count of zero for a player
    // who exists, and a path that must not climb to /hall.
    for (const Case& c : std::vector<Case>{
             {"/api/v1/players/00000000", 404, "application/json"},
             {"/api/v1/players/" + first_.fingerprint + "0", 404, "application/json"},
             {"/api/v1/players/ABCDEF01", 404, "application/json"},
             {"/api/v1/players/" + first_.fingerprint + "?count=0", 400, "application/json"},
             {"/players/00000000", 404, "text/html"},
             {"/players/../hall", 404, "text/html"},
         }) {
        auto answer = hall_.client().Get(c.path);
        ASSERT_TRUE(answer) << c.path;
        EXPECT_EQ(answer->status, c.status) << c.path << ": " << answer->body;
        // Matched as a part, so a charset after the type is accepted.
        EXPECT_TRUE(Has(answer->get_header_value("Content-Type"), c.type)) << c.path;
    }
}

TEST_F(HallPlayers, BoardsOfADayAWeekAndAMonthHoldTheGamesSentInThem) {
    // The games were sent moments ago, so each period must hold the same single entry.
    for (const char* period : {"day", "week", "month", "all"}) {
        const json board =
            hall_.getJson(std::string("/api/v1/boards/main?unranked=1&period=") + period);
        ASSERT_EQ(board["entries"].size(), 1u) << period;
        EXPECT_EQ(board["entries"][0]["fingerprint"], first_.fingerprint);
        // The game was sent as ANNA, but the board shows the player's latest name.
        EXPECT_EQ(board["entries"][0]["name"], "ANNE");
        auto page = hall_.client().Get(std::string("/hall/main?unranked=1&period=") + period);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_TRUE(Has(page->body, "ANNE")) << period;
    }
    // getJson checks the 400 itself and still parses the body, so the message can be compared.
    EXPECT_EQ(hall_.getJson("/api/v1/boards/main?period=year", 400)["error"],
              "period= takes day, week, month or all");
    auto bad = hall_.client().Get("/hall/main?period=year");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_TRUE(Has(bad->get_header_value("Content-Type"), "text/html"));
    auto front = hall_.client().Get("/hall");
    ASSERT_TRUE(front);
    // The closing quote is part of the match: without it "/hall/main" would also be found inside
    // the links that carry a period.
    for (const char* link : {"/hall/main?period=day\"", "/hall/main?period=week\"",
                             "/hall/main?period=month\"", "/hall/main\""})
        EXPECT_TRUE(Has(front->body, std::string("href=\"") + link)) << link;
    // Today's challenge keeps its earlier days.
    auto today = hall_.client().Get("/hall/today");
    ASSERT_TRUE(today);
    EXPECT_TRUE(Has(today->body, "href=\"/hall/today?day=")) << today->body;
}

TEST_F(HallPlayers, APlayersPlaceIsFoundWithThoseAroundIt) {
    const std::string board = "/api/v1/boards/rules-11111111011212";
    // Asks for up to five rows around her, but hers is the only one on this board, so one comes
    // back.
    const json around = hall_.getJson(board + "?around=" + first_.fingerprint + "&count=5");
    EXPECT_EQ(around["place"], 1);
    ASSERT_EQ(around["entries"].size(), 1u);
    EXPECT_EQ(around["entries"][0]["fingerprint"], first_.fingerprint);
    // Bob is a known player, yet having no game on this board gives a 404 and not an empty list.
    EXPECT_EQ(hall_.getJson(board + "?around=" + bob_.fingerprint, 404)["error"],
              "that player has no game on this board");
    // The result is dropped because getJson already fails the test on a status other than 400.
    hall_.getJson(board + "?around=nothex!!", 400);
    auto page = hall_.client().Get("/hall/main?unranked=1&around=" + first_.fingerprint);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(Has(page->body, "<tr class=\"you\">")) << page->body;
}

}  // namespace
}  // namespace brevanox::hall::testing
