/*
 * Answers the hall's HTTP requests and runs the server from start to stop. Hall's route answers or
 * refuses what the headers alone allow, and answer takes the requests whose body had to be read.
 * Requests reach the database through a gate with a time limit, and board pages are built once and
 * reused while the boards' version stands; verdicts here raise that version at once, and a polling
 * thread brings in changes made elsewhere. Serve builds the parts in the order they depend on each
 * other and stops them once the server's loop returns.
 */
#include "hall/server.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <thread>
#include <tuple>

#include "hall/http/access_log.h"
#include "hall/http/board_views.h"
#include "hall/http/event_server.h"
#include "hall/http/live_routes.h"
#include "hall/http/metrics.h"
#include "hall/http/page_files.h"
#include "hall/http/player_views.h"
#include "hall/http/rate_limit.h"
#include "hall/http/run_views.h"
#include "hall/http/stored_quota.h"
#include "hall/http/ticket_routes.h"
#include "hall/http/trusted_proxies.h"
#include "hall/store/database_gate.h"
#include "hall/store/pg_store.h"
#include "hall/tickets/tickets.h"
#include "hall/verify/scratch_folder.h"
#include "hall/verify/verifier.h"
#include "hall/wire/periods.h"
#include "hall/wire/replay_frame.h"
#include "hall/wire/sender.h"
#include "hall/wire/wire.h"

namespace brevanox::hall {

namespace {

// In milliseconds, like receivedAt. The window slides with each run's arrival; it is not a clock
// hour.
constexpr Millis kBudgetWindow = 3600 * 1000;

// 0 when the run's most cost fits in what its address and its key may still be charged this
// hour; else the seconds until the oldest charge that stands in the way leaves the hour.
long SecondsOverBudget(Store& store, const NewRun& run, double budget) {
    // Address and key are charged separately and each is held to the full budget. With a budget of
    // 120 s, 100 s charged to the address and a run that may cost 25 s, 125 is over, and the run
    // has to wait even if its key has spent nothing.
    const SenderCharge charge =
        store.chargedSince(run.sender, run.playerKey, run.receivedAt - kBudgetWindow);
    // An oldest of 0 means that nothing is charged yet and the run alone is over the budget. The
    // hour is then counted from its arrival, which gives a wait of 3600 s.
    const auto freed = [&](Millis oldest) {
        return (oldest > 0 ? oldest : run.receivedAt) + kBudgetWindow;
    };
    Millis until = 0;
    if (charge.addressSeconds + run.costSeconds > budget)
        until = std::max(until, freed(charge.addressOldest));
    if (charge.keySeconds + run.costSeconds > budget)
        until = std::max(until, freed(charge.keyOldest));
    if (until == 0) return 0;
    // Milliseconds are rounded up, so 1500 ms becomes 2 s and the sender is not told to return too
    // early. The floor of 1 matters because 0 means that the run fits. The wait ends when the
    // oldest charge leaves, which may not free enough; the next try is measured afresh.
    return std::max<long>(1, static_cast<long>((until - run.receivedAt + 999) / 1000));
}

// How long a request waits for the database before it is answered with 503.
constexpr auto kDatabaseWait = std::chrono::seconds(5);
constexpr std::size_t kMaxCachedPages = 4096;

// Read by the loops of watchBoards and the stopper thread. It is set by the signal handler, and by
// Serve itself once the server's loop has returned.
std::atomic<bool> gStop{false};

// A signal handler may do very little, so it only raises the flag; the stopper thread in Serve
// does the stopping.
void OnStopSignal(int) {
    gStop = true;
}

// Each connection is a descriptor: the open-files limit (raised to its hard limit at start)
// bounds them, less a few for the database, the page and the playbacks.
void SayHowManyConnections(int perAddress) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // With an open-files limit of 1024 this reports 960. The figure is only printed; nothing here
    // enforces it.
    const long long most = static_cast<long long>(limit.rlim_cur) - 64;
    std::fprintf(stderr,
                 "brevanox-hall: holds up to %lld connections at once (open files %llu), %d from "
                 "one address\n",
                 most, static_cast<unsigned long long>(limit.rlim_cur), perAddress);
}

// The routes of one running hall. Request threads share it, so what changes after construction is
// either atomic, behind cacheMutex_ or left to a member's own class. It keeps references to the
// options, the store and the verifier, and pointers to the desk and the playbacks, so those have
// to outlive it; Serve declares them first for that reason.
class Hall final : public Routes {
public:
    // Members are initialised in the order they are declared, so live_ has to stay declared above
    // liveRoutes_, which is handed a reference to it. The callback captures `this`, which ties the
    // routes to this very object.
    Hall(const HallOptions& options, Store& store, Verifier& verifier, TicketDesk* desk,
         LivePlaybacks* playbacks)
        : options_(options),
          store_(store),
          verifier_(verifier),
          desk_(desk),
          ticketsPerAddress_(options.ticketsPerMinutePerAddress,
                             options.ticketsPerMinutePerAddress),
          gate_(4, 1000),
          perAddress_(options.runsPerMinutePerAddress, options.runsPerMinutePerAddress),
          perKey_(options.runsPerMinutePerKey, options.runsPerMinutePerKey),
          stored_(static_cast<std::uint64_t>(options.storedBytesPerAddress),
                  static_cast<std::uint64_t>(options.storedBytesPerKey)),
          page_(options.page),
          live_(LiveLimitsOf(options)),
          liveRoutes_{
              live_, options.maxBody,
              [this](LiveStream& stream, std::string& reason) { return enterLive(stream, reason); },
              playbacks} {
        // A constructor has no result to return, so a log that cannot be opened is printed here
        // and found again through ready(), which Serve asks before it goes on.
        std::string error;
        if (!options.accessLog.empty() && !accessLog_.open(options.accessLog, error))
            std::fprintf(stderr, "brevanox-hall: %s\n", error.c_str());
    }
    bool ready() const { return options_.accessLog.empty() || accessLog_.isOpen(); }
    HallMetrics& metrics() { return metrics_; }
    AccessLog& accessLog() { return accessLog_; }

    void watchBoards();
    LiveGames& live() { return live_; }
    // True means that the response is complete; false means that the request passed its screen,
    // and its body should be read and given to answer().
    bool screen(Request& request, Response& response) override { return route(request, response); }
    void answer(Request& request, Response& response) override;
    // The boards' version, and the games being played with it: /hall lists those too.
    std::int64_t boardsVersion() const override { return version_.load() + live_.changes(); }
    // The boards changed (a verdict here): cached pages older than `version` are stale.
    void boardsChanged(std::int64_t version) {
        // Raises the version and never lowers it, since verdicts and requests can report out of
        // order: with 9 stored, a late 8 changes nothing. A failed exchange reloads `seen`, so the
        // loop ends as soon as another thread has stored the same or a higher version.
        std::int64_t seen = version_.load();
        while (version > seen && !version_.compare_exchange_weak(seen, version)) {
        }
    }

private:
    bool route(const Request& request, Response& response);
    bool screenRun(const Request& request, Response& response);
    void addRun(const Request& request, Response& response);
    // A live game's end: its whole run sent on as any run, under the stream's key and name.
    std::optional<std::int64_t> enterLive(LiveStream& stream, std::string& reason);
    static LiveLimits LiveLimitsOf(const HallOptions& options);
    void getRun(std::int64_t id, Response& response);
    void getReplay(std::int64_t id, Response& response);
    void runPage(std::int64_t id, Response& response);
    void runPicture(std::int64_t id, Response& response);
    void listBoards(const Request& request, Response& response);
    void readBoard(const std::string& board, const Request& request, Response& response);
    void hallPage(const std::string& board, const Request& request, Response& response);
    // A player's page (`html`) or its JSON.
    void playerPage(const std::string& fingerprint, bool html, const Request& request,
                    Response& response);
    // period= and around= of a board: false (with the refusal written) when either is bad.
    bool boardView(const std::string& board, std::optional<bool> ranked, const Request& request,
                   BoardView& view, bool html, Response& response);
    void pageFile(const std::string& path, Response& response);
    void answerMetrics(const Request& request, Response& response);
    // A verifier's only answer: GET /health, what it has played back; nothing else is here.
    void answerHealth(const Request& request, Response& response);

