/*
 * Answers the requests for live games: a player posts a game piece by piece, and others list the
 * games, read one's state or file, or watch its events. A post is screened on its headers first
 * and answered once its body is there; the first piece opens a stream, and later ones are appended
 * at the offset they name. What lasts between requests is kept in the games and their streams, not
 * here. Pieces taken are passed on to the playbacks where the hall has them, and the piece that
 * ends a stream enters its run.
 */
#include "hall/http/live_routes.h"

#include <sodium.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "hall/http/board_views.h"
#include "hall/verify/verifier.h"
#include "hall/wire/sender.h"
#include "hall/wire/wire.h"

namespace brevanox::hall {

namespace {

using nlohmann::json;
constexpr std::string_view kLive = "/api/v1/live";

void Answer(Response& response, int status, const json& body) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    // With the replace handler, bytes that are not UTF-8 become replacement characters; by default
    // dump() would throw on them.
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                         "application/json");
}

void Refuse(Response& response, int status, const std::string& reason) {
    Answer(response, status, json{{"error", reason}});
}

// The stream's id in "/api/v1/live/ID..." and what follows it ("", ".rep", "/events").
bool SplitPath(std::string_view path, std::string& id, std::string& rest) {
    // The 17 are the slash and the 16 characters of the id. A path of exactly that length is long
    // enough: the second substr then starts at the end and gives an empty rest.
    if (path.size() < kLive.size() + 17 || path.substr(0, kLive.size() + 1) != "/api/v1/live/")
        return false;
    id = std::string(path.substr(kLive.size() + 1, 16));
    rest = std::string(path.substr(kLive.size() + 17));
    return IsLiveId(id);
}

// The key and signature of a piece; false with the refusal written.
bool Signed(const Request& request, Response& response, std::string& key) {
    if (!request.has_header("Brevanox-Player")) {
        Refuse(response, 400, "Brevanox-Player (the player's public key) is missing");
        return false;
    }
    const auto decoded = DecodeBase64Url(request.get_header_value("Brevanox-Player"));
    // The size is tested before libsodium sees the bytes, since it reads a whole key from the
    // pointer whatever the string holds.
    if (!decoded || decoded->size() != kKeyBytes ||
        crypto_core_ed25519_is_valid_point(
            reinterpret_cast<const unsigned char*>(decoded->data())) != 1) {
        Refuse(response, 400, "Brevanox-Player is not an Ed25519 public key in base64url");
        return false;
    }
    if (!request.has_header("Brevanox-Signature")) {
        Refuse(response, 401, "Brevanox-Signature is missing");
        return false;
    }
    const auto signature = DecodeBase64Url(request.get_header_value("Brevanox-Signature"));
    if (!signature || signature->size() != kSignatureBytes) {
        Refuse(response, 400, "Brevanox-Signature is not an Ed25519 signature in base64url");
        return false;
    }
    // The signature is checked against the whole body, so this can run only after the body has
    // been read. The key is handed out only below this point; on any refusal the caller's string
    // stays as it was.
    if (!SignatureHolds(*decoded, *signature, request.body)) {
        Refuse(response, 403,
               "the signature does not hold: it must be the key's Ed25519 signature of the "
               "piece's SHA-256 digest");
        return false;
    }
    key = *decoded;
    return true;
}

