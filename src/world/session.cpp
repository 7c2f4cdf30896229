#include "world/session.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/saved_game.h"
#include "state/game.h"

namespace brevanox {

namespace {

constexpr auto kNoticeTime = std::chrono::seconds(5);
// A piece of a streamed game at least this often: watchers follow a couple of seconds behind.
constexpr auto kPieceEvery = std::chrono::milliseconds(1500);
// The same on the game's own clock (a script's runs far ahead of the wall's).
constexpr float kPieceEveryPlayed = 1.5f;
constexpr std::size_t kMaxOutboxFile = 16u << 20;

std::optional<std::string> ReadOutboxFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxOutboxFile) return std::nullopt;
    }
    return bytes;
}

}  // namespace

BackgroundJobs::BackgroundJobs() : thread_([this] { run(); }) {}

BackgroundJobs::~BackgroundJobs() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundJobs::add(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

bool BackgroundJobs::drain(double seconds) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [this] { return jobs_.empty() && !busy_; });
}

void BackgroundJobs::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

WorldSession::WorldSession(Options options)
    : options_(std::move(options)), outbox_(options_.outbox) {
    // Runs left from an earlier time go first, without their tickets: their time has passed.
    for (const std::string& path : outbox_.waiting())
        runs_.add([this, path] {
            if (auto replay = ReadOutboxFile(path)) send(std::move(*replay), path, {});
        });
    takeTicketLater();
}

WorldSession::~WorldSession() = default;

void WorldSession::attach(replay::RecordingPlatform& recorder, const Game& game) {
    recorder_ = &recorder;
    game_ = &game;
}

void WorldSession::takeTicketLater() {
    {
        std::lock_guard lock(mutex_);
        if (asking_ || ready_) return;
        asking_ = true;
    }
    tickets_.add([this] {
        std::string error;
        auto ticket = TakeTicket(options_.player.base, options_.board, error, &tickets_.stopping());
        {
            std::lock_guard lock(mutex_);
            asking_ = false;
            ready_ = std::move(ticket);
        }
        ticketCame_.notify_all();
    });
}

std::optional<float> WorldSession::dealSeed() {
    const auto seed = chooseSeed();
    beginStream(ticketInPlay_.id);
    return seed;
}

std::optional<float> WorldSession::chooseSeed() {
    gameOpen_ = true;
    ticketInPlay_ = {};
    // A game of other rules takes no ticket: it goes unranked to the board of its rules, and
    // the ticket waits for the next game of the default rules.
    if (!game_ || !PlaysDefaultRules(game_->settings)) {
        showNow("unranked game: its rules are not the default ones");
        return std::nullopt;
    }
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(options_.dealSeconds);
    std::optional<Ticket> ticket;
    bool dealing = false;
    {
        std::unique_lock lock(mutex_);
        if (!ready_ && asking_) {
            dealing = true;
            // A ticket on its way (a game begun right after the last) is waited for, within
            // the same few seconds.
            lock.unlock();
            showNow("dealing...");
            lock.lock();
            // A script's run, faster than any player, waits longer: its games take no time.
            const auto waitUntil = options_.scripted
                                       ? std::chrono::steady_clock::now() + std::chrono::seconds(10)
                                       : until;
            ticketCame_.wait_until(lock, waitUntil, [this] { return !asking_; });
        }
        ticket = std::move(ready_);
        ready_.reset();
    }
    if (!ticket) {
        showNow("unranked game: no ticket came in time");
        takeTicketLater();
        return std::nullopt;
    }
    if (!dealing) showNow("dealing...");
    std::string error;
    const auto left =
        options_.scripted
            ? std::chrono::seconds(options_.dealSeconds)
            : std::chrono::ceil<std::chrono::seconds>(until - std::chrono::steady_clock::now());
    const auto seed = StartTicket(options_.player.base, ticket->id, std::max<long>(1, left.count()),
                                  error, &tickets_.stopping());
    takeTicketLater();
    if (!seed) {
        showNow("unranked game: the hall did not deal it in time");
        return std::nullopt;
    }
    showNow(ticket->board == "today" ? "ranked game: today's challenge" : "ranked game");
    ticketInPlay_.id = ticket->id;
    if (options_.board == "today" && options_.title) {
        options_.title("Brevanox - today's challenge");
        titled_ = true;
    }
    return seed;
}

