/*
 * Turns a Response once into bytes that can be sent many times, then picks the ones each request
 * gets. Prepare() builds the plain head, a 304 head when there is an ETag, and a gzip form for
 * kept text; Choose() only points buffers at those strings. ReadyAnswers maps targets to shared
 * constant answers, so a reader may go on using one after the map has dropped it.
 */
#include "hall/http/ready_answers.h"

#include <sodium.h>
#include <zlib.h>

#include <chrono>
#include <mutex>

namespace brevanox::hall {

namespace {

constexpr std::size_t kMaxKept = 4096;
constexpr std::size_t kLeastToCompress = 256;
// A prepared head stops before its blank line, because whether the connection closes is known only
// per request. Choose() points a buffer at one of these two, so they must outlive the write.
const std::string kEnd = "\r\n";
const std::string kCloseEnd = "Connection: close\r\n\r\n";

bool IsText(const std::string& type) {
    return type.rfind("text/", 0) == 0 || type.rfind("application/json", 0) == 0 ||
           type.rfind("application/javascript", 0) == 0 || type.rfind("image/svg+xml", 0) == 0 ||
           type.rfind("application/wasm", 0) == 0;
}

std::string Gzip(const std::string& bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper. The output is sized by deflateBound(), so that a single deflate() with Z_FINISH can
    // end the stream.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // An empty string means failure, which Prepare() takes as having no gzip form.
    return done == Z_STREAM_END ? out : std::string();
}

std::string EtagOf(const std::string& body) {
    unsigned char digest[12];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(body.data()),
                       body.size(), nullptr, 0);
    static const char* hex = "0123456789abcdef";
    std::string tag = "\"";
    for (unsigned char byte : digest) {
        tag += hex[byte >> 4];
        tag += hex[byte & 15];
    }
    return tag + "\"";
}

std::string HeadOf(int status, const Headers& headers, std::size_t length, const char* encoding) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    if (encoding) head += std::string("Content-Encoding: ") + encoding + "\r\n";
    // A 204 carries no length, and a length on a 304 would describe the 200's body, not the 0 that
    // Prepare() passes for it.
    if (status != 204 && status != 304)
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    return head;
}

// True when If-None-Match names `etag` (or is "*").
bool Matches(const std::string& ifNoneMatch, const std::string& etag) {
    std::size_t at = 0;
    while (at < ifNoneMatch.size()) {
        std::size_t end = ifNoneMatch.find(',', at);
        if (end == std::string::npos) end = ifNoneMatch.size();
        std::string_view tag(ifNoneMatch.data() + at, end - at);
        while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
        while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
        // If-None-Match compares weakly, so W/"ab" matches the tag "ab".
        if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
        if (tag == "*" || tag == etag) return true;
        at = end + 1;
    }
    return false;
}

// True when Accept-Encoding takes gzip (not with q=0).
bool TakesGzip(const std::string& accepted) {
    // For "gzip;q=0, br" the part is "gzip;q=0" and strtod gives 0, so false; "gzip;q=0.5" or a
    // bare "gzip" gives true.
    const std::size_t at = accepted.find("gzip");
    if (at == std::string::npos) return false;
    const std::size_t end = accepted.find(',', at);
    const std::string part = accepted.substr(at, end == std::string::npos ? end : end - at);
    const std::size_t q = part.find("q=");
    return q == std::string::npos || std::strtod(part.c_str() + q + 2, nullptr) > 0;
}

}  // namespace

const char* ReasonOf(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Content";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        // A status not listed gets a phrase by its range: 418 becomes "Bad Request", 502 "Server
        // Error".
        default:
            return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Server Error";
    }
}

std::int64_t DayNow() {
    using namespace std::chrono;
    // Whole days since 1970-01-01 UTC, so the number changes at midnight UTC, not at local
    // midnight.
    return duration_cast<hours>(system_clock::now().time_since_epoch()).count() / 24;
}

