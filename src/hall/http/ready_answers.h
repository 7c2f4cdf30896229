#pragma once
// Answers as bytes ready to send: the head (status line and headers) and the body, an ETag of
// the body, and beside an answer that is kept its gzip; sent with one gathered write, no copy.
// The boards, the hall's pages and the page's files are kept here between requests, each under
// the request's target, so that most reads never leave the connection's loop.
#include <array>
#include <boost/asio/buffer.hpp>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "hall/http/message.h"

namespace brevanox::hall {

struct ReadyAnswer {
    int status = 200;
    std::string head;  // the status line and headers, no Connection and no blank line
    std::string body;
    std::string gzipHead;  // with Content-Encoding: gzip; empty when not worth it
    std::string gzipBody;
    std::string etag;         // quoted; empty for an answer that has none
    std::string notModified;  // the head of its 304
    Keep keep = Keep::No;
    bool closes = false;  // the routes asked for the connection to close after it
    std::int64_t boardsVersion = -1;
    std::int64_t day = 0;  // the UTC day it was built on
};

// The bytes of `response` (its body moved), with an ETag on a 200 that may be stored and gzip
// beside a kept answer of text.
std::shared_ptr<const ReadyAnswer> Prepare(Response&& response);

// What one request gets of a ready answer: at most three pieces, sent in one call.
struct Chosen {
    std::array<boost::asio::const_buffer, 3> pieces;
    std::size_t count = 0;
};
// `head`: a HEAD request (no body); `close`: the connection closes after this answer.
Chosen Choose(const ReadyAnswer& answer, const Request& request, bool head, bool close);

// The reason phrase of a status ("Not Found").
const char* ReasonOf(int status);

// Kept answers by target. Safe from every loop and worker at once.
class ReadyAnswers {
public:
    // The answer kept for `target`, when it still stands at `boardsVersion` on `day`.
    std::shared_ptr<const ReadyAnswer> find(const std::string& target, std::int64_t boardsVersion,
                                            std::int64_t day) const;
    void keep(const std::string& target, std::shared_ptr<const ReadyAnswer> answer);

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const ReadyAnswer>> answers_;
};

// The UTC day of now, as kept answers count them.
std::int64_t DayNow();

}  // namespace brevanox::hall
