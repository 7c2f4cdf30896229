/*
 * Turns one answered request into a text line and appends it to a file. AccessLine takes a
 * ticket's id out of the path first, then cuts the path, then escapes it, so the limit counts the
 * bytes as sent. AccessLog owns the descriptor: open sets it, write does nothing without it, and
 * the destructor closes it.
 */
#include "hall/http/access_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace brevanox::hall {

namespace {

// A path longer than this is written cut, with "..." after it: a line stays a line's size.
constexpr std::size_t kMaxLoggedTarget = 2048;

// Appends to `out`; the two UTF-8 bytes of an accented letter such as c3 a9 come out as \xc3\xa9.
// The unsigned cast keeps bytes from 0x80 up from turning negative and indexing before kHex.
void Escaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
}

// A ticket's id lets whoever holds it start the ticket's game: it stays out of the log.
std::string_view WithoutTicketId(std::string_view target, std::string& scratch) {
    constexpr std::string_view tickets = "/api/v1/tickets/";
    // The view returned points into the caller's target here and into `scratch` below, so both
    // must outlive it.
    if (target.substr(0, tickets.size()) != tickets) return target;
    // Only the id is replaced: /api/v1/tickets/abc/x?y=1 becomes /api/v1/tickets/-/x?y=1.
    const std::size_t end = target.find_first_of("/?", tickets.size());
    scratch = std::string(tickets) + "-";
    if (end != std::string_view::npos) scratch += target.substr(end);
    return scratch;
}

}  // namespace

std::string AccessLine(const AccessEntry& entry) {
    const std::time_t seconds = static_cast<std::time_t>(entry.unixMillis / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char time[64];
    std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(entry.unixMillis % 1000));
    std::string scratch;
    std::string_view target = WithoutTicketId(entry.target, scratch);
    const bool cut = target.size() > kMaxLoggedTarget;
    if (cut) target = target.substr(0, kMaxLoggedTarget);
    std::string line = time;
    line += ' ';
    Escaped(line, entry.sender.empty() ? "-" : entry.sender);
    line += ' ';
    Escaped(line, entry.method.empty() ? "-" : entry.method.substr(0, 32));
    line += ' ';
    Escaped(line, target.empty() ? "-" : target);
    if (cut) line += "...";
    char tail[64];
    std::snprintf(tail, sizeof tail, " %d %lld %.3f\n", entry.status, entry.bytes, entry.millis);
    line += tail;
    return line;
}

AccessLog::~AccessLog() {
    if (fd_ >= 0) ::close(fd_);
}

bool AccessLog::open(const std::string& path, std::string& error) {
    // O_APPEND puts each write at the file's current end, and O_CLOEXEC keeps the descriptor out
    // of programs this process executes.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
    if (fd_ < 0) error = "cannot open the access log " + path + ": " + std::strerror(errno);
    return fd_ >= 0;
}

void AccessLog::write(const AccessEntry& entry) {
    if (fd_ < 0) return;
    const std::string line = AccessLine(entry);
    // A full disk or a removed file loses lines, never an answer.
    [[maybe_unused]] const ssize_t written = ::write(fd_, line.data(), line.size());
}

}  // namespace brevanox::hall