std::shared_ptr<const ReadyAnswer> Prepare(Response&& response) {
    auto ready = std::make_shared<ReadyAnswer>();
    // A negative status becomes a 500. This comes first because the choices below of keeping and
    // tagging go by the final status.
    ready->status = response.status < 0 ? 500 : response.status;
    ready->keep = ready->status == 200 ? response.keep : Keep::No;
    ready->boardsVersion = response.boardsVersion;
    ready->day = DayNow();
    Headers& headers = response.headers;
    // Connection is taken out of the headers and remembered as a flag: Choose() writes that header
    // itself, and leaving it here could send it twice.
    ready->closes = headers.erase("Connection") > 0;
    const auto cache = headers.find("Cache-Control");
    const bool stored =
        cache == headers.end() || cache->second.find("no-store") == std::string::npos;
    if (ready->status == 200 && stored) {
        ready->etag = EtagOf(response.body);
        headers.emplace("ETag", ready->etag);
    }
    const auto typed = headers.find("Content-Type");
    const std::string type = typed == headers.end() ? std::string() : typed->second;
    const bool compress =
        ready->keep != Keep::No && IsText(type) && response.body.size() >= kLeastToCompress;
    // Vary goes in before any head is built, so that the plain answer and the 304 carry it as well
    // as the gzip one. A cache then knows that the form depends on Accept-Encoding.
    if (compress) headers.emplace("Vary", "Accept-Encoding");
    ready->head = HeadOf(ready->status, headers, response.body.size(), nullptr);
    // The 304 repeats the headers, ETag included, but not Content-Type, as it has no body to
    // describe.
    if (!ready->etag.empty()) {
        Headers kept;
        for (const auto& [name, value] : headers)
            if (name != "Content-Type") kept.emplace(name, value);
        ready->notModified = HeadOf(304, kept, 0, nullptr);
    }
    if (compress) {
        std::string packed = Gzip(response.body);
        // A packed body that is no smaller is dropped. gzipBody then stays empty, which Choose()
        // reads as plain only.
        if (!packed.empty() && packed.size() < response.body.size()) {
            ready->gzipHead = HeadOf(ready->status, headers, packed.size(), "gzip");
            ready->gzipBody = std::move(packed);
        }
    }
    // The body is moved last: the ETag, the lengths and the gzip above are all read from it.
    ready->body = std::move(response.body);
    return ready;
}

// The pieces own nothing: they point into `answer` and the constants above, so the caller must
// hold the answer until the write is done. Three slots are enough for a head, its end and a body;
// empty strings take no slot.
Chosen Choose(const ReadyAnswer& answer, const Request& request, bool head, bool close) {
    Chosen chosen;
    const std::string& end = close ? kCloseEnd : kEnd;
    auto put = [&chosen](const std::string& bytes) {
        if (!bytes.empty()) chosen.pieces[chosen.count++] = boost::asio::buffer(bytes);
    };
    if (!answer.etag.empty()) {
        const auto asked = request.headers.find("If-None-Match");
        if (asked != request.headers.end() && Matches(asked->second, answer.etag)) {
            put(answer.notModified);
            put(end);
            return chosen;
        }
    }
    // A HEAD request goes through the same choice, so its head, with its length and encoding, is
    // the one a GET would get.
    const bool gzip =
        !answer.gzipBody.empty() && TakesGzip(request.get_header_value("Accept-Encoding"));
    put(gzip ? answer.gzipHead : answer.head);
    put(end);
    if (!head) put(gzip ? answer.gzipBody : answer.body);
    return chosen;
}

std::shared_ptr<const ReadyAnswer> ReadyAnswers::find(const std::string& target,
                                                      std::int64_t boardsVersion,
                                                      std::int64_t day) const {
    std::shared_lock lock(mutex_);
    const auto found = answers_.find(target);
    if (found == answers_.end()) return nullptr;
    const ReadyAnswer& answer = *found->second;
    // Only answers that depend on the boards can go stale: at version 7, one built at 6 is passed
    // over, as is one built on another day. A negative version never matches. The stale entry
    // stays in the map until keep() replaces it or clears the map.
    if (answer.keep == Keep::WhileBoardsStand &&
        (answer.boardsVersion != boardsVersion || boardsVersion < 0 || answer.day != day))
        return nullptr;
    return found->second;
}

void ReadyAnswers::keep(const std::string& target, std::shared_ptr<const ReadyAnswer> answer) {
    std::unique_lock lock(mutex_);
    // At the limit the whole map is emptied rather than one entry chosen. Answers being sent
    // survive through their shared pointers, and later requests fill the map again.
    if (answers_.size() >= kMaxKept) answers_.clear();
    answers_[target] = std::move(answer);
}

}  // namespace brevanox::hall
