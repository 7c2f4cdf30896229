/*
 * Turns the command line into one HallOptions value for main and Serve, and holds the help text.
 * Parsing starts from the struct's defaults, takes an optional leading command, then the TMPDIR
 * variable, then walks the options as pairs of name and value, so the command line has the last
 * word. Numbers pass through two range checkers, and a single flag carries each branch's outcome
 * to the bad-value message. The first problem met ends the parse with a message and no options; a
 * check that needs two options together is left to the caller.
 */
#include "hall/options.h"

#include <cstdlib>

#include "hall/http/listen_address.h"
#include "hall/wire/wire.h"

namespace brevanox::hall {

namespace {

// A whole number from `least` to `most`.
bool Whole(const std::string& text, long least, long most, long& value) {
    // Twelve characters always fit a 64-bit long, so strtol cannot overflow here. It also means
    // that the largest number taken is 999999999999, even where `most` is higher.
    if (text.empty() || text.size() > 12) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character that is no digit, so "10s" leaves `end` on the "s" and
    // is refused. `value` has been written by then even when the answer is false; callers must use
    // it only after true.
    return *end == '\0' && value >= least && value <= most;
}

// The counterpart of Whole for options that take fractions. strtod also reads words such as "inf"
// and "nan": the first is above any `most` used here, and a NaN fails both comparisons, so neither
// gets through.
bool Real(const std::string& text, double least, double most, double& value) {
    if (text.empty() || text.size() > 16) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && value >= least && value <= most;
}

bool TakeListen(const std::string& text, HallOptions& options) {
    const auto where = ParseListenAddress(text);
    // Host and port are set together or not at all: a bad address leaves the defaults as they
    // were.
    if (!where) return false;
    options.host = where->host;
    options.port = where->port;
    return true;
}

}  // namespace

std::string HallUsageText() {
    // The defaults and units in this text are written by hand and have to be changed together with
    // HallOptions: 33554432 is its 32u << 20, 268435456 its 256LL << 20 and 67108864 its 64LL <<
    // 20. main prints the text to stdout for --help, and to stderr below the message when parsing
    // fails.
    return "Usage: brevanox-hall [OPTION]...           the world hall of fame server\n"
           "       brevanox-hall hide RUN [--database URL]   take a run off every board\n"
           "It stores the replays sent to it, plays each back in the game itself and lists\n"
           "the scores it saw (docs/WORLD.md).\n"
           "\n"
           "  --listen ADDR:PORT     where to answer (default 127.0.0.1:8080; an IPv6 address\n"
           "                         in brackets: [::1]:8080)\n"
           "  --database URL         sqlite:PATH (default sqlite:brevanox-hall.db) or\n"
           "                         postgresql://USER@HOST:PORT/DB where the build has it\n"
           "                         (several hosts, HOST1:PORT1,HOST2:PORT2: the read-write\n"
           "                         one is used, found again after a failover)\n"
           "  --read-database URL    a PostgreSQL read replica for the board pages, read while\n"
           "                         it has caught up with the primary (default: none)\n"
           "  --role ROLE            both (answer players and verify runs, the default), front\n"
           "                         (answer only) or verifier (verify the shared queue only,\n"
           "                         answering nothing but GET /health)\n"
           "  --page DIR             the game's page served at / (default: the web build)\n"
           "  --game FILE            the game that plays replays back (default: the brevanox\n"
           "                         beside this program)\n"
           "  --workers N            threads that run the requests the hall has no answer kept\n"
           "                         for (the database's, the runs'); connections wait on\n"
           "                         none of them (default 128)\n"
           "  --verifiers N          replays played back at once (default: one per core)\n"
           "  --max-body BYTES       the largest replay taken (default 1048576)\n"
           "  --bodies-in-flight BYTES   the bytes of all requests' bodies being read at once;\n"
           "                         past it a request gets 503 and Retry-After (33554432)\n"
           "  --read-timeout S       a request that sends nothing for S seconds is dropped, and\n"
           "                         an idle connection after S seconds (5)\n"
           "  --request-deadline S   a request not read and answered in S seconds is cut (30)\n"
           "  --connections-per-address N   connections open at once from one address; more\n"
           "                         are refused with 503 (16)\n"
           "  --live-per-sender N    live games one address (or key) streams at once (2)\n"
           "  --live-games N         live games streamed at once in all (500)\n"
           "  --live-watchers-per-game N   watchers of one live game at once (1000)\n"
           "  --live-watchers N      watchers of all live games at once (10000)\n"
           "  --live-silence S       a live game that sends no piece for S seconds is cut (30)\n"
           "  --live-playbacks N     live games the hall plays back as they come, at once; one\n"
           "                         past them goes unchecked to its end (default: --live-games)\n"
           "  --lease S              a verifier's hold on a run, renewed while it plays (30)\n"
           "  --runs-per-minute N    runs one address may send a minute (30; as many at once)\n"
           "  --runs-per-minute-per-key N   the same for one player's key (10)\n"
           "  --stored-bytes-per-address N  bytes of runs one address may have stored a UTC\n"
           "                         day (268435456); past them 429 until the day ends\n"
           "  --stored-bytes-per-key N  the same for one player's key (67108864)\n"
           "  --max-queued N         runs waiting to be verified before 503 (10000)\n"
           "  --cpu-per-sender-hour S   verification CPU seconds the runs of one address, and\n"
           "                         of one key, may cost an hour; past it 429 (120)\n"
           "  --verify-cpu S         CPU seconds one playback may take at most (60)\n"
           "  --cpu-floor S          CPU seconds any playback may take (1), and beyond them\n"
           "  --cpu-per-byte US      microseconds per byte of the file (40), at most --verify-cpu\n"
           "  --cpu-per-hour S       and per hour of its recorded play (6)\n"
           "  --verify-memory MB     a playback's address space (512; 0: no limit)\n"
           "  --verify-wall S        a playback's wall time (120)\n"
           "  --verify-processes N   processes a playback may have at once (1: the game alone)\n"
           "  --scratch DIR          where playbacks get their empty directories ($TMPDIR, else "
           "/tmp)\n"
           "  --ticket-slack S[,P]   a ranked run may arrive S seconds and P per cent of its\n"
           "                         play after its play is over (5,5)\n"
           "  --tickets-per-minute N tickets one address may take a minute (60)\n"
           "  --public-url URL       the hall as its players reach it (https://hall.example),\n"
           "                         for the pictures of shared links to runs (none: relative)\n"
           "  --server-key FILE      the key that signs tickets and deals today's chance, made\n"
           "                         when missing (default: beside an SQLite database, as\n"
           "                         NAME.key); every hall of one PostgreSQL database needs\n"
           "                         the same file for ranked games\n"
           "  --trusted-proxy ADDR   a proxy in front of the hall (an address or a network,\n"
           "                         10.0.0.0/8, 2001:db8::/32; repeatable): on its connections\n"
           "                         the sender is the last address of X-Forwarded-For that is\n"
           "                         not a trusted proxy, for every limit and log line, and its\n"
           "                         connections are not capped per address; from any other\n"
           "                         address the header is ignored\n"
           "  --access-log FILE      append one line per request to FILE: time, sender, method,\n"
           "                         path, status, bytes, milliseconds (no header, no body)\n"
           "  --help                 show this help and exit\n"
           "\n"
           "GET /metrics gives the hall's figures in Prometheus's text format, to senders on\n"
           "loopback and trusted proxies only (403 to others).\n";
}

std::optional<HallOptions> ParseHallOptions(const std::vector<std::string>& arguments,
                                            std::string& error) {
    // An option given twice keeps its last value, except --trusted-proxy, which adds to a list.
    // Name and value are separate arguments: "--workers=8" matches no branch and is refused.
    HallOptions options;
    std::size_t i = 0;
    // The command is recognised only as the very first argument; anywhere later "hide" is read as
    // an option's name and refused.
    if (!arguments.empty() && arguments[0] == "hide") {
        options.action = HallOptions::Action::Hide;
        // The size is tested first, because arguments[1] does not exist when "hide" stands alone.
        // Run numbers start at 1, so "hide 0" is refused too, and the 0 in the struct means that
        // no run was named.
        if (arguments.size() < 2 || !Whole(arguments[1], 1, 1L << 53, options.hideRun)) {
            error = "hide takes a run's number";
            return std::nullopt;
        }
        // Skips the command and its number, so "hide 12 --database URL" reads the rest with the
        // same loop as the server's options.
        i = 2;
    }
    // The system's temporary folder, as every other program takes it.
    if (const char* temporary = std::getenv("TMPDIR"); temporary && temporary[0] == '/')
        options.limits.scratch = temporary;
    for (; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Tested before the check for a value, because it takes none and may be the last argument.
        // Parsing goes on after it, so a mistake further along is still reported instead of the
        // help, and "hide 12 --help" shows the help and hides nothing.
        if (arg == "--help" || arg == "-h") {
            options.action = HallOptions::Action::Help;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            // Decided by the dashes alone, before the name is looked up: a last argument
            // "--anything" is told that it needs a value, while a last argument "anything" is
            // called an unknown option.
            error = arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unknown option: " + arg;
            return std::nullopt;
        }
        // Takes the next argument whatever it looks like and moves past it: in "--page --help" the
        // folder is "--help", and no help is shown.
        const std::string& value = arguments[++i];
        long number = 0;
        double real = 0;
        // Stays true until a branch finds its value bad. The two tests at the end of the chain
        // rely on that to tell a bad value from an unknown name.
        bool good = true;
        if (arg == "--listen") {
            good = TakeListen(value, options);
        } else if (arg == "--database") {
            options.database = value;
            good = !value.empty();
        } else if (arg == "--read-database") {
            options.readDatabase = value;
            // Only the two PostgreSQL schemes pass here. That --database is PostgreSQL as well is
            // checked in main, since the two options may come in either order.
            good = value.rfind("postgresql://", 0) == 0 || value.rfind("postgres://", 0) == 0;
        } else if (arg == "--role") {
            good = value == "both" || value == "front" || value == "verifier";
            // An unknown word ends up as Both for a moment, but `good` is already false and the
            // options are not returned.
            options.role = value == "front"      ? HallOptions::Role::Front
                           : value == "verifier" ? HallOptions::Role::Verifier
                                                 : HallOptions::Role::Both;
        } else if (arg == "--page") {
            // An empty folder is accepted, as is an empty --game: main treats empty as not given
            // and fills in its default.
            options.page = value;
        } else if (arg == "--game") {
            options.limits.program = value;
        } else if (arg == "--public-url") {
            options.publicUrl = value;
            good = IsPublicUrl(value);
        } else if (arg == "--server-key") {
            options.serverKey = value;
            // Empty has a meaning later on: Serve takes it as no key file named. An explicit empty
            // value is therefore an error, not a silent return to the default.
            good = !value.empty();
        } else if (arg == "--trusted-proxy") {
            std::string why;
            if (!options.trustedProxies.add(value, why)) {
                // The list says itself what is wrong with an address, so its message is used in
                // place of the general one at the end of the loop.
                error = why;
                return std::nullopt;
            }
        } else if (arg == "--access-log") {
            options.accessLog = value;
            good = !value.empty();
        } else if (arg == "--scratch") {
            options.limits.scratch = value;
        } else if (arg == "--workers" && (good = Whole(value, 1, 4096, number))) {
            // This and the numeric branches below are entered only when the name matches and the
            // value is in range. For "--workers 0" the condition sets `good` to false, no later
            // name matches, the unknown-option branch is skipped because it asks for `good`, and
            // the bad-value message follows. A new numeric option has to keep this form.
            options.workers = static_cast<int>(number);
        } else if (arg == "--verifiers" && (good = Whole(value, 1, 1024, number))) {
            options.verifiers = static_cast<int>(number);
        } else if (arg == "--max-body" && (good = Whole(value, 64, 64L << 20, number))) {
            options.maxBody = static_cast<std::size_t>(number);
        } else if (arg == "--bodies-in-flight" && (good = Whole(value, 64, 1L << 40, number))) {
            options.bodiesInFlight = static_cast<std::size_t>(number);
        } else if (arg == "--read-timeout" && (good = Whole(value, 1, 3600, number))) {
            options.readTimeoutSeconds = static_cast<int>(number);
        } else if (arg == "--request-deadline" && (good = Whole(value, 1, 3600, number))) {
            options.requestDeadlineSeconds = static_cast<int>(number);
        } else if (arg == "--connections-per-address" && (good = Whole(value, 1, 4096, number))) {
            options.connectionsPerAddress = static_cast<int>(number);
        } else if (arg == "--live-per-sender" && (good = Whole(value, 1, 1000, number))) {
            options.liveStreamsPerSender = static_cast<int>(number);
        } else if (arg == "--live-games" && (good = Whole(value, 1, 100000, number))) {
            options.liveStreams = static_cast<int>(number);
        } else if (arg == "--live-watchers-per-game" && (good = Whole(value, 1, 100000, number))) {
            options.liveWatchersPerGame = static_cast<int>(number);
        } else if (arg == "--live-watchers" && (good = Whole(value, 1, 1000000, number))) {
            options.liveWatchers = static_cast<int>(number);
        } else if (arg == "--live-playbacks" && (good = Whole(value, 0, 100000, number))) {
            // Zero is allowed here, for a hall that plays no live game back as it comes. The
            // default of -1, which Serve replaces with the number of live games, cannot be typed,
            // because the range starts at 0.
            options.livePlaybacks = static_cast<int>(number);
        } else if (arg == "--live-silence" && (good = Whole(value, 1, 3600, number))) {
            options.liveSilenceSeconds = static_cast<int>(number);
        } else if (arg == "--lease" && (good = Whole(value, 1, 3600, number))) {
            options.leaseSeconds = static_cast<int>(number);
        } else if (arg == "--runs-per-minute" && (good = Real(value, 0.01, 1e6, real))) {
            options.runsPerMinutePerAddress = real;
        } else if (arg == "--runs-per-minute-per-key" && (good = Real(value, 0.01, 1e6, real))) {
            options.runsPerMinutePerKey = real;
        } else if (arg == "--stored-bytes-per-address" &&
                   (good = Whole(value, 64, 1L << 50, number))) {
            options.storedBytesPerAddress = number;
        } else if (arg == "--stored-bytes-per-key" && (good = Whole(value, 64, 1L << 50, number))) {
            options.storedBytesPerKey = number;
        } else if (arg == "--max-queued" && (good = Whole(value, 1, 1L << 40, number))) {
            options.maxQueued = number;
        } else if (arg == "--cpu-per-sender-hour" && (good = Real(value, 0.01, 1e9, real))) {
            options.cpuPerSenderHour = real;
        } else if (arg == "--verify-cpu" && (good = Whole(value, 1, 3600, number))) {
            options.limits.cpuCapSeconds = static_cast<int>(number);
        } else if (arg == "--cpu-floor" && (good = Real(value, 0.01, 3600, real))) {
            options.limits.cpuFloorSeconds = real;
        } else if (arg == "--cpu-per-byte" && (good = Real(value, 0, 1e6, real))) {
            options.limits.cpuMicrosPerByte = real;
        } else if (arg == "--cpu-per-hour" && (good = Real(value, 0.01, 3600, real))) {
            options.limits.cpuSecondsPerHour = real;
        } else if (arg == "--verify-memory" && (good = Whole(value, 0, 1L << 20, number))) {
            // The option counts mebibytes and the limit is in bytes: 512 becomes 536870912. Zero
            // stays zero, which the help gives as no limit.
            options.limits.memoryBytes = number << 20;
        } else if (arg == "--verify-processes" && (good = Whole(value, 1, 4096, number))) {
            options.limits.processes = static_cast<int>(number);
        } else if (arg == "--verify-wall" && (good = Whole(value, 1, 86400, number))) {
            options.limits.wallSeconds = static_cast<int>(number);
        } else if (arg == "--ticket-slack") {
            const auto slack = ParseSlack(value);
            // The assignment inside the condition is meant: it records the outcome for the check
            // below, and the default slack stays when the text does not parse.
            if ((good = slack.has_value())) options.ticketSlack = *slack;
        } else if (arg == "--tickets-per-minute" && (good = Real(value, 0.01, 1e6, real))) {
            options.ticketsPerMinutePerAddress = real;
        } else if (good) {
            // Reached with `good` still true only when no name matched, since a known option with
            // a bad number has made it false.
            error = "unknown option: " + arg;
            return std::nullopt;
        }
        if (!good) {
            // One message for the branches that only set the flag. It repeats the option and its
            // value, so the mistake can be found in a long command line.
            error = "bad value for " + arg + ": " + value;
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace brevanox::hall
