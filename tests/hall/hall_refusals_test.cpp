// What brevanox-hall refuses, each with its status and reason, while it goes on answering:
// requests out of shape, bodies too large or of the wrong type, keys, names and signatures
// that do not hold, files that are no replays, hostile replays, slow senders, too many runs.
#include <gtest/gtest.h>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

// Parses with exceptions off, so a body that is not JSON gives a value that is no object and the
// result is "". A search for a reason in it then fails with the test's own message instead of
// throwing. The result is dereferenced unchecked, so callers assert first that an answer came.
std::string ErrorOf(const httplib::Result& result) {
    const json body = json::parse(result->body, nullptr, false);
    return body.is_object() ? body.value("error", "") : "";
}

// An ASSERT in a helper returns from the helper alone: if no answer comes, the failure is
// recorded, the status is not read, and the calling test goes on with its next step.
void ExpectStillServing(const HallProcess& hall) {
    auto boards = hall.client().Get("/api/v1/boards");
    ASSERT_TRUE(boards) << "the server stopped answering";
    EXPECT_EQ(boards->status, 200);
}

TEST(HallRefusals, RunsWhoseHeadersDoNotHoldAreRefusedWithTheirReason) {
    HallProcess hall;
    Player anna, bert;
    const std::string replay = CorpusReplay("fast-level5");
    const httplib::Headers good = anna.headers(replay);
    // Gives the good headers with one changed, so that a refusal can only come from that one. An
    // empty value means the header is left out. The erase is needed because Headers is a multimap:
    // emplace alone would send the new value beside the good one.
    const auto with = [&](const std::string& name, const std::string& value) {
        httplib::Headers headers = good;
        headers.erase(name);
        if (!value.empty()) headers.emplace(name, value);
        return headers;
    };
    unsigned char digestless[crypto_sign_BYTES];  // the body signed itself, not its digest
    // Signed with the sender's real key, so the refusal is for what was signed and not for who
    // signed it. No length is asked for, as a detached signature is crypto_sign_BYTES long.
    crypto_sign_detached(digestless, nullptr, reinterpret_cast<const unsigned char*>(replay.data()),
                         replay.size(), anna.secretKey);
    const std::string wrongScheme =
        Base64Url(std::string(reinterpret_cast<char*>(digestless), sizeof digestless));
    // The reason is a fragment looked for in the error text, not the whole text, so the wording
    // around it may change.
    struct Case {
        const char* what;
        httplib::Headers headers;
        int status;
        const char* reason;
    };
    // The statuses tell the kinds of fault apart: 400 for a header out of shape, 401 for no
    // signature, 403 for a well-formed signature that does not verify. Names travel
    // percent-encoded as UTF-8: %C2%A0 is a no-break space, %F0%9F%98%80 an emoji. The
    // 22-character name is one past the limit of 21. The key of 32 bytes 0xff has the right
    // length, so only the check of the curve point can refuse it.
    const Case cases[] = {
        {"no key", with("Brevanox-Player", ""), 400, "Brevanox-Player"},
        {"a key in plain base64", with("Brevanox-Player", anna.key() + "="), 400,
         "Ed25519 public key"},
        {"a key too short", with("Brevanox-Player", anna.key().substr(0, 40)), 400,
         "Ed25519 public key"},
        {"a key that is no curve point",
         with("Brevanox-Player", Base64Url(std::string(32, '\xff'))), 400, "Ed25519 public key"},
        {"no name", with("Brevanox-Name", ""), 400, "Brevanox-Name"},
        {"a name of 22 characters", with("Brevanox-Name", std::string(22, 'A')), 400,
         "longer than 21"},
        {"a control character", with("Brevanox-Name", "AN%01NA"), 400, "cannot show"},
        {"a character outside the game's", with("Brevanox-Name", "%F0%9F%98%80"), 400,
         "cannot show"},
        {"only spaces", with("Brevanox-Name", "%20%20"), 400, "empty"},
        {"a NUL inside", with("Brevanox-Name", "AN%00NA"), 400, "control character"},
        {"only no-break spaces", with("Brevanox-Name", "%C2%A0%C2%A0"), 400, "empty"},
        {"no signature", with("Brevanox-Signature", ""), 401, "missing"},
        {"a signature out of shape", with("Brevanox-Signature", "AAAA"), 400, "Ed25519 signature"},
        {"another player's signature", with("Brevanox-Signature", bert.sign(replay)), 403,
         "does not hold"},
        {"the body signed, not its digest", with("Brevanox-Signature", wrongScheme), 403,
         "does not hold"},
    };
    for (const Case& c : cases) {
        auto result = hall.send(replay, c.headers);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what << ": " << result->body;
        EXPECT_NE(ErrorOf(result).find(c.reason), std::string::npos)
            << c.what << ": " << result->body;
    }
    // A name in the game's own characters beyond ASCII is taken (and shown as it was sent).
    auto accented = hall.send(replay, with("Brevanox-Name", "%C3%89lo%C3%AFse"));
    ASSERT_TRUE(accented);
    // The same bytes were refused again and again above and still count as new here: 202, where a
    // file the hall already has is answered with 200, as the rate limit test expects.
    EXPECT_EQ(accented->status, 202) << accented->body;
    const json run = hall.verdict(json::parse(accented->body)["id"]);
    // JSON strings hold UTF-8, so %C3%89 and %C3%AF from the header must come back as the two
    // accented letters themselves, not as escapes.
    EXPECT_EQ(run["name"], "\u00c9lo\u00efse");
    // Spaces at a name's ends, any Unicode space, are trimmed: these are all one name.
    for (const char* name : {"%20ANNA", "ANNA%20", "ANNA%C2%A0"}) {
        // Each name gets a copy of its own, since the same file sent again would not be answered
        // with 202. The copy's bytes differ from the replay's, so the headers are signed anew for
        // it.
        const std::string copy = WithVersion(replay, name);
        auto sent = hall.send(copy, anna.headers(copy, name));
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->status, 202) << name << ": " << sent->body;
        EXPECT_EQ(hall.getJson("/api/v1/runs/" + json::parse(sent->body)["id"].dump())["name"],
                  "ANNA")
            << name;
    }
}

