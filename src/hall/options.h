#pragma once
// brevanox-hall's command line: the server, or an operator's command on the server's machine.
#include <optional>
#include <string>
#include <vector>

#include "hall/http/trusted_proxies.h"
#include "hall/tickets/tickets.h"
#include "hall/verify/playback_child.h"

namespace brevanox::hall {

struct HallOptions {
    enum class Action { Serve, Hide, Help } action = Action::Serve;
    // What this hall does: answers players and plays runs back (both), only answers them
    // (front: another hall verifies what it takes in), or only plays the shared queue back
    // (verifier: it answers nothing but its health).
    enum class Role { Both, Front, Verifier } role = Role::Both;
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string database = "sqlite:brevanox-hall.db";
    std::string readDatabase;  // a read replica for the board pages (PostgreSQL); none: the primary
    std::string page;          // the page's directory (default: the web build's)
    int workers = 128;         // threads that run the routes (never held by a connection)
    int verifiers = 0;         // playbacks at once; 0: one per core
    std::size_t maxBody = 1 << 20;           // a replay's bytes at most
    std::size_t bodiesInFlight = 32u << 20;  // all requests' bodies being read at once
    int readTimeoutSeconds = 5;
    int connectionsPerAddress = 16;  // open at once; past it a connection is refused
    // Live games: streamed at once from one address (and one key), and in all; watchers of
    // one game, and in all.
    int liveStreamsPerSender = 2;
    int liveStreams = 500;
    int liveWatchersPerGame = 1000;
    int liveWatchers = 10000;
    int liveSilenceSeconds = 30;  // a stream with no piece for this long is cut
    // Streams played back as they come, at once (one child of the game each); -1: as many as
    // liveStreams. A stream past them is checked at its end only.
    int livePlaybacks = -1;
    int requestDeadlineSeconds = 30;  // one request, from its first byte to its answer sent
    int leaseSeconds = 30;
    double runsPerMinutePerAddress = 30;
    double runsPerMinutePerKey = 10;
    long maxQueued = 10000;
    // The verification CPU one sender (an address, and a player's key) may be charged an hour.
    double cpuPerSenderHour = 120;
    Slack ticketSlack;      // how late a ranked run may arrive
    std::string publicUrl;  // the hall as players reach it, for links shared outside (none)
    std::string serverKey;  // the key that signs tickets (default: beside an SQLite database)
    double ticketsPerMinutePerAddress = 60;
    // Bytes of runs stored per UTC day from one address (an IPv6 /64) and under one key.
    long long storedBytesPerAddress = 256LL << 20;
    long long storedBytesPerKey = 64LL << 20;
    PlaybackLimits limits;
    TrustedProxies trustedProxies;  // whose X-Forwarded-For names the sender
    std::string accessLog;          // a file to append a line per request to; none: no log
    long hideRun = 0;               // hide RUN
};

// Nothing, with a message in `error`, for a command line it does not take.
std::optional<HallOptions> ParseHallOptions(const std::vector<std::string>& arguments,
                                            std::string& error);
std::string HallUsageText();

}  // namespace brevanox::hall
