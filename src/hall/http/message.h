#pragma once
// One request as the routes read it and one answer as they write it: plain values, made by the
// HTTP core (event_server) from the bytes of a connection and turned back into bytes by it.
// The routes never see a socket: they run on the hall's workers, off the connections' loops.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace brevanox::hall {

class LiveSink;

// Header names compare without case, as HTTP has them.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, NoCase>;
using Params = std::multimap<std::string, std::string>;

struct Request {
    std::string method;
    std::string target;  // as sent: the path and its query
    std::string path;    // its percent escapes undone
    Params params;       // the query's names and values, their escapes undone
    Headers headers;     // their values' percent escapes undone
    std::string body;
    std::string remote_addr;  // the sender's address (IPv4 as such); the limits count SenderOf it

    bool has_header(const char* name) const { return headers.find(name) != headers.end(); }
    // The first value of `name`, or "" when there is none.
    std::string get_header_value(const char* name) const;
    bool has_param(const char* name) const { return params.find(name) != params.end(); }
};

// How long an answer may be kept by the core and sent again as it is, without the routes.
enum class Keep {
    No,
    WhileBoardsStand,  // until the boards change (a verdict, a hiding) or the UTC day turns
    Always,            // the page's files: what the hall read at its start
};

struct Response {
    int status = -1;
    Headers headers;
    std::string body;
    Keep keep = Keep::No;
    std::int64_t boardsVersion = -1;  // the boards' version it was built at (WhileBoardsStand)
    // A streamed answer (text/event-stream): its head is sent, then the connection's loop
    // writes whatever is pushed to the sink handed here, until the sink is ended or the client
    // goes. No worker is held while it lasts. `streamGone` runs once the sink is let go.
    std::function<void(std::shared_ptr<LiveSink>)> streamTo;
    std::function<void()> streamGone;

    void set_header(const char* name, const std::string& value);
    void set_content(std::string content, const char* type);
};

// A URL's percent escapes undone (and '+' as a space in a query's values); %uXXXX as UTF-8.
std::string DecodeUrl(std::string_view text, bool plusIsSpace);
// "a=1&b=2" as names and values.
Params ParseQuery(std::string_view query);

}  // namespace brevanox::hall