TEST(HallRefusals, BodiesOfTheWrongTypeOrSizeOrNoReplayAtAllAreRefused) {
    // The limit is set low so that a small body can pass it: the 70000 bytes added below are more
    // than 65536 by themselves.
    HallProcess hall({"--max-body", "65536"});
    Player anna;
    const std::string replay = CorpusReplay("fast-level5");
    // Key, name, signature and replay are all good here, which leaves the content type as the one
    // cause for a refusal.
    auto text = hall.client().Post("/api/v1/runs", anna.headers(replay), replay, "text/plain");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->status, 415);

    // The signature is made over the padded body, so it holds. The padding also follows the
    // replay's end, which would be a 422, so a 413 shows that the size is judged first.
    const std::string big = replay + std::string(70000, '\0');
    auto large = hall.send(big, anna.headers(big));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    // The message must name the limit this hall was started with, so a fixed text with another
    // number fails.
    EXPECT_NE(ErrorOf(large).find("65536"), std::string::npos) << large->body;

    // A PNG signature and filler, 108 bytes: within the limit, sent as the right type and properly
    // signed, so it gets as far as the look at the replay itself.
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(100, 'x');
    auto notReplay = hall.send(png, anna.headers(png));
    ASSERT_TRUE(notReplay);
    EXPECT_EQ(notReplay->status, 422);
    ExpectStillServing(hall);
}