// Cuts to whole seconds: 1999 ms gives "1970-01-01T00:00:01Z". gmtime_r fills a local tm, so
// workers can call this at the same time.
std::string IsoTime(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Keeps a missing value apart from zero: a score of 0 is sent as 0, an unknown one as null.
json Maybe(const std::optional<long long>& value) {
    return value ? json(*value) : json(nullptr);
}

// play() is called once and its result kept, so the score, level, blocks and unchecked fields all
// come from the same reading.
json GameJson(const LiveStream& stream) {
    const LiveGameInfo& info = stream.info();
    const LivePlay play = stream.play();
    return json{{"id", info.id},
                {"name", NameAsUtf8(info.name)},
                {"fingerprint", info.fingerprint},
                {"board", info.board.empty() ? json(nullptr) : json(info.board)},
                {"started", IsoTime(info.startedMillis)},
                {"ranked", info.ranked},
                {"score", Maybe(play.score)},
                {"level", Maybe(play.level)},
                {"blocks", Maybe(play.blocks)},
                {"unchecked", play.unchecked.empty() ? json(nullptr) : json(play.unchecked)},
                {"url", "/live/" + info.id}};
}

// Signature, name and frames are all checked before a stream is opened, so a request refused for
// any of them leaves no game behind.
void Open(const LiveRoutes& live, const Request& request, Response& response) {
    std::string key;
    if (!Signed(request, response, key)) return;
    std::string nameError;
    const auto name = NameFromUtf8(request.get_header_value("Brevanox-Name"), nameError);
    if (!name) return Refuse(response, 400, "Brevanox-Name: " + nameError);
    LiveRun first;
    std::string error;
    // This reading only decides whether the piece is sound; its result is dropped, and the stream
    // is given the raw bytes by append() below.
    if (!ReadFrames(request.body, true, first, error))
        return Refuse(response, 422, "the stream's first piece: " + error);
    LiveGameInfo info;
    info.name = *name;
    info.fingerprint = KeyFingerprint(key);
    const std::string board = request.get_header_value("Brevanox-Board");
    info.board = IsBoardId(board) ? board : "";  // none named: not known before its end
    const std::string ticket = request.get_header_value("Brevanox-Ticket");
    info.ranked = !ticket.empty();
    info.startedMillis = NowMillis();
    std::string reason;
    auto stream =
        live.games.open(std::move(info), key, SenderOf(request.remote_addr), ticket, reason);
    if (!stream) {
        response.set_header("Retry-After", "30");
        return Refuse(response, 429, reason);
    }
    const auto taken = stream->append(0, request.body, live.maxBody);
    // Without playbacks nobody would look at the run while it is played, so the stream is told why
    // it stays unchecked.
    if (taken.taken == LiveStream::Taken::Added) {
        if (live.playbacks)
            live.playbacks->grew(stream);
        else
            stream->setUnchecked(
                "this hall does not play games back as they come: its run is "
                "checked at its end only");
    }
    // The id is taken from the stream because info was moved into open() and was never given an id
    // here.
    const std::string& id = stream->info().id;
    Answer(response, 201,
           json{{"id", id},
                {"offset", taken.offset},
                {"url", "/live/" + id},
                {"events", "/api/v1/live/" + id + "/events"}});
}

// The status tells the sender what to do next: 409 and 429 carry the offset the stream reports, so
// it can go on from there, while 413, 422 and 410 mean the stream takes no more. The stream is
// looked up before the signature is checked, so an unknown id is 404 whoever asks.
void Append(const LiveRoutes& live, const std::string& id, const Request& request,
            Response& response) {
    auto stream = live.games.find(id);
    if (!stream) return Refuse(response, 404, "no such live game");
    std::string key;
    if (!Signed(request, response, key)) return;
    // A signature that holds proves only that the sender has the key it named; this ties that key
    // to the one that opened the stream.
    if (key != stream->key()) return Refuse(response, 403, "the stream is another player's");
    const auto offset = request.params.find("offset");
    char* end = nullptr;
    const unsigned long long at =
        offset == request.params.end() ? 0 : std::strtoull(offset->second.c_str(), &end, 10);
    // The order matters: end is still null when there is no offset, so that is tested before *end
    // is read. An empty value needs its own test, as strtoull would read it as 0 and stop at the
    // terminator. "12x" stops at the x and is refused, and 12 characters at most cannot overflow.
    if (offset == request.params.end() || offset->second.empty() || *end != '\0' ||
        offset->second.size() > 12)
        return Refuse(response, 400, "a piece is sent with offset=N, where the stream stands");
    const auto taken = stream->append(at, request.body, live.maxBody);
    // A piece taken, or one that cut the stream: its playback hears of it at once.
    if (live.playbacks &&
        (taken.taken == LiveStream::Taken::Added || taken.taken == LiveStream::Taken::TooLarge ||
         taken.taken == LiveStream::Taken::Damaged))
        live.playbacks->grew(stream);
    switch (taken.taken) {
        // A repeated piece goes on to the 200 answer like a new one, so a sender that missed the
        // answer can send it again.
        case LiveStream::Taken::Added:
        case LiveStream::Taken::Again:
            break;
        case LiveStream::Taken::Gap:
        case LiveStream::Taken::Conflict:
            return Answer(response, 409, json{{"error", taken.reason}, {"offset", taken.offset}});
        case LiveStream::Taken::TooLarge:
            return Refuse(response, 413, "the stream was cut: " + taken.reason);
        case LiveStream::Taken::Damaged:
            return Refuse(response, 422, "the stream was cut: " + taken.reason);
        case LiveStream::Taken::Over:
            return Refuse(response, 410, "the stream is over: " + taken.reason);
        case LiveStream::Taken::TooFast:
            response.set_header("Retry-After", "1");
            return Answer(response, 429, json{{"error", taken.reason}, {"offset", taken.offset}});
    }
    json body{{"offset", taken.offset}};
    // A ranked game's end enters once the hall's playback has looked at the piece before it
    // (a few milliseconds; at most two seconds): what that piece showed of its time is then
    // on its ticket before any verifier rules on the run.
    if (taken.ended && live.playbacks && !stream->ticket().empty())
        if (const auto before = stream->beforeEnd())
            stream->waitChecked(before->offset, std::chrono::seconds(2));
    // A repeated piece is answered with the run once the stream has one, so a sender that missed
    // the answer to its last piece still learns the run's number.
    if (taken.ended || (taken.taken == LiveStream::Taken::Again && stream->run())) {
        std::optional<std::int64_t> run = stream->run();
        std::string reason;
        // Entered only while the stream has no run; otherwise the number already set is given
        // again.
        if (!run) run = live.enter(*stream, reason);
        if (!run) {
            response.set_header("Retry-After", "5");
            return Answer(response, 503, json{{"error", reason}, {"offset", taken.offset}});
        }
        // From here on the run shows in the game's state and in the answers to repeated pieces.
        stream->setRun(*run);
        body["run"] = *run;
        body["url"] = "/api/v1/runs/" + std::to_string(*run);
    }
    Answer(response, 200, body);
}

}  // namespace

