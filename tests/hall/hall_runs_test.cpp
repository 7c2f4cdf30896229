// A run's own page over HTTP against a real hall: who, the game's figures, its end, the ways to
// watch and take it, a card for shared links, and the picture of how the game ended, made by
// the game itself when the run was verified: the same bytes as its own headless --shot.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos) return "";
    const std::size_t end = text.find(close, start + open.size());
    return end == std::string::npos ? ""
                                    : text.substr(start + open.size(), end - start - open.size());
}

TEST(HallRuns, ARunsPageSaysWhoWhatAndHowItEndedWithACardAndThePictureOfItsEnd) {
    HallProcess hall;
    Player anna;
    const std::string replay = CorpusReplay("fast-level5");
    for (const char* name : {"ANNA", "ANNE"}) {  // the second run is another file of one game
        const std::string bytes = name == std::string("ANNA") ? replay : CorpusReplay("slow-climb");
        auto sent = hall.send(bytes, anna.headers(bytes, name));
        ASSERT_TRUE(sent);
        hall.verdict(json::parse(sent->body)["id"]);
    }
    auto page = hall.client().Get("/runs/1");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200) << page->body;
    const std::string& html = page->body;
    const json run = hall.getJson("/api/v1/runs/1");
    const std::string fingerprint = run["fingerprint"];
    EXPECT_TRUE(Has(html, "<a href=\"/players/" + fingerprint + "\">ANNE</a>")) << html;
    EXPECT_FALSE(Has(html, "ANNA"));  // one name per key: the latest
    EXPECT_TRUE(Has(html, "<dt>Score</dt><dd>156</dd>")) << html;
    EXPECT_TRUE(
        Has(html, "<dt>Level</dt><dd>" + std::to_string(run["games"][0]["level"].get<int>())));
    EXPECT_TRUE(Has(html, "<dt>Ranked</dt><dd>No</dd>"));
    EXPECT_TRUE(Has(html, "<dt>Ended</dt><dd>Topped out"));
    EXPECT_TRUE(Has(html, "href=\"/watch/1\""));
    EXPECT_TRUE(Has(html, "href=\"/runs/1.rep\" download"));
    EXPECT_TRUE(Has(html, "<meta property=\"og:title\" content=\"ANNE: 156 points in Brevanox\""));
    EXPECT_TRUE(Has(html, "<meta property=\"og:description\" content=\"ANNE scored 156"));
    EXPECT_TRUE(Has(html, "<meta property=\"og:image\" content=\"/runs/1.png\""));
    EXPECT_TRUE(Has(html, "<img class=\"shot\" src=\"/runs/1.png\""));
    // The one script is Share's, allowed by its hash alone; the button shows only where it runs.
    EXPECT_TRUE(Has(html, "<button id=\"share\" type=\"button\" hidden>Share</button>"));
    const std::string script = Between(html, "<script>", "</script>");
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(html.find("<script", html.find("<script") + 1), std::string::npos);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()),
                       script.size());
    char base64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_TRUE(Has(policy, std::string("script-src 'sha256-") + base64 + "'")) << policy;
    EXPECT_FALSE(Has(policy, "unsafe-inline"));

    // The picture: the game's own screen where the run ended, as its headless --shot makes it.
    auto picture = hall.client().Get("/runs/1.png");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->status, 200) << picture->body;
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    const std::filesystem::path game =
        std::filesystem::path(BREVANOX_HALL_BINARY).parent_path() / "brevanox";
    const std::filesystem::path file = hall.directory() / "run.rep",
                                shot = hall.directory() / "end.png";
    {
        std::ofstream out(file, std::ios::binary);
        out << replay;
    }
    ASSERT_EQ(std::system(("'" + game.string() + "' --replay '" + file.string() +
                           "' --headless --shot '" + shot.string() + "'")
                              .c_str()),
              0);
    EXPECT_TRUE(picture->body == ReadFile(shot)) << "the picture is not the game's own shot";
    EXPECT_LT(picture->body.size(), 64u * 1024);
}

TEST(HallRuns, WithItsPublicAddressGivenTheCardsLinksAreWhole) {
    // The sites that draw a card for a shared link read only a whole address.
    HallProcess hall({"--public-url", "https://hall.example:8443"});
    Player anna;
    const std::string replay = CorpusReplay("fast-level5");
    auto sent = hall.send(replay, anna.headers(replay, "ANNA"));
    ASSERT_TRUE(sent);
    hall.verdict(json::parse(sent->body)["id"]);
    auto page = hall.client().Get("/runs/1");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200) << page->body;
    EXPECT_TRUE(
        Has(page->body, "<meta property=\"og:url\" content=\"https://hall.example:8443/runs/1\">"))
        << page->body;
    EXPECT_TRUE(
        Has(page->body,
            "<meta property=\"og:image\" content=\"https://hall.example:8443/runs/1.png\""));
}

TEST(HallRuns, NoSuchRunAndNoPictureAreRefused) {
    HallProcess hall;
    for (const auto& [path, status] : std::vector<std::pair<std::string, int>>{
             {"/runs/7", 404}, {"/runs/7.png", 404}, {"/runs/x.png", 404}}) {
        auto answer = hall.client().Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, status) << path;
    }
}

}  // namespace
}  // namespace brevanox::hall::testing