TEST(HallRefusals, RequestsOutOfShapeGetAClearStatusAndTheServerGoesOn) {
    HallProcess hall;
    // The status is a prefix of the digits expected: "414" is exact, "40" takes 400 to 409, "4"
    // any 4xx. An empty one allows silence, or a 4xx if anything is answered.
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"no HTTP at all", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", ""},
        {"a path past every limit",
         "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "414"},
        {"a header past every limit",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(20000, 'b') + "\r\n\r\n", "4"},
        {"a run with no length",
         "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n\r\n",
         "411"},
        {"a length past the limit",
         "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
         "Content-Length: 99999999999\r\n\r\n",
         "413"},
        {"a method that changes things", "DELETE /api/v1/runs/1 HTTP/1.1\r\nHost: x\r\n\r\n",
         "405"},
        {"a run that is no number", "GET /api/v1/runs/1e3 HTTP/1.1\r\nHost: x\r\n\r\n", "404"},
        {"a board that is no board", "GET /api/v1/boards/..%2f..%2fetc HTTP/1.1\r\nHost: x\r\n\r\n",
         "404"},
        {"a page count out of range",
         "GET /api/v1/boards/main?count=100000 HTTP/1.1\r\nHost: x\r\n\r\n", "400"},
        {"a page start that is no number",
         "GET /api/v1/boards/main?from=-1 HTTP/1.1\r\nHost: x\r\n\r\n", "400"},
        {"a file outside the page", "GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", "40"},
    };
    for (const Case& c : cases) {
        // Each on a connection of its own, closed after the answer.
        std::string request = c.request;
        // The end of the request line: the added header goes right after it, two characters on,
        // ahead of the headers already there. Without "Connection: close" the server could keep
        // the connection open after its answer.
        const std::size_t headers = request.find("\r\n");
        if (request.rfind("GET", 0) == 0 || request.rfind("POST", 0) == 0 ||
            request.rfind("DEL", 0) == 0)
            request.insert(headers + 2, "Connection: close\r\n");
        const std::string answer = hall.raw(request, 3);
        // Bytes with no request line in them are not answered at all: they are closed on.
        const std::string expected = std::string("HTTP/1.1 ") + (*c.status ? c.status : "4");
        // With "4" the answer must begin with "HTTP/1.1 4", ten characters, so 400 and 431 both
        // pass. An answer shorter than what is expected fails the comparison, and an empty one
        // passes only where no status is given.
        if (*c.status || !answer.empty()) {
            EXPECT_EQ(answer.substr(0, expected.size()), expected)
                << c.what << ": " << answer.substr(0, 200);
        }
        // A passwd file has a "root:" entry, so this would show its contents in an answer whatever
        // the status says. It is looked for in each case, not only in those that ask for a path.
        EXPECT_EQ(answer.find("root:"), std::string::npos) << c.what;
        ExpectStillServing(hall);
    }
}

TEST(HallRefusals, ASenderThatStallsIsCutOffAtTheReadTimeoutWhileOthersAreServed) {
    HallProcess hall({"--read-timeout", "1"});
    const int stalled = hall.connect();
    // Broken off in the middle of a header, with no blank line after it, so the server cannot take
    // the request as whole and has to wait for more.
    const std::string start = "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: app";
    ::send(stalled, start.data(), start.size(), MSG_NOSIGNAL);
    const auto began = std::chrono::steady_clock::now();
    // Asked while the stalled connection is still open: one slow sender must not hold up the
    // others.
    ExpectStillServing(hall);
    const std::string answer = HallProcess::readUntilClosed(stalled, 10);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ::close(stalled);
    // Well above the timeout of 1 s, to leave room for a slow machine, and well below the 10 given
    // to the read, so a connection that is never closed fails here.
    EXPECT_LT(waited, 5) << "the stalled connection was held for " << waited << " s";
    EXPECT_EQ(answer.find("202"), std::string::npos);
}

TEST(HallRefusals, RunsPastTheRateLimitsWaitWithRetryAfter) {
    {
        // The limit per key is set far out of reach, so only the one per address can refuse. The
        // block ends this hall before the next one starts with the two limits the other way round.
        HallProcess hall({"--runs-per-minute", "2", "--runs-per-minute-per-key", "100"});
        Player anna;
        const std::string replay = CorpusReplay("fast-level5");
        int refused = 0;
        for (int i = 0; i < 3; ++i) {
            // The same file each time: a repeat uses up the limit as a new run does, so two of the
            // three pass and one is refused.
            auto result = hall.send(replay, anna.headers(replay));
            ASSERT_TRUE(result);
            if (result->status == 429) {
                ++refused;
                EXPECT_FALSE(result->get_header_value("Retry-After").empty());
            }
        }
        EXPECT_EQ(refused, 1) << "two runs a minute from one address";
    }
    HallProcess hall({"--runs-per-minute", "100", "--runs-per-minute-per-key", "1"});
    Player anna, bert;
    const std::string replay = CorpusReplay("fast-level5");
    EXPECT_EQ(hall.send(replay, anna.headers(replay))->status, 202);
    EXPECT_EQ(hall.send(replay, anna.headers(replay))->status, 429);
    // 200 and not 202, as the hall already has this file from the first player. What matters is
    // that it is no 429: the first player's key has used up its one run, the second's has not.
    EXPECT_EQ(hall.send(replay, bert.headers(replay))->status, 200) << "another key has its own";
}