// True means the response is written and the body is not wanted; false leaves the request to
// AnswerLivePost.
bool ScreenLivePost(const LiveRoutes& live, const Request& request, Response& response) {
    const std::string& path = request.path;
    std::string id, rest;
    if (path != kLive && !(SplitPath(path, id, rest) && rest.empty())) {
        Refuse(response, 404, "no such request");
        return true;
    }
    // Set before the checks so that each refusal below carries it: the body is still unread then,
    // and on a kept connection its bytes would stand where the next request should begin.
    response.set_header("Connection", "close");
    if (request.get_header_value("Content-Type") != "application/octet-stream") {
        Refuse(response, 415, "a piece is sent as application/octet-stream");
        return true;
    }
    if (!request.has_header("Content-Length")) {
        Refuse(response, 411, "a piece is sent with its Content-Length");
        return true;
    }
    const std::string length = request.get_header_value("Content-Length");
    // The length of the text is tested first, so the number has at most 12 digits and cannot
    // overflow. A piece of exactly maxBody bytes passes.
    if (length.size() > 12 || std::strtoull(length.c_str(), nullptr, 10) > live.maxBody) {
        Refuse(response, 413, "a piece is at most " + std::to_string(live.maxBody) + " bytes");
        return true;
    }
    // The piece is wanted and its body will be read, so the connection may stay open for the next
    // one.
    response.headers.erase("Connection");
    return false;
}

// Splits the path anew, since the screening keeps nothing for it. Only a bare id takes a piece; a
// post to ".rep" or "/events" is 404.
void AnswerLivePost(const LiveRoutes& live, const Request& request, Response& response) {
    if (request.path == kLive) return Open(live, request, response);
    std::string id, rest;
    if (SplitPath(request.path, id, rest) && rest.empty())
        return Append(live, id, request, response);
    Refuse(response, 404, "no such request");
}

