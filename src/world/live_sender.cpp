/*
 * Keeps a stream's unacknowledged bytes in pending_ and posts them from offset_. begin, add and
 * end each put bytes there and call flush, which alone reads the hall's answers and moves the
 * stream on. An empty id_ means the stream is not open yet, so the next post opens it. Once dead_
 * is set nothing more is posted until begin starts another stream.
 */
#include "world/live_sender.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "world/http.h"

namespace brevanox {

namespace {

// A stream that meets this many failures in a row (about a minute of pieces) is given up.
constexpr int kMostFailures = 40;
constexpr long kPieceTimeout = 10;

// Parses without exceptions: text that is no JSON gives found = false. The 0 returned then is no
// offset, so look at `found` first, as 0 can also be a real one.
unsigned long long OffsetIn(const std::string& body, bool& found) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    found = json.is_object() && json.contains("offset") && json["offset"].is_number_unsigned();
    return found ? json["offset"].get<unsigned long long>() : 0;
}

}  // namespace

// The frame is 66 bytes: "E", one byte holding 64, and the 64 bytes of the signature. What is
// signed is the run's SHA-256 digest, not the run itself.
std::string LiveEndFrame(const PlayerKey& key, const std::string& run) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(run.data()), run.size());
    std::string frame = "E";
    frame.push_back(static_cast<char>(crypto_sign_BYTES));
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, digest,
                         sizeof digest, key.secretKey.data());
    return frame + signature;
}

void LiveSender::begin(std::string piece, std::string ticket, std::string board) {
    id_.clear();
    // Kept beyond the first post, because an opening that fails is tried again with the same
    // headers.
    ticket_ = std::move(ticket);
    board_ = std::move(board);
    pending_ = std::move(piece);
    offset_ = 0;
    failures_ = 0;
    dead_ = false;
    flush();
}

void LiveSender::add(const std::string& piece) {
    if (dead_) return;
    pending_ += piece;
    flush();
}

std::string LiveSender::end(const std::string& piece, const std::string& run) {
    if (dead_) return "";
    // An id from an earlier answer must not count; only the answer to this last post may name the
    // run.
    runId_.clear();
    pending_ += piece + LiveEndFrame(player_.key, run);
    flush();
    dead_ = true;  // the run itself goes as every run does, unless the stream entered it
    // Bytes still pending mean the end was not acknowledged, and no later piece will carry them.
    return pending_.empty() ? runId_ : "";
}

// The signature covers exactly the body of this post, so bytes sent again along with a new piece
// are signed anew.
HttpAnswer LiveSender::post(const std::string& url, const std::string& body, bool opening) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.timeoutSeconds = kPieceTimeout;
    request.headers = {{"Content-Type", "application/octet-stream"},
                       {"Brevanox-Player", PublicKeyText(player_.key)},
                       {"Brevanox-Signature", SignRun(player_.key, body)}};
    if (opening) {
        request.headers.emplace_back(
            "Brevanox-Name", PercentEncoded(player_.name.empty() ? "PLAYER" : player_.name));
        if (!ticket_.empty()) request.headers.emplace_back("Brevanox-Ticket", ticket_);
        if (!board_.empty()) request.headers.emplace_back("Brevanox-Board", board_);
    }
    return SendHttp(request);
}

void LiveSender::flush() {
    // A second round comes only after a 409 that moved the offset; the other answers leave the
    // loop or end the stream.
    for (int tries = 0; tries < 2 && !dead_ && !pending_.empty(); ++tries) {
        const bool opening = id_.empty();
        const std::string url =
            opening ? player_.base + "/api/v1/live"
                    : player_.base + "/api/v1/live/" + id_ + "?offset=" + std::to_string(offset_);
        const HttpAnswer answer = post(url, pending_, opening);
        bool found = false;
        const unsigned long long at = OffsetIn(answer.body, found);
        if ((answer.status == 200 || answer.status == 201) && found) {
            const auto json = nlohmann::json::parse(answer.body, nullptr, false);
            if (opening) {
                id_ = json.value("id", "");
                // Without an id no later piece could be addressed.
                if (id_.empty()) dead_ = true;
            }
            if (json.contains("run") && json["run"].is_number_integer())
                runId_ = std::to_string(json["run"].get<long long>());
            offset_ = at;
            pending_.clear();
            failures_ = 0;
            return;
        }
        // With offset_ 1000 and 300 bytes pending, an answer of 1200 drops the first 200 and posts
        // the other 100 at 1200. An answer of 1300 leaves nothing to send. An offset outside that
        // range cannot be matched to the bytes held here, and the stream ends below.
        if (answer.status == 409 && found && at > offset_ && at <= offset_ + pending_.size()) {
            // The hall took part of it before (its answer was lost): the rest goes on from there.
            pending_.erase(0, at - offset_);
            offset_ = at;
            continue;
        }
        // pending_ and offset_ stay as they are. If the opening failed, id_ is still empty and the
        // next flush opens the stream with all the bytes gathered so far.
        if (answer.status == 0 || answer.status >= 500 || answer.status == 429) {
            if (opening && answer.status == 429) dead_ = true;  // no room for a stream now
            if (++failures_ >= kMostFailures) dead_ = true;
            return;  // goes again with the next piece, from the same offset
        }
        dead_ = true;  // refused: the stream is over, the run goes at the end
    }
}

}  // namespace brevanox