// Replays that are out of shape in the ways a hostile file is: what their frame alone shows
// (magic, format, version, the sizes of their parts) refused at the door with the game's own
// reason, before anything is kept; the rest refused with its reason in its child; the server goes
// on verifying the next.
TEST(HallRefusals, HostileReplaysAreRefusedAtTheDoorOrInTheirChildAndTheServerGoesOn) {
    HallProcess hall;
    Player anna;
    const std::string replay = CorpusReplay("slow-specials");
    std::string flipped = replay;
    // One bit changes and no length does, so the frame still adds up and the door has nothing to
    // object to. Only playing the file brings the damage out.
    flipped[flipped.size() - 20] ^= 0x40;  // inside the last zlib chunk
    // The byte after these 16 is the format, so a case that sets another format goes on with the
    // replay from byte 17.
    const std::string magic = replay.substr(0, 16);
    struct Case {
        const char* what;
        std::string body;
        const char* doorReason;  // nullptr: taken in, refused when played
    };
    // Strings with a zero byte in them are built with their length given, as a plain literal would
    // end at the zero. In the version case 0x41 is 65, the length of the text that follows it.
    const Case cases[] = {
        {"only the magic", magic, "it ends inside its header"},
        {"a later format", magic + "\x07" + replay.substr(17),
         "is of replay format 7; this hall reads formats 1 to 2"},
        {"format 0", magic + std::string("\x00", 1) + replay.substr(17), "is of replay format 0"},
        {"a version text of 65 bytes", magic + "\x01\x41" + std::string(65, 'v'),
         "program version is too long"},
        {"a key section past the end", magic + std::string("\x01\x00\xff\xff\xff\xff\x0f", 7),
         "it ends inside its keys"},
        {"an event chunk past the end", magic + std::string("\x01\x00\x00\x90\x4e", 5) + "xx",
         "it ends inside its events"},
        {"cut in half", replay.substr(0, replay.size() / 2), "it ends inside its events"},
        {"bytes after its end", replay + "more", "bytes follow its end"},
        {"one bit flipped in its events", flipped, nullptr},
    };
    std::vector<std::pair<const char*, long long>> taken;
    for (const Case& c : cases) {
        auto sent = hall.send(c.body, anna.headers(c.body));
        ASSERT_TRUE(sent) << c.what;
        // Taken in, so its refusal comes later: the id is kept, and the verdict is asked for once
        // all the files are sent.
        if (!c.doorReason) {
            ASSERT_EQ(sent->status, 202) << c.what << ": " << sent->body;
            taken.emplace_back(c.what, json::parse(sent->body)["id"]);
            continue;
        }
        EXPECT_EQ(sent->status, 422) << c.what << ": " << sent->body;
        EXPECT_NE(ErrorOf(sent).find(c.doorReason), std::string::npos)
            << c.what << ": " << sent->body;
    }
    for (const auto& [what, id] : taken) {
        const json run = hall.verdict(id);
        EXPECT_EQ(run["status"], "refused") << what;
        EXPECT_NE(run.value("reason", "").find("not a replay this game reads"), std::string::npos)
            << what << ": " << run.dump();
    }
    // Nothing of the refused ones was kept: the next run is the second.
    const std::string good = CorpusReplay("fast-level5");
    auto sent = hall.send(good, anna.headers(good));
    ASSERT_EQ(sent->status, 202) << sent->body;
    // Ids count up from 1 and one file was taken in, so this run is 2. Had the eight refused at
    // the door been given ids too, it would be 10.
    EXPECT_EQ(json::parse(sent->body)["id"], static_cast<long long>(taken.size()) + 1);
    EXPECT_EQ(hall.verdict(json::parse(sent->body)["id"])["status"], "entered");
}

}  // namespace
}  // namespace brevanox::hall::testing
