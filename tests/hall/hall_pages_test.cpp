// The pages people read: the boards as plain HTML with no scripts and a policy that runs
// none, names escaped; the game's page with a policy that lets exactly its own scripts run and
// a link to the boards; an operator's hidden run gone from every board.
#include <gtest/gtest.h>

#include <fstream>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

// Sends a run under a name made of HTML's special characters, waits on its verdict, then reads the
// board page as a browser would get it.
TEST(HallPages, TheHallIsPlainHtmlWithNamesEscapedAndAPolicyThatRunsNothing) {
    HallProcess hall;
    Player mallory;
    const std::string replay = CorpusReplay("fast-level5");
    // <b>&"' in the game's characters: each must come out as text.
    auto sent = hall.send(replay, mallory.headers(replay, "%3Cb%3E%26%22%27x"));
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 202) << sent->body;
    // Status 202 says only that the run was taken in, so its verdict is asked for before the page
    // that should list it.
    hall.verdict(json::parse(sent->body)["id"]);
    auto page = hall.client().Get("/hall");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The header's %3Cb%3E%26%22%27x decodes to <b>&"'x, and each of the five special characters
    // must come out as its own entity, with the plain x unchanged.
    EXPECT_NE(page->body.find("&lt;b&gt;&amp;&quot;&#39;x"), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("<b>"), std::string::npos);
    EXPECT_EQ(page->body.find("<script"), std::string::npos);
    EXPECT_NE(page->body.find("156"), std::string::npos);
    // The link fixes the id at 1, so this must stay the first run the hall receives.
    EXPECT_NE(page->body.find("href=\"/runs/1.rep\""), std::string::npos);
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
    // Without a script-src of its own, the policy falls back to default-src 'none' for scripts.
    EXPECT_EQ(policy.find("script-src"), std::string::npos) << policy;
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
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