    // Runs `work` on a database thread; false (with the answer written) when it could not.
    bool database(std::function<void()> work, Response& response);
    // A cached body for `key` built at the boards' current version, or built now by `build`.
    bool cached(const std::string& key, const std::function<std::string(Store&)>& build,
                std::string& body, Response& response);

    const HallOptions& options_;
    Store& store_;
    Verifier& verifier_;
    TicketDesk* desk_;  // none: this database deals no tickets
    RateLimit ticketsPerAddress_;
    DatabaseGate gate_;
    RateLimit perAddress_;
    RateLimit perKey_;
    StoredBytesQuotas stored_;
    PageFiles page_;
    HallMetrics metrics_;
    AccessLog accessLog_;
    LiveGames live_;
    LiveRoutes liveRoutes_;

    // -1 means that the version is not known, before the first poll or while the database does not
    // answer. No cached page is served then and none is marked to be kept.
    std::atomic<std::int64_t> version_{-1};
    // Lookups share the lock and only an insertion takes it alone; it is not held while a page is
    // being built.
    std::shared_mutex cacheMutex_;
    // Each body is stored with the boards' version it was built at, and counts only while that
    // number is the current one. Stale entries are not searched for: they are replaced under the
    // same key or go when the map is cleared.
    std::map<std::string, std::pair<std::int64_t, std::shared_ptr<const std::string>>> cache_;
};

// The refusal of the API routes, as JSON. enterLive reads the text back out of the "error" field,
// so the two have to agree on that name. The routes that serve pages use RefusePage instead.
void Refuse(Response& response, int status, const std::string& reason) {
    response.status = status;
    response.set_content(ErrorJson(reason), "application/json");
}

void Json(Response& response, int status, std::string body) {
    response.status = status;
    response.set_content(std::move(body), "application/json");
}

// Null means that the parameter is absent, which is different from present and empty. The pointer
// leads into the request and is good only as long as the request is.
const std::string* Parameter(const Request& request, const char* name) {
    const auto found = request.params.find(name);
    return found == request.params.end() ? nullptr : &found->second;
}

bool DatabaseAnswered(DatabaseGate::Outcome outcome, const std::string& error, Response& response) {
    // Only a failure brings an error text, and it goes to the server's log. The client gets the
    // same 503 for a failure, a timeout and a full gate, without the database's own words.
    switch (outcome) {
        case DatabaseGate::Outcome::Done:
            return true;
        case DatabaseGate::Outcome::Failed:
            std::fprintf(stderr, "brevanox-hall: database: %s\n", error.c_str());
            break;
        case DatabaseGate::Outcome::TimedOut:
        case DatabaseGate::Outcome::Busy:
            break;
    }
    response.set_header("Retry-After", "5");
    Refuse(response, 503, "the database is not answering; try again in a few seconds");
    return false;
}

// The wait can run out before the work is finished. Callers therefore pass lambdas that hold
// copies and shared_ptrs, not references to their locals, so that late work still writes into
// memory it owns. Keep to that for new callers. On false the response is already written, and the
// caller just returns or dresses it as a page.
bool Hall::database(std::function<void()> work, Response& response) {
    std::string error;
    const auto outcome = gate_.call(std::move(work), kDatabaseWait, error);
    if (outcome != DatabaseGate::Outcome::Done) metrics_.databaseError();
    return DatabaseAnswered(outcome, error, response);
}

bool Hall::cached(const std::string& key, const std::function<std::string(Store&)>& build,
                  std::string& body, Response& response) {
    const std::int64_t playing = live_.changes();  // read first: a change after it is seen
    // Read before the page is built. If the boards change during the build, the page is stored
    // under the old number and is stale at the next look; read afterwards, an old page could pass
    // for a current one.
    const std::int64_t version = version_.load();
    // The answer is kept by the HTTP core too, as bytes, until the boards change; browsers and
    // proxies keep it as well but ask again each time (its ETag answers 304 while it stands).
    response.set_header("Cache-Control", "no-cache");
    // With the version unknown there is nothing to tell when the answer goes stale, so the core is
    // not asked to keep it.
    if (version >= 0) {
        response.keep = Keep::WhileBoardsStand;
        // The same sum as boardsVersion() gives, so a verdict and a change among the live games
        // each make the kept bytes out of date.
        response.boardsVersion = version + playing;
    }
    {
        std::shared_lock lock(cacheMutex_);
        const auto found = cache_.find(key);
        // Only the boards' version counts here, not the live games': the bodies in this map hold
        // boards and players, and hallPage adds the games being played to its own copy later.
        if (found != cache_.end() && found->second.first == version && version >= 0) {
            body = *found->second.second;
            return true;
        }
    }
    // Shared with the database thread, which may still be writing to it after this request has
    // given up.
    auto built = std::make_shared<std::string>();
    Store* store = &store_;
    if (!database([built, store, build] { *built = build(*store); }, response)) return false;
    {
        std::unique_lock lock(cacheMutex_);
        // At the limit the whole map is dropped, which bounds memory without keeping track of use;
        // the pages still wanted are built again at their next request. Two requests that miss
        // together may both build a page, and the later one is stored.
        if (cache_.size() >= kMaxCachedPages) cache_.clear();
        cache_[key] = {version, built};
    }
    // A copy, because callers move from or edit their body while the stored one is shared by other
    // requests.
    body = *built;
    return true;
}

void Hall::watchBoards() {
    // The boards' version, looked at a few times a second off the request threads: a cached
    // page stands until a verdict or a hiding changes the boards (on this server or another).
    while (!gStop) {
        // The live games' sweep rides on this loop, so it too runs about five times a second and
        // ends with it.
        live_.sweep();
        try {
            version_ = store_.boardsVersion();
        } catch (const StoreUnavailable&) {
            // While the database is away the pages are not served from the cache: each request
            // goes to the gate and gets its 503 until a poll succeeds again.
            version_ = -1;
        }
        // The pause bounds how long a change made by another process can go unseen, at roughly 200
        // ms plus the query, and also how long the thread takes to notice gStop.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// True means refused. The rate limit and the quota are asked last, so a request with wrong headers
// does not count against its address.
bool Hall::screenRun(const Request& request, Response& response) {
    // Before the body is read: what can be refused from the headers alone is.
    response.set_header("Connection", "close");
    const std::string type = request.get_header_value("Content-Type");
    // An exact comparison: the type with a parameter behind it is refused as well.
    if (type != "application/octet-stream") {
        Refuse(response, 415, "a run is sent as application/octet-stream (the replay file)");
        return true;
    }
    if (!request.has_header("Content-Length")) {
        Refuse(response, 411, "a run is sent with its Content-Length");
        return true;
    }
    const std::string length = request.get_header_value("Content-Length");
    // A length of more than 12 characters is refused without being read as a number. addRun
    // compares the size again with the real body, since live games reach it without this screen.
    if (length.size() > 12 || std::strtoull(length.c_str(), nullptr, 10) > options_.maxBody) {
        Refuse(response, 413, "a replay is at most " + std::to_string(options_.maxBody) + " bytes");
        return true;
    }
    const std::string sender = SenderOf(request.remote_addr);
    int retry = 0;
    // Taken before the body is read, and nothing here gives it back when a later check refuses the
    // run, so refused attempts use up the address's allowance too.
    if (!perAddress_.take(sender, retry)) {
        response.set_header("Retry-After", std::to_string(retry));
        Refuse(response, 429, "too many runs from this address; try again later");
        return true;
    }
    std::string refusal;
    // Asks with the announced length whether the day's quota has room, so a body that could not be
    // stored is not read at all. The bytes are claimed later, by the hold in addRun.
    if (!stored_.admits(sender, std::strtoull(length.c_str(), nullptr, 10), NowMillis(), retry,
                        refusal)) {
        response.set_header("Retry-After", std::to_string(retry));
        Refuse(response, 429, refusal);
        return true;
    }
    // The refusals above leave the body unread on the connection, where its bytes would be taken
    // for the next request; hence the header set at the start. Here the body will be read, so the
    // connection may stay open.
    response.headers.erase("Connection");
    return false;
}

void Hall::addRun(const Request& request, Response& response) {
    const std::string& body = request.body;
    // Called by answer for an uploaded run and by enterLive for a finished live game. The checks
    // run from cheap to dear: size and headers, signature, the key's rate, the file's frame, the
    // stored bytes and then the database. Each refusal returns at once, so what comes later can
    // rely on what came before.
    if (body.size() > options_.maxBody) {
        Refuse(response, 413, "a replay is at most " + std::to_string(options_.maxBody) + " bytes");
        return;
    }
    if (!request.has_header("Brevanox-Player")) {
        Refuse(response, 400, "Brevanox-Player (the player's public key) is missing");
        return;
    }
    const auto key = DecodeBase64Url(request.get_header_value("Brevanox-Player"));
    // The size comes first because libsodium reads a fixed 32 bytes from the pointer. The point
    // check then refuses 32 bytes that are no usable public key.
    if (!key || key->size() != kKeyBytes ||
        crypto_core_ed25519_is_valid_point(reinterpret_cast<const unsigned char*>(key->data())) !=
            1) {
        Refuse(response, 400, "Brevanox-Player is not an Ed25519 public key in base64url");
        return;
    }
    if (!request.has_header("Brevanox-Name")) {
        Refuse(response, 400, "Brevanox-Name (the player's name) is missing");
        return;
    }
    std::string nameError;
    // The HTTP core has undone the header's percent escapes already, and keeps the whole value:
    // a %00 in it is there for the name's rule to refuse.
    const auto name = NameFromUtf8(request.get_header_value("Brevanox-Name"), nameError);
    if (!name) {
        Refuse(response, 400, "Brevanox-Name: " + nameError);
        return;
    }
    // The codes tell the cases apart: 401 for no signature, 400 for one that cannot be decoded or
    // has the wrong length, 403 for one that does not match this body and key.
    if (!request.has_header("Brevanox-Signature")) {
        Refuse(response, 401, "Brevanox-Signature is missing");
        return;
    }
    const auto signature = DecodeBase64Url(request.get_header_value("Brevanox-Signature"));
    if (!signature || signature->size() != kSignatureBytes) {
        Refuse(response, 400, "Brevanox-Signature is not an Ed25519 signature in base64url");
        return;
    }
    if (!SignatureHolds(*key, *signature, body)) {
        Refuse(response, 403,
               "the signature does not hold: it must be the key's Ed25519 signature of the "
               "replay's SHA-256 digest");
        return;
    }
    int retry = 0;
    // Counted only after the signature has held. Counted earlier, anyone could use up another
    // player's allowance just by naming that player's key.
    if (!perKey_.take(*key, retry)) {
        response.set_header("Retry-After", std::to_string(retry));
        Refuse(response, 429, "too many runs from this player's key; try again later");
        return;
    }
    // Whatever the file's frame alone shows wrong (its magic, format, version, the sizes of its
    // parts) is refused here, before it is kept or played.
    std::string frameError;
    if (!CheckReplayFrame(body, frameError)) {
        Refuse(response, 422,
               "the body is not a Brevanox replay file this hall reads: it " + frameError);
        return;
    }
    // Shared, since the database work below reads the run and may outlive this call.
    auto run = std::make_shared<NewRun>();
    run->sender = SenderOf(request.remote_addr);
    // The most CPU the playback may be given for a file of this size. The hourly budget is charged
    // with this figure before the run is played.
    run->costSeconds = CpuAllowance(options_.limits, body.size());
    run->replay = body;
    run->replayHash = Sha256Hex(body);
    run->playerKey = *key;
    run->name = *name;
    run->signature = *signature;
    if (request.has_header("Brevanox-Ticket")) {
        const std::string ticket = request.get_header_value("Brevanox-Ticket");
        // A run without the header is taken without a ticket. Only the form of the id is checked
        // here, not whether the ticket exists or fits the run.
        if (!IsTicketId(ticket)) {
            Refuse(response, 400, "Brevanox-Ticket is not a ticket's id");
            return;
        }
        run->ticket = ticket;
    }
    // One reading of the clock serves both the day's byte quota and the hour of the CPU budget, so
    // the two cannot disagree about when the run came.
    run->receivedAt = NowMillis();
    std::string refusal;
    // Claims the body's real size for the address and the key. keep() is called only for a run
    // that was newly stored; each other way out of this function lets the hold go without it.
    auto hold = stored_.hold(SenderOf(request.remote_addr), *key, body.size(), run->receivedAt,
                             retry, refusal);
    if (!hold) {
        response.set_header("Retry-After", std::to_string(retry));
        Refuse(response, 429, refusal);
        return;
    }
    // What the database thread reports back. The first status, Queued, is right for a new run and
    // is replaced only when the run was known already.
    struct Added {
        AddedRun added;
        RunStatus status = RunStatus::Queued;
        bool full = false;
        long overBudget = 0;  // seconds until the sender's hour frees enough (0: within it)
    };
    auto answer = std::make_shared<Added>();
    Store* store = &store_;
    const long maxQueued = options_.maxQueued;
    const double budget = options_.cpuPerSenderHour;
    const bool stored = database(
        [answer, run, store, maxQueued, budget] {
            // The queue's length and then the sender's budget are looked at before anything is
            // written, so a run refused by either leaves no row behind. A limit of 10000 refuses
            // the next run once 10000 are waiting.
            if (store->queuedRuns() >= maxQueued) {
                answer->full = true;
                return;
            }
            answer->overBudget = SecondsOverBudget(*store, *run, budget);
            if (answer->overBudget > 0) return;
            // The store may find that it has this run already. It then returns the id it has with
            // `added` false, and the present status is looked up so that the sender learns where
            // the run stands.
            answer->added = store->addRun(*run);
            if (!answer->added.added)
                if (const auto known = store->getRun(answer->added.id))
                    answer->status = known->status;
        },
        response);
    // database() has written the 503 by now.
    if (!stored) return;
    if (answer->full) {
        response.set_header("Retry-After", "60");
        Refuse(response, 503, "too many runs wait to be verified; try again later");
        return;
    }
    if (answer->overBudget > 0) {
        response.set_header("Retry-After", std::to_string(answer->overBudget));
        char words[200];
        std::snprintf(words, sizeof words,
                      "the verification CPU this address or this player's key may take an hour "
                      "(%g s) is spent; try again later",
                      budget);
        Refuse(response, 429, words);
        return;
    }
    // Sending the same run again uses none of the day's bytes and does not wake the verifier, as
    // there is nothing new to play.
    if (answer->added.added) {
        hold->keep();
        verifier_.wake();
    }
    const std::string id = std::to_string(answer->added.id);
    // 202 says that the run waits for its verdict, 200 that it was here before. enterLive counts
    // both as success.
    Json(response, answer->added.added ? 202 : 200,
         "{\"id\": " + id + ", \"status\": \"" + RunStatusName(answer->status) +
             "\", \"url\": \"/api/v1/runs/" + id + "\"}");
}

// Static, because the constructor calls it while the members are still being set up.
LiveLimits Hall::LiveLimitsOf(const HallOptions& options) {
    LiveLimits limits;
    // A live game is bounded by the same size as an upload, so its finished file can pass addRun's
    // size check.
    limits.maxBytes = options.maxBody;
    limits.perSender = options.liveStreamsPerSender;
    limits.streams = options.liveStreams;
    limits.watchersPerGame = options.liveWatchersPerGame;
    limits.watchers = options.liveWatchers;
    limits.silence = std::chrono::seconds(options.liveSilenceSeconds);
    return limits;
}

// Writes the request the player would have sent and passes it to addRun, so signature, name,
// ticket, quota and budget are checked by the same code as for an upload. It does not go through
// screenRun, so the per-address count of runs is not touched.
std::optional<std::int64_t> Hall::enterLive(LiveStream& stream, std::string& reason) {
    Request run;
    run.method = "POST";
    run.path = "/api/v1/runs";
    run.remote_addr = stream.sender();
    // The whole file as it was streamed. The signature below has to hold for exactly these bytes.
    run.body = stream.file();
    // Encoded again only because addRun expects headers and decodes them.
    run.headers.emplace("Brevanox-Player", EncodeBase64Url(stream.key()));
    run.headers.emplace("Brevanox-Name", NameAsUtf8(stream.info().name));
    run.headers.emplace("Brevanox-Signature", EncodeBase64Url(stream.signature()));
    // addRun goes by whether the header is present, so an empty one would be checked as a ticket's
    // id instead of meaning no ticket.
    if (!stream.ticket().empty()) run.headers.emplace("Brevanox-Ticket", stream.ticket());
    Response response;
    addRun(run, response);
    // Parsed without exceptions: a body that is not JSON gives a discarded value, for which
    // contains() is false, and the general reason below is used.
    const auto answer = nlohmann::json::parse(response.body, nullptr, false);
    if ((response.status == 200 || response.status == 202) && answer.contains("id"))
        return answer["id"].get<std::int64_t>();
    reason = answer.is_object() && answer.contains("error")
                 ? "the run was not taken: " + answer["error"].get<std::string>()
                 : "the run was not taken";
    return std::nullopt;
}

void Hall::getRun(std::int64_t id, Response& response) {
    // Both results are shared with the database thread. The inner optional stays empty when there
    // is no such run, which is a 404 and not a failure.
    auto record = std::make_shared<std::optional<RunRecord>>();
    auto version = std::make_shared<std::int64_t>(0);
    Store* store = &store_;
    if (!database(
            [record, version, store, id] {
                *record = store->getRun(id);
                *version = store->boardsVersion();
            },
            response))
        return;
    // Whoever has seen a run entered here sees it on the boards here from then on.
    boardsChanged(*version);
    if (!*record) return Refuse(response, 404, "no such run");
    // The status changes when the verdict comes, so a client that polls this address must not be
    // given a stored answer.
    response.set_header("Cache-Control", "no-store");
    Json(response, 200, RunJson(**record));
}

void Hall::getReplay(std::int64_t id, Response& response) {
    auto replay = std::make_shared<std::optional<std::string>>();
    auto hidden = std::make_shared<bool>(false);
    auto refused = std::make_shared<bool>(false);
    Store* store = &store_;
    if (!database(
            [replay, hidden, refused, store, id] {
                // The record is read before the replay, so that a hidden or refused run can be
                // told from an unknown one: 410 for the first two, 404 for the last. The file
                // itself is fetched only when it will be served.
                const auto record = store->getRun(id);
                if (!record) return;
                *hidden = record->hidden;
                *refused = record->status == RunStatus::Refused;
                if (!*hidden && !*refused) *replay = store->getReplay(id);
            },
            response))
        return;
    if (*hidden) return Refuse(response, 410, "the run was hidden by the hall's operator");
    if (*refused)
        return Refuse(response, 410,
                      "the run was refused and its replay is not kept (its reason is at "
                      "/api/v1/runs/" +
                          std::to_string(id) + ")");
    if (!*replay) return Refuse(response, 404, "no such run");
    response.status = 200;
    // A run's replay never changes (a hidden run's stops being served here, not elsewhere).
    response.set_header("Cache-Control", "public, max-age=86400, immutable");
    response.set_header("Content-Disposition",
                        "attachment; filename=\"brevanox-run-" + std::to_string(id) + ".rep\"");
    // Moving out of the shared object is allowed here because the database work has finished.
    response.set_content(std::move(**replay), "application/octet-stream");
}

void RefusePage(Response& response, int status, const std::string& reason);

void Hall::runPage(std::int64_t id, Response& response) {
    // Read each time, not kept: a run waiting for its verdict changes without the boards.
    auto body = std::make_shared<std::string>();
    Store* store = &store_;
    const std::string publicUrl = options_.publicUrl;
    if (!database(
            [body, store, id, publicUrl] {
                // The body doubles as the result: left empty it means no such run, the bare word
                // "hidden" means a hidden one, and anything else is the finished page.
                const auto run = store->getRun(id);
                if (!run) return;
                if (run->hidden) {
                    *body = "hidden";
                    return;
                }
                std::string name = run->name;
                // Asked with a count of 0, since only the name is wanted and none of the player's
                // runs. When the player is not found, the name stored with the run stands.
                if (const auto player = store->readPlayer({KeyFingerprint(run->playerKey), 0, 0}))
                    name = player->name;  // the latest the player sent
                *body = RunPageHtml(*run, name, store->getPicture(id).has_value(), publicUrl);
            },
            response))
        return RefusePage(response, response.status, "the run cannot be read just now");
    // RefusePage replaces the body, so the word "hidden" itself never reaches a reader.
    if (body->empty() || *body == "hidden")
        return RefusePage(
            response, body->empty() ? 404 : 410,
            body->empty() ? "no such run" : "the run was hidden by the hall's operator");
    response.set_header("Cache-Control", "no-cache");
    response.set_header("Content-Security-Policy", RunPagePolicy());
    response.status = 200;
    response.set_content(std::move(*body), "text/html; charset=utf-8");
}

void Hall::runPicture(std::int64_t id, Response& response) {
    auto picture = std::make_shared<std::optional<std::string>>();
    Store* store = &store_;
    if (!database([picture, store, id] { *picture = store->getPicture(id); }, response)) return;
    // One answer both for a run that does not exist and for one without a picture.
    if (!*picture) return Refuse(response, 404, "no picture of that run");
    response.status = 200;
    // Made once, when the run was verified, and never changed.
    response.set_header("Cache-Control", "public, max-age=86400, immutable");
    response.set_content(std::move(**picture), "image/png");
}

void Hall::listBoards(const Request& request, Response& response) {
    std::string error;
    const auto page =
        ParsePageRequest(Parameter(request, "from"), Parameter(request, "count"), error);
    if (!page) return Refuse(response, 400, error);
    // Today's board is part of the key because the list depends on the date: after midnight UTC
    // the key is a new one, though the boards' version may be the same.
    const std::string today = TodayBoard(UtcDay(NowMillis()));
    const std::string key =
        "boards " + today + " " + std::to_string(page->from) + " " + std::to_string(page->count);
    std::string body;
    // Copied so that the lambda owns the numbers; `page` belongs to this call.
    const PageRequest at = *page;
    if (!cached(
            key,
            [today, at](Store& store) {
                return BoardsJson(ListedBoards(store, today, at.from, at.count));
            },
            body, response))
        return;
    Json(response, 200, std::move(body));
}

// The ranked games of a board that deals tickets (main, today's), or with ?unranked=1 the
// others; every game of any other board (none of them is ranked).
std::optional<bool> RankedOf(const std::string& board, const Request& request) {
    // Three answers: true for ranked games only, false for the unranked, none for no distinction.
    // "main" gives true, "main" with ?unranked=1 gives false, and a board of another name gives
    // none. The parameter is tested first, so it gives false on any board.
    const std::string* unranked = Parameter(request, "unranked");
    if (unranked && *unranked == "1") return false;
    if (board == "main" || board.rfind("today-", 0) == 0) return true;
    return std::nullopt;
}

void Hall::readBoard(const std::string& asked, const Request& request, Response& response) {
    // The lambda and the key below use the resolved id, not the text that was asked for. A bad day
    // is a 400, an id that names no board a 404.
    const auto resolved = ResolveBoardId(asked, Parameter(request, "day"), NowMillis());
    if (!resolved) return Refuse(response, 400, "day= takes a UTC day as YYYY-MM-DD");
    const std::string& board = *resolved;
    if (!IsBoardId(board)) return Refuse(response, 404, "no such board");
    const std::optional<bool> ranked = RankedOf(board, request);
    std::string error;
    const auto page =
        ParsePageRequest(Parameter(request, "from"), Parameter(request, "count"), error);
    if (!page) return Refuse(response, 400, error);
    BoardView view;
    if (!boardView(board, ranked, request, view, false, response)) return;
    std::int64_t from = page->from;
    // Puts the player's row near the middle. Places count from 1 and `from` from 0: place 57 with
    // 20 rows gives 57 - 1 - 10 = 46, so the page shows places 47 to 66. Near the top, place 3
    // would give -8 and starts at 0 instead.
    if (view.around) from = std::max<std::int64_t>(0, *view.around - 1 - page->count / 2);
    // Must name everything that changes the body, or one request would be served another's page.
    // The player's place is left out on purpose: it is added afterwards, so different players can
    // share the stored rows.
    const std::string key = "board " + board + " " + std::to_string(from) + " " +
                            std::to_string(page->count) + " " +
                            (ranked ? (*ranked ? "ranked" : "unranked") : "all") + " " +
                            std::to_string(view.since) + " " + std::to_string(view.until);
    std::string body;
    const BoardQuery query{board, from, page->count, ranked, view.since, view.until};
    if (!cached(
            key,
            [query](Store& store) {
                const auto found = store.readBoard(query);
                if (found) return BoardPageJson(*found, query.ranked.value_or(false));
                // An empty board of a time, or no such board yet: no entry.
                BoardPage empty;
                empty.board = query.board;
                return BoardPageJson(empty);
            },
            body, response))
        return;
    if (view.around) {
        // Which row is the player's, for a page that marks it.
        auto value = nlohmann::json::parse(body, nullptr, false);
        if (!value.is_discarded()) {
            value["place"] = *view.around;
            value["period"] = PeriodName(view.period);
            // Invalid UTF-8 would make a plain dump throw; with this handler it is replaced
            // instead.
            body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
    Json(response, 200, std::move(body));
}

// A refusal of the hall's pages, as a page.
void RefusePage(Response& response, int status, const std::string& reason) {
    // Overwrites the status and body but leaves other headers alone, so the Retry-After set by a
    // database refusal is still sent with the page.
    response.set_header("Content-Security-Policy", HallPolicy());
    response.status = status;
    response.set_content(HallErrorHtml(status, reason), "text/html; charset=utf-8");
}

void Hall::hallPage(const std::string& asked, const Request& request, Response& response) {
    // An empty name asks for the hall's front page, which belongs to no single board; it skips the
    // resolving, the board check and the view below.
    const auto resolved = asked.empty()
                              ? std::optional<std::string>("")
                              : ResolveBoardId(asked, Parameter(request, "day"), NowMillis());
    if (!resolved) return RefusePage(response, 400, "day= takes a UTC day as YYYY-MM-DD");
    const std::string& board = *resolved;
    const std::optional<bool> ranked = RankedOf(board, request);
    std::string error;
    const auto page =
        ParsePageRequest(Parameter(request, "from"), Parameter(request, "count"), error);
    if (!page) return RefusePage(response, 400, error);
    if (!board.empty() && !IsBoardId(board)) return RefusePage(response, 404, "no such board");
    BoardView view;
    if (!board.empty() && !boardView(board, ranked, request, view, true, response)) return;
    const std::string today = TodayBoard(UtcDay(NowMillis()));
    // The front is keyed by today's board too, so the word "front" keeps it apart from that
    // board's own page. Unlike in readBoard, the player's place is in the key, because the page is
    // built from the whole view.
    const std::string key =
        "hall " + (board.empty() ? today : board) + " " + std::to_string(page->from) + " " +
        std::to_string(page->count) + " " + (ranked ? (*ranked ? "ranked" : "unranked") : "all") +
        (board.empty() ? " front" : "") + " " + std::to_string(view.since) + " " +
        std::to_string(view.until) + " " + (view.around ? std::to_string(*view.around) : "-");
    std::string body;
    const PageRequest at = *page;
    if (!cached(
            key,
            [board, today, at, ranked, view](Store& store) {
                return board.empty() ? HallFrontHtml(store, today, at)
                                     : HallBoardHtml(store, board, at, ranked, view);
            },
            body, response)) {
        // The database did not answer: the same words, as a page.
        const std::string reason = response.status == 503
                                       ? "the boards cannot be read just now; try again in a "
                                         "few seconds"
                                       : "the server failed on this request";
        return RefusePage(response, response.status, reason);
    }
    if (board.empty()) {
        const std::string playing = PlayingNowHtml(live_);
        // The games being played go in directly after the opening <main ...> tag, as the first
        // thing in it. When the tag is missing or no game is on, the page goes out unchanged.
        // `body` is a copy, so the stored front page never contains them.
        const std::size_t main = body.find("<main");
        const std::size_t at = main == std::string::npos ? std::string::npos : body.find('>', main);
        if (!playing.empty() && at != std::string::npos) {
            body.insert(at + 1, playing);
            // Its games' scores change with every piece: the page is put together anew each
            // time (its boards still come from the cache).
            response.keep = Keep::No;
        }
    }
    response.set_header("Content-Security-Policy", HallPolicy());
    response.status = 200;
    response.set_content(std::move(body), "text/html; charset=utf-8");
}

bool Hall::boardView(const std::string& board, std::optional<bool> ranked, const Request& request,
                     BoardView& view, bool html, Response& response) {
    // Returns false so that a check can refuse and return in one statement. `html` decides whether
    // the reader gets a page or JSON.
    const auto refuse = [&](int status, const std::string& reason) {
        if (html)
            RefusePage(response, status, reason);
        else
            Refuse(response, status, reason);
        return false;
    };
    const auto period = ParsePeriod(Parameter(request, "period"));
    if (!period) return refuse(400, "period= takes day, week, month or all");
    view.period = *period;
    // The span is fixed here once, and the same two values go into the lookup of the place, the
    // cache key and the board's query.
    std::tie(view.since, view.until) = PeriodSpan(*period, NowMillis());
    const std::string* around = Parameter(request, "around");
    // Without around= no database is needed, and `view.around` stays empty.
    if (!around) return true;
    if (!IsFingerprint(*around))
        return refuse(400, "around= takes a player's fingerprint: eight hex digits");
    auto place = std::make_shared<std::optional<std::int64_t>>();
    Store* store = &store_;
    // The same board, ranking and span as the page will show, so that the place found is a place
    // on that page's list. The range is left at zero because no rows are read.
    const BoardQuery query{board, 0, 0, ranked, view.since, view.until};
    const std::string fingerprint = *around;
    if (!database(
            [place, store, query, fingerprint] {
                // An unknown fingerprint and a known player without a game in this span both leave
                // `place` empty, and get the same 404.
                if (const auto key = store->findPlayer(fingerprint))
                    *place = store->placeOf(query, *key);
            },
            response)) {
        if (html) RefusePage(response, response.status, "the boards cannot be read just now");
        return false;
    }
    if (!*place) return refuse(404, "that player has no game on this board");
    view.around = **place;
    return true;
}

void Hall::playerPage(const std::string& fingerprint, bool html, const Request& request,
                      Response& response) {
    if (!IsFingerprint(fingerprint)) {
        if (html) return RefusePage(response, 404, "no such player");
        return Refuse(response, 404, "no such player (a player is named by eight hex digits)");
    }
    std::string error;
    const auto page =
        ParsePageRequest(Parameter(request, "from"), Parameter(request, "count"), error);
    if (!page) return html ? RefusePage(response, 400, error) : Refuse(response, 400, error);
    const PageRequest at = *page;
    // Read once for both the key and the page. Two readings around midnight could store one day's
    // page under the other day's key.
    const Millis now = NowMillis();
    // The days in a row change with the day, not only with the boards.
    const std::string key = std::string(html ? "player " : "player-json ") + fingerprint + " " +
                            std::to_string(at.from) + " " + std::to_string(at.count) + " " +
                            UtcDay(now);
    std::string body;
    if (!cached(
            key,
            [fingerprint, at, now, html](Store& store) -> std::string {
                const auto found = store.readPlayer({fingerprint, at.from, at.count});
                // An empty body stands for no such player. It is stored like a page, so repeated
                // questions for a missing player do not go to the database until the boards
                // change.
                if (!found) return "";
                return html ? PlayerHtml(*found, at, now) : PlayerJson(*found, at, now);
            },
            body, response)) {
        if (html) RefusePage(response, response.status, "the boards cannot be read just now");
        return;
    }
    if (body.empty()) {
        // Takes back the keeping that cached() has asked for, so the HTTP core does not hold on to
        // the 404.
        response.keep = Keep::No;
        return html ? RefusePage(response, 404, "no such player")
                    : Refuse(response, 404, "no such player");
    }
    response.status = 200;
    if (!html) return response.set_content(std::move(body), "application/json");
    response.set_header("Content-Security-Policy", HallPolicy());
    response.set_content(std::move(body), "text/html; charset=utf-8");
}

void Hall::answerHealth(const Request& request, Response& response) {
    // The path is judged before the method: any other path is a 404 whatever the method, and only
    // /health can give a 405.
    if (request.path != "/health")
        return Refuse(response, 404, "a verifier answers only GET /health");
    if (request.method != "GET" && request.method != "HEAD") {
        response.set_header("Allow", "GET, HEAD");
        return Refuse(response, 405, "GET /health only");
    }
    response.set_header("Cache-Control", "no-store");
    Json(response, 200,
         "{\"role\": \"verifier\", \"verified\": " + std::to_string(verifier_.verified()) +
             ", \"play_seconds\": " + std::to_string(verifier_.playSeconds()) + "}");
}

void Hall::pageFile(const std::string& path, Response& response) {
    const PageFile* file = page_.find(path);
    // The page's files are read once at the start: kept as bytes for as long as the hall runs.
    // A browser keeps them an hour, but asks again for the page itself, which names the rest.
    response.keep = Keep::Always;
    // "/" and the .html files are asked for again each time, so a new build is picked up at once;
    // other files may be up to an hour old in a browser.
    const bool page = path == "/" || path.ends_with(".html");
    response.set_header("Cache-Control", page ? "no-cache" : "public, max-age=3600");
    if (!file) {
        // When the hall has no page files at all, "/" still gives a short page with a link to the
        // boards. Other paths get the usual 404.
        if (path == "/" && page_.empty()) {
            response.set_header("Content-Security-Policy", kHallPolicy);
            response.status = 200;
            response.set_content(
                "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>"
                "Brevanox</title></head><body><p>The game's page is not built here (make web)."
                "</p><p><a href=\"/hall\">World hall of fame</a></p></body></html>\n",
                "text/html; charset=utf-8");
            return;
        }
        return RefusePage(response, 404, "no such page");
    }
    response.set_header("Content-Security-Policy", page_.policy());
    response.status = 200;
    response.set_content(file->bytes, file->type.c_str());
}

// The API is public and takes no cookies, and a run's signature says who sent it: a page of the
// game served from another address (any static host, `make serve`) may call it. The question a
// browser asks before such a call is answered here; true when that was the request.
bool AnswerCrossOrigin(const Request& request, Response& response) {
    // Set before the method is looked at, because the real answer needs this header as much as the
    // preliminary one: without it the browser withholds the answer from the page.
    response.set_header("Access-Control-Allow-Origin", "*");
    if (request.method != "OPTIONS") return false;
    response.set_header("Access-Control-Allow-Methods", "GET, POST");
    // A browser blocks a cross-origin call that carries a custom header not named here, so a new
    // request header of the API has to be added to this list.
    response.set_header("Access-Control-Allow-Headers",
                        "Content-Type, Brevanox-Player, Brevanox-Name, Brevanox-Signature, "
                        "Brevanox-Ticket, Brevanox-Board, Last-Event-ID");
    response.set_header("Access-Control-Max-Age", "600");
    response.status = 204;
    return true;
}

// The hall's figures, to its operator's own machines: loopback and the trusted proxies (the
// sender as the core read it, so a client behind a proxy is not one of them).
void Hall::answerMetrics(const Request& request, Response& response) {
    const auto address = ParseIp(request.remote_addr);
    // An address that cannot be parsed is refused like a foreign one.
    if (!address || !(address->isLoopback() || options_.trustedProxies.trusts(*address)))
        return Refuse(response, 403, "the figures are for the hall's own machines");
    if (request.method != "GET" && request.method != "HEAD") {
        response.set_header("Allow", "GET, HEAD");
        return Refuse(response, 405, "the figures are read with GET");
    }
    MetricsReadings readings;
    readings.playbacks = verifier_.playbacks();
    readings.playbackCpuSeconds = verifier_.cpuSeconds();
    readings.verifierDatabaseErrors = verifier_.databaseErrors();
    auto queued = std::make_shared<long long>(0);
    Store* store = &store_;
    std::string error;
    // Calls the gate directly and not through database(), which would turn a silent database into
    // a 503. The other figures are still worth having then, so only the queue's length is left
    // unset and the error is counted.
    if (gate_.call([queued, store] { *queued = store->queuedRuns(); }, kDatabaseWait, error) ==
        DatabaseGate::Outcome::Done)
        readings.runsQueued = *queued;
    else
        metrics_.databaseError();
    response.set_header("Cache-Control", "no-store");
    response.status = 200;
    response.set_content(metrics_.text(readings), "text/plain; version=0.0.4; charset=utf-8");
}

// The order of the tests matters. The verifier's role comes first and closes off the rest, the
// POST routes come before the check that allows only reads, and the paths are matched last. False
// is returned only for a request whose body is still to be read.
bool Hall::route(const Request& request, Response& response) {
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    const std::string& path = request.path;
    if (options_.role == HallOptions::Role::Verifier) {
        answerHealth(request, response);
        return true;
    }
    // True only for an OPTIONS request; for the others the call just adds its header and routing
    // goes on.
    if (path.starts_with("/api/v1/") && AnswerCrossOrigin(request, response)) return true;
    if (path == "/metrics") {
        answerMetrics(request, response);
        return true;
    }
    if (request.method == "POST" && path == "/api/v1/runs") return screenRun(request, response);
    if (request.method == "POST" && path.starts_with("/api/v1/live"))
        return ScreenLivePost(liveRoutes_, request, response);
    // Without a desk the ticket paths are not known here, and a POST to them gets the 405 below.
    if (desk_) {
        bool forBody = false;
        if (ScreenTicketRequest(request, response, *desk_, ticketsPerAddress_, forBody))
            return true;
        if (forBody) return false;  // answered by the POST handlers below
    }
    if (request.method != "GET" && request.method != "HEAD") {
        response.set_header("Allow", "GET, HEAD");
        Refuse(response, 405, "only runs and tickets can be sent here (POST /api/v1/runs)");
        return true;
    }
    constexpr std::string_view runs = "/api/v1/runs/", boards = "/api/v1/boards",
                               replays = "/runs/", hall = "/hall";
    const std::string_view at = path;
    // The empty branch is meant: the call has written the answer, and the chain must stop there.
    if (AnswerLiveGet(liveRoutes_, request, response)) {
    } else if (at.substr(0, 6) == "/live/" && IsLiveId(at.substr(6))) {
        pageFile("/watch.html", response);  // the same viewer, on a game being played
    } else if (at.substr(0, runs.size()) == runs) {
        if (const auto id = ParseRunId(at.substr(runs.size())))
            getRun(*id, response);
        else
            Refuse(response, 404, "no such run");
    } else if (at == boards) {
        listBoards(request, response);
    } else if (at.substr(0, boards.size() + 1) == std::string(boards) + "/") {
        readBoard(std::string(at.substr(boards.size() + 1)), request, response);
    } else if (at.substr(0, replays.size()) == replays && at.size() > replays.size() + 4 &&
               at.substr(at.size() - 4) == ".rep") {
        // Cuts the prefix of 6 and the ending of 4 characters: "/runs/12.rep" has 12, which leaves
        // the 2 of "12". The length test above requires at least one character for the id, so
        // "/runs/.rep" does not come here.
        const auto id = ParseRunId(at.substr(replays.size(), at.size() - replays.size() - 4));
        if (id)
            getReplay(*id, response);
        else
            Refuse(response, 404, "no such run");
    } else if (at.substr(0, replays.size()) == replays && at.size() > replays.size() + 4 &&
               at.substr(at.size() - 4) == ".png") {
        const auto id = ParseRunId(at.substr(replays.size(), at.size() - replays.size() - 4));
        if (id)
            runPicture(*id, response);
        else
            Refuse(response, 404, "no such run");
    } else if (at.substr(0, replays.size()) == replays && ParseRunId(at.substr(replays.size()))) {
        // Tested after the two endings, so by now the rest of the path is the bare id. The
        // condition has parsed it already, so the result is there to be taken.
        runPage(*ParseRunId(at.substr(replays.size())), response);
    } else if (at.substr(0, 7) == "/watch/" && ParseRunId(at.substr(7))) {
        pageFile("/watch.html", response);  // the viewer of runs: it reads the run's id itself
    } else if (at.substr(0, 16) == "/api/v1/players/") {
        playerPage(std::string(at.substr(16)), false, request, response);
    } else if (at.substr(0, 9) == "/players/") {
        playerPage(std::string(at.substr(9)), true, request, response);
    } else if (at == hall || at == "/hall/") {
        hallPage("", request, response);
    } else if (at.substr(0, hall.size() + 1) == "/hall/") {
        hallPage(std::string(at.substr(hall.size() + 1)), request, response);
    } else {
        // Whatever matched nothing is looked up among the page's files, which also gives the 404
        // for unknown paths.
        pageFile(path, response);
    }
    return true;
}

// The whole request: a read (GET, HEAD), or a run or a ticket past its screen with its body.
void Hall::answer(Request& request, Response& response) {
    // A read has no body to wait for, so route does the whole work and its result tells nothing
    // new here.
    if (request.method == "GET" || request.method == "HEAD") {
        route(request, response);
        return;
    }
    // These paths have passed their screens in route, where the limits on headers and rates were
    // applied; here only the body is left to judge.
    if (request.path == "/api/v1/runs") return addRun(request, response);
    if (request.path.starts_with("/api/v1/live"))
        return AnswerLivePost(liveRoutes_, request, response);
    if (desk_ && request.path.rfind("/api/v1/tickets", 0) == 0)
        return AnswerTicketPost(request, response, *desk_);
    Refuse(response, 404, "no such request");
}

}  // namespace

// The file of an SQLite database URL ("sqlite:PATH" or a plain path); none for another kind.
std::optional<std::string> SqlitePathOf(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) return url.substr(7);
    if (url.find("://") != std::string::npos) return std::nullopt;
    return url;
}

int Serve(const HallOptions& given, Store& store) {
    // This hall's own folder for its playbacks' directories: what its killed self left there
    // goes now.
    std::string error;
    // Held until Serve returns, since the playbacks make their directories in it. If it cannot be
    // held the hall does not start.
    const ScratchFolder scratch(given.limits.scratch, given.database, error);
    if (!scratch.held()) {
        std::fprintf(stderr, "brevanox-hall: %s\n", error.c_str());
        return 1;
    }
    if (scratch.leftoversRemoved() > 0)
        std::fprintf(stderr,
                     "brevanox-hall: removed %d playback directories a killed hall left in %s\n",
                     scratch.leftoversRemoved(), scratch.path().c_str());
    // A copy, so that the scratch path can be replaced. It lives as long as Serve runs, which
    // Hall's reference and the core's pointer to the trusted proxies depend on.
    HallOptions options = given;
    options.limits.scratch = scratch.path();
    // What the system offers is only reported: the hall starts with weaker walls too, and this
    // line in the log is where an operator can see it.
    const SandboxSupport sandbox = ProbeSandbox();
    const std::string network =
        sandbox.networkNamespace
            ? std::string("a network namespace of their own (no network)") +
                  (sandbox.pidNamespace ? " and a PID namespace of their own" : "")
            : "the server's network (no namespace could be made here)";
    const std::string files =
        sandbox.landlockAbi > 0
            ? "Landlock ABI " + std::to_string(sandbox.landlockAbi) +
                  " (no file but their own directory, the game and the system's libraries)"
            : std::string("no Landlock (they reach the files ") +
                  (::geteuid() == 0 ? "the user nobody" : "this server's user") + " may)";
    std::fprintf(stderr, "brevanox-hall: playbacks run in %s, with %s\n", network.c_str(),
                 files.c_str());
    // The game must start in its walls here, or every run would be refused for it: a file
    // that is only a replay's magic must come back as no replay, with a report.
    const bool verifies = options.role != HallOptions::Role::Front;
    // A front has no use for the game and skips the trial; its empty outcome is not looked at,
    // since the check below asks for `verifies` first.
    const PlaybackOutcome probe =
        verifies ? PlayBack(options.limits, "BREVANOX REPLAY\n", {}) : PlaybackOutcome{};
    if (verifies && !probe.ran) {
        std::fprintf(stderr, "brevanox-hall: the game %s cannot play replays back here: %s\n%s",
                     options.limits.program.c_str(), probe.failure.c_str(), probe.errors.c_str());
        return 1;
    }

    VerifierOptions verifying;
    verifying.limits = options.limits;
    // hardware_concurrency may return 0 when the number of cores is not known; the maximum makes
    // that one verifier.
    verifying.verifiers = options.verifiers > 0
                              ? options.verifiers
                              : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    verifying.leaseMillis = options.leaseSeconds * 1000LL;
    // Ranked games need the tickets' table and the server's key: beside an SQLite database by
    // default; halls sharing a PostgreSQL database share one key file, named by --server-key.
    std::unique_ptr<TicketStore> tickets;
    std::optional<ServerKey> key;
    std::optional<TicketDesk> desk;
    std::string keyPath = options.serverKey;
    // An SQLite hall always gets tickets, with a key file beside the database if none is named.
    // For PostgreSQL they are opened only when a key file is given, since each hall of that
    // database has to use the same one.
    if (const auto path = SqlitePathOf(options.database)) {
        tickets = OpenSqliteTickets(*path, error);
        if (keyPath.empty()) keyPath = ServerKeyPathFor(*path);
    } else if (!keyPath.empty()) {
        tickets = OpenPostgresTickets(options.database);
    }
    if (tickets) key = ServerKey::LoadOrMake(keyPath, error);
    // Three ways on: store and key are there and tickets are dealt; something failed and the hall
    // stops; or no key was named for PostgreSQL and the runs are unranked. The last two are told
    // apart by `error` alone, so it has to be empty here unless one of the openings above failed.
    if (tickets && key) {
        desk.emplace(*tickets, *key, options.ticketSlack);
        verifying.tickets = &*desk;
    } else if (!error.empty()) {
        std::fprintf(stderr, "brevanox-hall: %s\n", error.c_str());
        return 1;
    } else {
        std::fprintf(stderr,
                     "brevanox-hall: no --server-key, so this hall deals no tickets and every "
                     "run is unranked (give every hall of the database the same key file)\n");
    }
    Verifier verifier(store, verifying);
    // Live games played back as they come, in the playbacks' walls, where the hall answers.
    LivePlaybackOptions following;
    following.limits = options.limits;
    // The default of -1 takes the limit on live games, so 500 streams may have 500 playbacks; 0
    // turns them off.
    following.most = options.livePlaybacks >= 0 ? options.livePlaybacks : options.liveStreams;
    following.tickets = desk ? &*desk : nullptr;
    LivePlaybacks playbacks(following);
    const bool answers = options.role != HallOptions::Role::Verifier;
    // A verifier gets no playbacks, as it takes in no live games.
    Hall hall(options, store, verifier, desk ? &*desk : nullptr, answers ? &playbacks : nullptr);
    if (!hall.ready()) return 1;
    // Set before the verifier starts. The callback refers to `hall`, so the verifier has to be
    // stopped before the hall is gone; the end of this function sees to that.
    verifier.onVerdict([&hall](std::int64_t version) { hall.boardsChanged(version); });

    CoreOptions core;
    core.host = options.host;
    core.port = options.port;
    core.workers = options.workers;
    core.perAddress = options.connectionsPerAddress;
    core.requestDeadline = std::chrono::seconds(options.requestDeadlineSeconds);
    core.readTimeout = std::chrono::seconds(options.readTimeoutSeconds);
    core.maxBody = options.maxBody;
    core.bodiesInFlight = options.bodiesInFlight;
    if (!options.trustedProxies.empty()) core.proxies = &options.trustedProxies;
    core.metrics = &hall.metrics();
    if (!options.accessLog.empty()) core.accessLog = &hall.accessLog();
    EventServer server(core, hall);
    std::string why;
    // The port is taken before any thread of this function starts, so an address already in use
    // ends the program with nothing to undo.
    if (!server.listen(why)) {
        std::fprintf(stderr, "brevanox-hall: cannot listen on %s:%d: %s\n", options.host.c_str(),
                     options.port, why.c_str());
        return 1;
    }
    SayHowManyConnections(options.connectionsPerAddress);
    // Zeroed, so no flags are set and no further signals are blocked while the handler runs.
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    // Writing to a connection the other side has closed raises SIGPIPE, which would end the whole
    // process; ignored, the write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);

    if (verifies) verifier.start();
    if (answers) playbacks.start();
    std::thread boards([&hall] { hall.watchBoards(); });
    // On SIGTERM: no new connections, the answers under way finished (10 s at most), then the
    // runs being played given back by the verifier's stop.
    std::thread stopper([&server] {
        while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // At most about 50 ms after the flag is raised. The call comes from this thread because
        // the main one is inside server.run() until then.
        server.stop(std::chrono::seconds(10));
    });
    std::printf("brevanox-hall: listening on http://%s/\n", server.where().c_str());
    // Through a pipe stdout is buffered, and a program waiting for this line would otherwise not
    // see it while the server runs.
    std::fflush(stdout);
    server.run();
    // The loop may also have ended without a signal. The two threads joined next wait for this
    // flag, so without it the joins would never return.
    gStop = true;
    stopper.join();
    boards.join();
    // The playbacks and the verifier stop only when no request is being served any more, and while
    // the hall, the desk and the store they use still exist.
    playbacks.stop();
    verifier.stop();
    return 0;
}

}  // namespace brevanox::hall