void WorldSession::gameEnded() {
    if (ticketInPlay_.id.empty() || ticketInPlay_.end) return;
    auto end = std::make_shared<TicketEnd>();
    end->at = std::chrono::steady_clock::now();
    ticketInPlay_.end = end;
    tickets_.add([this, id = ticketInPlay_.id, end] {
        const bool heard = EndTicket(options_.player.base, id, &tickets_.stopping());
        {
            std::lock_guard lock(end->mutex);
            end->done = true;
            end->heard = heard;
        }
        end->changed.notify_all();
    });
}

std::string WorldSession::TicketToSend(const RunTicket& ticket) {
    if (ticket.id.empty() || !ticket.end) return ticket.id;  // no end: the run is the end
    TicketEnd& end = *ticket.end;
    std::unique_lock lock(end.mutex);
    end.changed.wait_for(lock, std::chrono::seconds(12), [&end] { return end.done; });
    if (end.heard) return ticket.id;
    // Within a second of the game's end the run itself stands for it.
    return std::chrono::steady_clock::now() - end.at < std::chrono::seconds(1) ? ticket.id : "";
}

void WorldSession::menuReached() {
    if (!gameOpen_ || !recorder_) return;
    gameOpen_ = false;
    if (std::exchange(titled_, false) && options_.title) options_.title("");
    // The game's own run goes; the next game's begins here, at the menu, from the state the
    // game left.
    if (options_.scripted) tickets_.drain(10);
    // The stream's last piece first: it seals the records so far, and the run is then cut
    // after them, as the piece's tail is.
    std::string last =
        streaming_ && !streamOpening_ ? recorder_->gameLivePiece(liveMark_) : std::string();
    std::string run = recorder_->gameRunSoFar();
    auto streamed = endStream(last, run);
    send(std::move(run), "", std::exchange(ticketInPlay_, {}), std::move(streamed));
    recorder_->startGameRun(SaveGame(*game_));
}

void WorldSession::beginStream(const std::string& ticket) {
    if (!recorder_) return;
    // The first piece waits for the game's first look at the keyboard: a run so far is cut
    // where the game looks, never in the middle of its seeding.
    streamOpening_ = true;
    streaming_ = true;
    streamTicket_ = ticket;
    liveMark_ = {};
}

void WorldSession::openStream() {
    streamOpening_ = false;
    lastPiece_ = std::chrono::steady_clock::now();
    lastPieceClock_ = recorder_->lastClock();
    looksSincePiece_ = 0;
    std::string piece = recorder_->gameLivePiece(liveMark_);
    live_.add([this, piece = std::move(piece), ticket = streamTicket_,
               board = game_ && PlaysDefaultRules(game_->settings) ? "main" : ""]() {
        liveSender_.begin(piece, ticket, board);
        // Where anyone may watch it, for the player to pass on.
        if (liveSender_.live() && options_.report)
            options_.report("brevanox: watch it live at " + options_.player.base + "/live/" +
                            liveSender_.id());
    });
}

void WorldSession::streamPiece() {
    looksSincePiece_ = 0;
    lastPiece_ = std::chrono::steady_clock::now();
    lastPieceClock_ = recorder_->lastClock();
    live_.add([this, piece = recorder_->gameLivePiece(liveMark_)] { liveSender_.add(piece); });
}

