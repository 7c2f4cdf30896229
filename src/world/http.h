#pragma once
// HTTP for the world hall of fame (libcurl): one request at a time, bounded in time and in the
// size of what comes back, http and https only, no redirects. Safe to use from any thread; a
// request in flight gives up at once when `stop` becomes true.
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace brevanox {

struct HttpAnswer {
    long status = 0;    // 0: no answer (no network, refused, timed out, too long)
    std::string body;   // at most the limit asked for
    std::string error;  // why there was no answer, in words
};

struct HttpRequest {
    std::string method = "GET";  // GET or POST
    std::string url;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    long timeoutSeconds = 30;
    std::size_t maxAnswerBytes = 64 << 10;
};

// Once per program, before any thread sends.
void StartHttp();
HttpAnswer SendHttp(const HttpRequest& request, const std::atomic<bool>* stop = nullptr);

// "http://host:port/path" with nothing else in it: a world address the program accepts (no
// spaces, no control characters, no user name or password, at most 400 characters).
bool IsWorldAddress(const std::string& url);
// The address without a trailing slash, so that API paths join it.
std::string WorldBase(const std::string& url);

}  // namespace brevanox
