#pragma once
// The access log (--access-log FILE): one line per request answered,
//
//   2026-12-31T06:30:00.123Z 192.0.2.7 GET /api/v1/boards/main?count=100 200 15252 0.412
//
// the time it was answered (UTC), the sender (trusted_proxies.h), the method, the path as
// sent, the status, the answer's body bytes and the milliseconds from the request's first
// byte. Nothing a client could use is written: no header, no body, and a ticket's id in a
// path is left out. Every byte of the method and the path outside printable ASCII, and the
// space and backslash, is written as \xHH, so that no path can end a line or forge a field.
#include <string>
#include <string_view>

namespace brevanox::hall {

struct AccessEntry {
    long long unixMillis = 0;
    std::string_view sender;
    std::string_view method;
    std::string_view target;  // the path and query as the request line had them
    int status = 0;
    long long bytes = 0;
    double millis = 0;
};

// The line for `entry`, its newline included.
std::string AccessLine(const AccessEntry& entry);

class AccessLog {
public:
    AccessLog() = default;
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    // Opens `path` to append to (made 0640 when missing); false with a message in `error`.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return fd_ >= 0; }
    // The line written whole in one call, so lines from many threads never interleave.
    void write(const AccessEntry& entry);

private:
    int fd_ = -1;
};

}  // namespace brevanox::hall
