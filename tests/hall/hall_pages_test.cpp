// The pages people read: the boards as HTML with no scripts and a policy that runs none (their
// one style sheet allowed by its hash), names escaped, main and today's board first and the
// rest page by page, refusals as pages; the game's page with a policy that lets exactly its own
// scripts run and a link to the boards; an operator's hidden run gone from every board.
#include <gtest/gtest.h>

#include <fstream>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

std::string Sha256Base64(const std::string& text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char base64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return base64;
}

TEST(HallPages, TheHallIsPlainHtmlWithNamesEscapedAndAPolicyThatRunsNothing) {
    HallProcess hall;
    Player mallory;
    const std::string replay = CorpusReplay("fast-level5");
    // <b>&"' in the game's characters: each must come out as text.
    auto sent = hall.send(replay, mallory.headers(replay, "%3Cb%3E%26%22%27x"));
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 202) << sent->body;
    hall.verdict(json::parse(sent->body)["id"]);
    auto page = hall.client().Get("/hall");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("&lt;b&gt;&amp;&quot;&#39;x"), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("<b>"), std::string::npos);
    EXPECT_EQ(page->body.find("<script"), std::string::npos);
    EXPECT_NE(page->body.find("156"), std::string::npos);
    EXPECT_NE(page->body.find("href=\"/runs/1.rep\""), std::string::npos);
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("script-src"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    // The style sheet is the one the policy names by its hash.
    const std::size_t open = page->body.find("<style>"), close = page->body.find("</style>");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    EXPECT_NE(policy.find("style-src 'sha256-" +
                          Sha256Base64(page->body.substr(open + 7, close - open - 7)) + "'"),
              std::string::npos)
        << policy;
    // One player is one; what ranked means is said once and linked.
    EXPECT_NE(page->body.find("1 player on this board"), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("1 players"), std::string::npos);
    EXPECT_NE(page->body.find("id=\"ranked\""), std::string::npos);
    EXPECT_NE(page->body.find("href=\"#ranked\""), std::string::npos);
}

// The boards' list: main and today's first whatever their size, then the others by size, page
// by page in JSON and in HTML, with links both ways.
TEST(HallPages, BoardsComePageByPageMainAndTodayFirst) {
    HallProcess hall;
    Player anna;
    const std::string replay = CorpusReplay("fast-level5");
    auto sent = hall.send(replay, anna.headers(replay));
    ASSERT_TRUE(sent);
    hall.verdict(json::parse(sent->body)["id"]);
    const std::string fast = "rules-11111111011212";
    const auto ids = [&](const std::string& path) {
        std::vector<std::string> listed;
        for (const json& board : hall.getJson(path)) listed.push_back(board["id"]);
        return listed;
    };
    const std::vector<std::string> all = ids("/api/v1/boards");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "main");
    EXPECT_EQ(all[1].rfind("today-", 0), 0u) << all[1];
    EXPECT_EQ(all[2], fast);
    for (int from = 0; from < 3; ++from)
        EXPECT_EQ(ids("/api/v1/boards?from=" + std::to_string(from) + "&count=1"),
                  std::vector<std::string>{all[from]});
    EXPECT_EQ(ids("/api/v1/boards?from=1&count=5"), (std::vector<std::string>{all[1], fast}));
    EXPECT_TRUE(ids("/api/v1/boards?from=3").empty());
    auto bad = hall.client().Get("/api/v1/boards?count=0");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);

    const auto html = [&](const std::string& path) {
        auto page = hall.client().Get(path);
        EXPECT_TRUE(page && page->status == 200) << path;
        return page ? page->body : std::string();
    };
    const std::string first = html("/hall?count=1");
    EXPECT_NE(first.find("Main"), std::string::npos);
    EXPECT_EQ(first.find("href=\"/hall/" + fast + "\""), std::string::npos);
    EXPECT_NE(first.find("href=\"/hall?from=1&amp;count=1\">More boards"), std::string::npos)
        << first;
    EXPECT_EQ(first.find("Boards before these"), std::string::npos);
    const std::string last = html("/hall?from=2&count=1");
    EXPECT_NE(last.find("href=\"/hall/" + fast + "\""), std::string::npos) << last;
    EXPECT_NE(last.find("href=\"/hall?from=1&amp;count=1\">Boards before these"), std::string::npos)
        << last;
    EXPECT_EQ(last.find("More boards"), std::string::npos);
    // The whole front page: all three, today's right after main.
    const std::string front = html("/hall");
    const std::size_t main = front.find("href=\"/hall/main\""),
                      today = front.find("href=\"/hall/" + all[1] + "\""),
                      other = front.find("href=\"/hall/" + fast + "\"");
    ASSERT_NE(other, std::string::npos) << front;
    EXPECT_LT(main, today);
    EXPECT_LT(today, other);
}