std::shared_future<std::string> WorldSession::endStream(std::string piece, const std::string& run) {
    if (!std::exchange(streaming_, false) || std::exchange(streamOpening_, false)) return {};
    // The last piece rebuilds the run byte for byte: the run's own cut is the piece's tail.
    auto entered = std::make_shared<std::promise<std::string>>();
    std::shared_future<std::string> future = entered->get_future().share();
    live_.add([this, piece = std::move(piece), run, entered] {
        entered->set_value(liveSender_.end(piece, run));
    });
    if (options_.scripted) live_.drain(10);
    return future;
}

void WorldSession::programEnded() {
    if (!gameOpen_ || !recorder_) return;
    gameOpen_ = false;
    if (options_.scripted) tickets_.drain(10);
    send(recorder_->gameRunFile(), "", std::exchange(ticketInPlay_, {}));
}

void WorldSession::send(std::string replay, std::string path, RunTicket ticket,
                        std::shared_future<std::string> streamed) {
    if (path.empty()) {
        // From the game's thread: everything, the outbox's file included, happens in the
        // background.
        runs_.add([this, replay = std::move(replay), ticket = std::move(ticket),
                   streamed = std::move(streamed)]() mutable {
            const std::string kept = outbox_.keep(replay);
            send(std::move(replay), kept.empty() ? "-" : kept, std::move(ticket),
                 std::move(streamed));
        });
        return;
    }
    // A game streamed to its end was entered by its stream: only its verdict is waited for.
    std::string enteredAs;
    if (streamed.valid() &&
        streamed.wait_for(std::chrono::seconds(15)) == std::future_status::ready)
        enteredAs = streamed.get();
    const SendOutcome outcome = SendRun(options_.player, replay, TicketToSend(ticket),
                                        options_.verdictSeconds, &runs_.stopping(), enteredAs);
    const bool kept = path != "-";
    if (kept && outcome.kind == SendOutcome::Kind::Refused && outcome.runId.empty())
        outbox_.refused(path);  // the server would not take it at all
    else if (kept && outcome.kind != SendOutcome::Kind::Waiting)
        outbox_.sent(path);
    std::string line = "brevanox: " + options_.player.base + ": " + OutcomeLine(outcome);
    if (outcome.kind == SendOutcome::Kind::Waiting && kept) line += " (" + path + ")";
    post(OutcomeNotice(outcome), line);
}

void WorldSession::showNow(const std::string& notice) {
    if (options_.notice) options_.notice(notice);
    noticeShown_ = true;
    noticeAt_ = std::chrono::steady_clock::now();
}

void WorldSession::post(const std::string& notice, const std::string& line) {
    if (options_.report) options_.report(line);
    if (options_.desktopNotice) options_.desktopNotice(notice);
    std::lock_guard lock(mutex_);
    noticeText_ = notice;
    noticeWaiting_ = true;
}

void WorldSession::looked() {
    if (streamOpening_) openStream();
    if (streaming_ && (++looksSincePiece_ & 63) == 0) {
        const float played = recorder_->lastClock() - lastPieceClock_;
        if (played >= kPieceEveryPlayed || played < 0 ||
            std::chrono::steady_clock::now() - lastPiece_ >= kPieceEvery)
            streamPiece();
    }
    if (noticeWaiting_.load(std::memory_order_relaxed)) {
        std::string text;
        {
            std::lock_guard lock(mutex_);
            text = std::move(noticeText_);
            noticeWaiting_ = false;
        }
        if (options_.notice) options_.notice(text);
        noticeShown_ = true;
        noticeAt_ = std::chrono::steady_clock::now();
    } else if (noticeShown_ && std::chrono::steady_clock::now() - noticeAt_ > kNoticeTime) {
        noticeShown_ = false;
        if (options_.notice) options_.notice("");
    }
}

void WorldSession::awaitTicket(double seconds) {
    tickets_.drain(seconds);
}

void WorldSession::finish(double seconds) {
    live_.drain(seconds / 3);
    runs_.drain(seconds);
}

}  // namespace brevanox