// False only for a path outside the live games, with the response untouched so that the caller can
// answer it otherwise. Errors count as answered and give true.
bool AnswerLiveGet(const LiveRoutes& live, const Request& request, Response& response) {
    if (request.path == kLive) {
        json games = json::array();
        for (const auto& stream : live.games.playing()) games.push_back(GameJson(*stream));
        Answer(response, 200, json{{"games", games}});
        return true;
    }
    std::string id, rest;
    if (!request.path.starts_with("/api/v1/live/")) return false;
    if (!SplitPath(request.path, id, rest)) {
        Refuse(response, 404, "no such live game");
        return true;
    }
    auto stream = live.games.find(id);
    if (!stream) {
        Refuse(response, 404, "no such live game (a game leaves a minute after its end)");
        return true;
    }
    if (rest.empty()) {
        json body = GameJson(*stream);
        body["offset"] = stream->size();
        body["checked"] = stream->play().checked;
        body["over"] = stream->over();
        const std::string reason = stream->cutReason();
        body["cut"] = reason.empty() ? json(nullptr) : json(reason);
        const auto run = stream->run();
        body["run"] = run ? json(*run) : json(nullptr);
        Answer(response, 200, body);
    } else if (rest == ".rep") {
        response.status = 200;
        response.set_header("Cache-Control", "no-store");
        response.set_content(stream->file(), "application/octet-stream");
    } else if (rest == "/events") {
        std::string from = request.get_header_value("Last-Event-ID");
        // The header goes before the parameter because a browser's EventSource reconnects to the
        // same URL and adds the last id it saw. With from=0 in the URL and a Last-Event-ID of
        // 4096, watching resumes at 4096.
        if (from.empty() && request.has_param("from")) from = request.params.find("from")->second;
        char* end = nullptr;
        const unsigned long long at = from.empty() ? 0 : std::strtoull(from.c_str(), &end, 10);
        // An offset equal to the size is good: that watcher has everything so far and waits for
        // more. With 500 bytes in the stream, 500 passes and 501 is refused. With no offset given,
        // end is null and must not be read, hence the empty test first.
        if (!from.empty() && (*end != '\0' || from.size() > 12 || at > stream->size())) {
            Refuse(response, 400, "Last-Event-ID is an offset of the stream");
            return true;
        }
        // Taken after all the other checks, so no refusal above has a place to give back. From
        // here on each place taken is returned through streamGone.
        if (!live.games.takeWatcher(*stream)) {
            response.set_header("Retry-After", "30");
            Refuse(response, 503, "this game has as many watchers as it can take just now");
            return true;
        }
        LiveGames* games = &live.games;
        response.status = 200;
        // Lets pages of other origins read the events.
        response.set_header("Access-Control-Allow-Origin", "*");
        // Both callbacks are kept in the response and can run after this function returns, so they
        // capture copies, not references to locals. The games behind the plain pointer have to
        // outlive the response.
        response.streamTo = [stream, at](std::shared_ptr<LiveSink> sink) {
            stream->watch(at, std::move(sink));
        };
        response.streamGone = [games] { games->giveWatcher(); };
    } else {
        Refuse(response, 404, "no such live game");
    }
    return true;
}

// Gives an empty string when nobody plays, so the page shows no heading over an empty list. The
// name is the player's own text and is escaped before it goes into the page.
std::string PlayingNowHtml(const LiveGames& games) {
    const auto now = games.playing();
    if (now.empty()) return "";
    std::string html = "<section><h2>Playing now</h2><ul>";
    for (const auto& stream : now) {
        const LiveGameInfo& info = stream->info();
        const LivePlay play = stream->play();
        html += "<li><a href=\"/live/" + info.id + "\">" + EscapeHtml(NameAsUtf8(info.name)) +
                "</a> " + info.fingerprint + (info.ranked ? " (ranked)" : "");
        // Shown only when both numbers are known; a score of 1200 at level 3 reads "score 1200,
        // level 3".
        if (play.score && play.level)
            html += " <span class=\"live-score\">score " + std::to_string(*play.score) +
                    ", level " + std::to_string(*play.level) + "</span>";
        html += "</li>";
    }
    return html + "</ul></section>";
}

}  // namespace brevanox::hall