// A board's places a page at a time, both ways; its unranked list under a heading of its own,
// linked from the ranked one and back.
TEST(HallPages, ABoardsPagesLinkBothWaysAndItsUnrankedListIsItsOwn) {
    HallProcess hall;
    Player anna;
    const std::string replay = CorpusReplay("fast-level5");
    auto sent = hall.send(replay, anna.headers(replay));
    ASSERT_TRUE(sent);
    hall.verdict(json::parse(sent->body)["id"]);
    auto second = hall.client().Get("/hall/rules-11111111011212?from=1&count=1");
    ASSERT_TRUE(second);
    EXPECT_NE(
        second->body.find("href=\"/hall/rules-11111111011212?from=0&amp;count=1\">Earlier places"),
        std::string::npos)
        << second->body;
    auto ranked = hall.client().Get("/hall/main");
    auto unranked = hall.client().Get("/hall/main?unranked=1");
    ASSERT_TRUE(ranked && unranked);
    EXPECT_NE(ranked->body.find("href=\"/hall/main?unranked=1\""), std::string::npos);
    EXPECT_EQ(ranked->body.find("<h2>Unranked"), std::string::npos);
    EXPECT_NE(unranked->body.find("<h2>Unranked: Main"), std::string::npos) << unranked->body;
    EXPECT_NE(unranked->body.find("href=\"/hall/main\">Ranked games"), std::string::npos);
}

// Whatever goes wrong on a page people read answers as a page, never as the API's JSON.
TEST(HallPages, RefusalsOfThePagesArePages) {
    HallProcess hall;
    const struct {
        const char* path;
        int status;
        const char* words;
    } cases[] = {
        {"/hall/no-such-board", 404, "No such board"},
        {"/hall/main?count=0", 400, "Count must be"},
        {"/hall/today?day=yesterday", 400, "Day= takes"},
        {"/hall?from=x", 400, "From must be"},
        {"/no-such-page.html", 404, "No such page"},
    };
    for (const auto& one : cases) {
        auto page = hall.client().Get(one.path);
        ASSERT_TRUE(page) << one.path;
        EXPECT_EQ(page->status, one.status) << one.path;
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8") << one.path;
        EXPECT_NE(page->body.find(std::string("<h2>") + one.words), std::string::npos)
            << one.path << ": " << page->body;
        EXPECT_NE(page->body.find("href=\"/hall\""), std::string::npos) << one.path;
    }
    auto api = hall.client().Get("/api/v1/boards/no-such-board");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 404);
    EXPECT_EQ(json::parse(api->body)["error"], "no such board");
}

// A player shows under one name on every board: the one sent with their latest run.
TEST(HallPages, APlayerHasOneNameOnEveryBoardTheLatestTheySent) {
    HallProcess hall;
    Player anna;
    const std::string first = CorpusReplay("fast-level5"), second = CorpusReplay("slow-climb");
    for (const auto& [replay, name] : {std::pair{first, "ANNA"}, std::pair{second, "ANNE"}}) {
        auto sent = hall.send(replay, anna.headers(replay, name));
        ASSERT_TRUE(sent);
        ASSERT_EQ(hall.verdict(json::parse(sent->body)["id"])["status"], "entered");
    }
    auto page = hall.client().Get("/hall");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body.find("ANNA"), std::string::npos) << page->body;
    EXPECT_NE(page->body.find("ANNE"), std::string::npos);
    for (const json& board : hall.getJson("/api/v1/boards")) {
        // Kept whole while its entries are read: a range over a part of a temporary would
        // outlive it.
        const json listed = hall.getJson("/api/v1/boards/" + board["id"].get<std::string>());
        for (const json& entry : listed["entries"])
            EXPECT_EQ(entry["name"], "ANNE") << board.dump();
    }
}

