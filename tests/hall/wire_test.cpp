// The pieces of a request the server reads itself, and the playback's report: each takes what
// it must and refuses the rest.
#include "hall/wire/wire.h"

#include <gtest/gtest.h>

#include "hall/verify/playback_report.h"
#include "hall/wire/boards.h"

namespace brevanox::hall {
namespace {

// Encoding and decoding are checked as a pair, then texts that a lenient decoder would accept are
// refused, so that one value cannot arrive spelled in two ways.
TEST(Wire, Base64UrlWithoutPaddingIsTheOnlyFormOfAKeyOrSignature) {
    // Lengths 0 to 4 cover each remainder modulo three, where the last group of characters changes
    // its length. The binary sample states its size because its zero byte would otherwise end the
    // string.
    for (const std::string& bytes : std::vector<std::string>{"", "f", "fo", "foo", "foob",
                                                             std::string("\xff\xfe\x00\x01", 4)}) {
        const std::string text = EncodeBase64Url(bytes);
        EXPECT_EQ(text.find('='), std::string::npos);
        EXPECT_EQ(DecodeBase64Url(text), bytes) << text;
    }
    // The bits 11111011 11111111 split into 62, 63 and, padded with two zeros, 60: the characters
    // -, _ and 8. This covers both characters in which the URL alphabet differs from plain base64.
    EXPECT_EQ(EncodeBase64Url("\xfb\xff"), "-_8");
    // A single leftover character holds only six bits, too few for a byte, so lengths 1 and 5
    // fail. "Zh" leaves 0001 in the four bits beyond its one byte; the only form of "f" is "Zg",
    // where they are zero.
    for (const char* bad : {"Zm9v=", "Zm+v", "Zm/v", "Z", "Zm9vY", "Zh", "Zm9 v", "Zm\x80v"})
        EXPECT_FALSE(DecodeBase64Url(bad)) << bad;  // padding, plain base64, lengths, stray bits
}

TEST(Wire, ANameIsOneToTwentyOneCharactersTheGameCanShow) {
    struct Case {
        // Percent-encoded UTF-8, as the request carries it.
        const char* header;
        // The decoded name in code page 437, one byte per character, or nullopt where the header
        // must be refused.
        std::optional<std::string> name;
    };
    // The limit of 21 counts decoded characters after trimming: 21 digits between two %20 pass, 22
    // digits do not. A no-break space inside a name becomes a plain space, not code page 437's own
    // byte 255.
    const Case cases[] = {
        {"ANNA", "ANNA"},
        {"Anna%20B.", "Anna B."},
        {"%C3%89lo%C3%AFse", "\x90lo\x8bse"},  // É and ï in code page 437
        {"%E2%99%A5", std::nullopt},           // a heart: the game's font has it, its keyboard not
        {"123456789012345678901", "123456789012345678901"},
        {"1234567890123456789012", std::nullopt},
        {"", std::nullopt},
        {"%20", std::nullopt},
        {"A%0AB", std::nullopt},
        {"A%7FB", std::nullopt},
        {"A%", std::nullopt},
        {"A%G0", std::nullopt},
        {"%C3", std::nullopt},        // a broken sequence
        {"A\xc3\x89", std::nullopt},  // raw UTF-8 in the header
        {"%F0%9F%98%80", std::nullopt},
        // A control character refuses the name before anything is cut or trimmed.
        {"AN%00NA", std::nullopt},
        {"ANNA%00", std::nullopt},
        {"%09ANNA", std::nullopt},
        {"ANNA%C2%85", std::nullopt},  // U+0085, a control character too
        // Every Unicode space is a space; those at the ends are trimmed.
        {"%20ANNA", "ANNA"},
        {"ANNA%20%20", "ANNA"},
        {"ANNA%C2%A0", "ANNA"},
        {"%E2%80%83ANNA%E3%80%80", "ANNA"},  // an em space, an ideographic space
        {"AN%C2%A0NA", "AN NA"},
        {"%C2%A0%C2%A0", std::nullopt},
        {"%20123456789012345678901%20", "123456789012345678901"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(DecodeName(c.header, error), c.name) << c.header << ": " << error;
        // A refusal must also give its reason.
        if (!c.name) {
            EXPECT_FALSE(error.empty()) << c.header;
        }
    }
    EXPECT_EQ(NameAsUtf8("\x90lo\x8bse"), "\u00c9lo\u00efse");
}

// The port is optional, but a colon needs digits after it, and 123456 is beyond the highest port,
// 65535. Even a lone trailing slash counts as a path.
TEST(Wire, AHallsPublicAddressIsAWholeHttpOriginAndNothingElse) {
    for (const char* good : {"https://hall.example", "http://127.0.0.1:8080",
                             "https://[2001:db8::1]:443", "https://brevanox-hall.example.org"})
        EXPECT_TRUE(IsPublicUrl(good)) << good;
    // Written into the pages' attributes as it is: no path, no quote, no other scheme.
    for (const char* bad : {"", "hall.example", "ftp://hall.example", "javascript:alert(1)",
                            "https://", "https://hall.example/", "https://hall.example/runs",
                            "https://hall.example:", "https://hall.example:123456",
                            "https://hall\"onload=\"x", "https://[::1", "https://a b"})
        EXPECT_FALSE(IsPublicUrl(bad)) << bad;
}

TEST(Wire, RunNumbersBoardsAndPagesTakeOnlyTheirOwnForms) {
    EXPECT_EQ(ParseRunId("1"), 1);
    // 2^53 is the largest number taken: up to there a double holds every whole number exactly, and
    // 2^53 + 1 is the first it cannot. The twenty nines below would overflow 64 bits as well.
    EXPECT_EQ(ParseRunId("9007199254740992"), 9007199254740992);
    for (const char* bad :
         {"", "0", "01", "-1", "+1", "1e3", "9007199254740993", "99999999999999999999", "1 "})
        EXPECT_FALSE(ParseRunId(bad)) << bad;
    EXPECT_TRUE(IsBoardId("main"));
    // A rules board has exactly 14 digits after the dash; the bad ones below have 13, a letter in
    // the last place, and 15.
    EXPECT_TRUE(IsBoardId("rules-11111111011212"));
    for (const char* bad : {"Main", "rules-1111111101121", "rules-1111111101121x",
                            "rules-111111110112121", "../main"})
        EXPECT_FALSE(IsBoardId(bad)) << bad;
    std::string error;
    const std::string five = "5", zero = "0", big = "101", word = "ten";
    // Both parameters are passed by pointer, null when the request leaves them out. A count of 101
    // is refused rather than cut down to the limit.
    auto page = ParsePageRequest(&five, &big, error);
    EXPECT_FALSE(page);
    page = ParsePageRequest(&five, nullptr, error);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->from, 5);
    EXPECT_EQ(page->count, kDefaultPageCount);
    EXPECT_FALSE(ParsePageRequest(nullptr, &zero, error));
    EXPECT_FALSE(ParsePageRequest(&word, nullptr, error));
    EXPECT_EQ(error, "from must be a whole number");
}

TEST(Boards, TheDefaultRulesAreTheMainBoardAndOthersAreNamedByHowTheyDiffer) {
    EXPECT_EQ(BoardOfRules(kDefaultRules), "main");
    Rules statistics = kDefaultRules;
    statistics[10] = 1;  // the statistics panel shown: the same game
    EXPECT_EQ(BoardOfRules(statistics), "main");
    Rules other = kDefaultRules;
    other[12] = 0;                       // small well
    other[13] = 2;                       // fast
    other[5] = other[6] = other[7] = 0;  // no specials
    EXPECT_EQ(BoardTitle(other), "Small well, Fast, no specials");
    // Sixteen rules give 14 digits, so two have none; the statistics panel must be one, since it
    // leaves the board unchanged. Rules 5 to 7 are the 000 after the first five digits, rules 12
    // and 13 the 02 before the final 12.
    EXPECT_EQ(BoardOfRules(other), "rules-11111000010212");
    Rules squares{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2};
    // Rule 13 reads Slow at 0 and Fast at 2. Rule 12 keeps its default here, so the title says
    // nothing of the well.
    EXPECT_EQ(BoardTitle(squares), "Slow, Mono blocks, no specials, no initial blocks");
}

TEST(PlaybackReport, AReportIsReadWholeOrRefused) {
    const std::string good =
        "brevanox-report 1\n"
        "game score=160 level=3 blocks=11 ending=esc rules=1,1,1,1,1,1,1,1,0,1,0,1,1,1,1,2 "
        "seconds=14.440 seeds=45576678 name=416e6e61\n"
        "recorded 30.209\nstatus 0\n";
    std::string error;
    const auto report = ReadPlaybackReport(good, error);
    // Stops the test here on failure, because the lines below dereference the report and then its
    // first game.
    ASSERT_TRUE(report) << error;
    ASSERT_EQ(report->games.size(), 1u);
    const GameResult& game = report->games[0];
    EXPECT_EQ(game.score, 160);
    EXPECT_EQ(game.ending, "esc");
    // The game line names no board; it follows from the rules listed there.
    EXPECT_EQ(game.board, "main");
    // The name travels as two hex digits per byte: 41 6e 6e 61 is "Anna". Seeds are hex too,
    // without a 0x prefix.
    EXPECT_EQ(game.enteredName, "Anna");
    EXPECT_EQ(game.seeds, std::vector<std::uint32_t>{0x45576678});
    EXPECT_DOUBLE_EQ(report->recordedSeconds, 30.209);
    // Besides broken syntax, these cover well-formed values that must not pass: another version, a
    // score of 99999, an unknown ending, two rules instead of sixteen, and nan, which many number
    // parsers accept.
    for (const std::string& bad : {
             std::string("brevanox-report 2\nstatus 0\n"),
             std::string("brevanox-report 1\n"),  // no status
             std::string("brevanox-report 1\nstatus 0\nwhatever 1\n"),
             std::string(
                 "brevanox-report 1\ngame score=99999 level=1 blocks=1 ending=esc "
                 "rules=1,1,1,1,1,1,1,1,0,1,0,1,1,1,1,2 seconds=1 seeds= name=\nstatus 0\n"),
             std::string(
                 "brevanox-report 1\ngame score=1 level=1 blocks=1 ending=won "
                 "rules=1,1,1,1,1,1,1,1,0,1,0,1,1,1,1,2 seconds=1 seeds= name=\nstatus 0\n"),
             std::string("brevanox-report 1\ngame score=1 level=1 blocks=1 ending=esc "
                         "rules=1,1 seconds=1 seeds= name=\nstatus 0\n"),
             std::string("brevanox-report 1\ngame score=1 level=1\nstatus 0\n"),
             std::string("brevanox-report 1\nrecorded nan\nstatus 0\n"),
         })
        EXPECT_FALSE(ReadPlaybackReport(bad, error)) << bad;
}

}  // namespace
}  // namespace brevanox::hall