TEST(HallPages, TheGamesPageIsServedWithItsOwnScriptsAllowedByHashAndALinkToTheHall) {
    HallProcess probe;  // for a directory of its own
    const auto pageDirectory = probe.directory() / "page";
    std::filesystem::create_directories(pageDirectory);
    // The unnamed stream closes at the end of its statement, so the file is complete before the
    // second hall starts.
    std::ofstream(pageDirectory / "index.html")
        << "<!DOCTYPE html><html><body><canvas></canvas><script src=\"index.js\"></script>"
           "<script>start()</script></body></html>";
    std::ofstream(pageDirectory / "index.js") << "function start() {}";
    HallProcess hall({"--page", pageDirectory.string()});
    auto page = hall.client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The index.html written above has no such link, so the hall must add it while serving.
    EXPECT_NE(page->body.find("href=\"/hall\""), std::string::npos);
    const std::string policy = page->get_header_value("Content-Security-Policy");
    const std::size_t scripts = policy.find("script-src");
    ASSERT_NE(scripts, std::string::npos) << policy;
    // If script-src is the last directive, find gives npos and substr simply runs to the policy's
    // end.
    const std::string scriptSource = policy.substr(scripts, policy.find(';', scripts) - scripts);
    // The inline script by its hash, and no inline script else.
    unsigned char digest[crypto_hash_sha256_BYTES];
    // The hash covers exactly the 7 characters between the script tags; a space added there would
    // change it.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>("start()"), 7);
    // 32 digest bytes make 44 padded base64 characters, and the macro's length also counts the
    // closing zero.
    char hash[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(hash, sizeof hash, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    EXPECT_NE(scriptSource.find(std::string("'sha256-") + hash + "'"), std::string::npos) << policy;
    EXPECT_EQ(scriptSource.find("unsafe-inline"), std::string::npos) << policy;
    auto script = hall.client().Get("/index.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->body, "function start() {}");
    auto missing = hall.client().Get("/sw-missing.js");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST(HallPages, AHiddenRunLeavesEveryBoardAndItsReplayIsNoLongerServed) {
    HallProcess hall;
    Player anna;
    const std::string replay = CorpusReplay("fast-level5");
    auto sent = hall.send(replay, anna.headers(replay));
    ASSERT_TRUE(sent);
    const long long id = json::parse(sent->body)["id"];
    ASSERT_EQ(hall.verdict(id)["status"], "entered");
    const std::string board = "/api/v1/boards/rules-11111111011212";
    // The run must be on the board first, or the zero expected later would prove nothing.
    ASSERT_EQ(hall.getJson(board)["total"], 1);

    const std::string command = std::string(BREVANOX_HALL_BINARY) + " hide " + std::to_string(id) +
                                " --database " + hall.database() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    json page;
    // Waits at most about 5 seconds, 100 tries 50 ms apart; the last page read is judged after the
    // loop.
    for (int i = 0; i < 100; ++i) {  // the cached page gives way within moments
        page = hall.getJson(board);
        if (page["total"] == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(page["total"], 0) << page.dump();
    auto download = hall.client().Get(("/runs/" + std::to_string(id) + ".rep").c_str());
    ASSERT_TRUE(download);
    // 410 means gone, unlike the 404 for a file that was not there.
    EXPECT_EQ(download->status, 410);
    const std::string missing = std::string(BREVANOX_HALL_BINARY) + " hide 999 --database " +
                                hall.database() + " 2>/dev/null";
    // Hiding an id that no run has must end with a failing exit status.
    EXPECT_NE(std::system(missing.c_str()), 0);
}

}  // namespace
}  // namespace brevanox::hall::testing
