#pragma once
// The window's (or a script's) link to the world hall of fame while the program runs. A ticket
// is taken from the server ahead of time; as a game of the default rules begins, the session
// starts the ticket and the server's answer brings the seed the game is dealt (a ranked game).
// That is the one wait on the game's thread: a few seconds at most, "dealing..." in the title,
// the game's pictures unchanged; no answer in time and the game is unranked. The session tells
// the server when the game ends, and once the game and its name entry are over hands the
// game's own run (from the menu before it, with the state it began with, to the menu after its
// name entry) to a background thread that keeps it in the outbox and sends it. Nothing else
// waits for the network on the game's thread. What comes back is shown through `notice` on
// the game's own thread, for a few seconds.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/replay/dealt_chance_platform.h"
#include "platform/replay/recording_platform.h"
#include "world/live_sender.h"
#include "world/places.h"
#include "world/send.h"

namespace brevanox {

struct Game;

// One thread running jobs in order; a job still running at the end is told to stop.
class BackgroundJobs {
public:
    BackgroundJobs();
    ~BackgroundJobs();
    void add(std::function<void()> job);
    // Waits until every job is done or `seconds` have passed; true when all are done.
    bool drain(double seconds);
    const std::atomic<bool>& stopping() const { return stop_; }

private:
    void run();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class WorldSession final : public replay::SeedDealer {
public:
    struct Options {
        WorldPlayer player;
        std::string board = "main";  // the tickets' board: "main", or "today" (--challenge)
        std::string outbox;
        double verdictSeconds = 30;
        // How long a ranked game may wait for its seed as it begins.
        long dealSeconds = 3;
        // Shows a few words of what came back ("" takes them away again).
        std::function<void(const std::string&)> notice;
        // One line per run sent (to standard error).
        std::function<void(const std::string&)> report;
        // The window's own title while a game plays ("" gives back the program's own): says
        // when the game is today's challenge.
        std::function<void(const std::string&)> title;
        // The desktop's notification of the same words as `notice`, from the sender's thread
        // (none: not shown).
        std::function<void(const std::string&)> desktopNotice;
        // A script's run, on a clock of its own that no network can keep up with: each game
        // waits for the ticket asked for it, and each run goes once its game's start has been
        // told (in the window both happen long before they are needed).
        bool scripted = false;
    };
    explicit WorldSession(Options options);
    ~WorldSession() override;

    // The run's recorder and game, before the run starts.
    void attach(replay::RecordingPlatform& recorder, const Game& game);
    // At the program's end: a game still open goes too, with its run to the program's end.
    void programEnded();
    // Waits up to `seconds` for the first ticket (a script's run, which cannot wait later).
    void awaitTicket(double seconds);
    // Waits up to `seconds` for what is being sent; what is left stays in the outbox.
    void finish(double seconds);

    std::optional<float> dealSeed() override;
    void gameEnded() override;
    void menuReached() override;
    void looked() override;

private:
    // The end of a ranked game as the server heard it, told by the thread that sent it.
    struct TicketEnd {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool heard = false;
        std::chrono::steady_clock::time_point at;
    };
    // The ticket of a run about to be sent: its id, and its game's end if one was sent.
    struct RunTicket {
        std::string id;
        std::shared_ptr<TicketEnd> end;
    };
    void takeTicketLater();
    // The game being played, streamed: its first piece as it begins, a piece every second and
    // a half of play (on the wall's clock or the game's, whichever comes first), the last at its
    // end.
    void beginStream(const std::string& ticket);
    void openStream();
    void streamPiece();
    // The run's id as the stream's end entered it (or "", once known).
    std::shared_future<std::string> endStream(std::string piece, const std::string& run);
    // The seed of the game that begins: its ticket's, or none.
    std::optional<float> chooseSeed();
    void send(std::string replay, std::string path, RunTicket ticket,
              std::shared_future<std::string> streamed = {});
    // The ticket to send with a run: its own, unless its game's end never reached the server
    // and the run comes too long after it (the run's arrival would then stand for the end, and
    // the game would be refused): the run then goes unranked.
    static std::string TicketToSend(const RunTicket& ticket);
    void post(const std::string& notice, const std::string& line);
    void showNow(const std::string& notice);

    Options options_;
    Outbox outbox_;
    replay::RecordingPlatform* recorder_ = nullptr;
    const Game* game_ = nullptr;

    std::mutex mutex_;
    std::condition_variable ticketCame_;
    std::optional<Ticket> ready_;  // taken ahead, for the next game of the default rules
    bool asking_ = false;          // a ticket is being taken
    std::string noticeText_;
    std::atomic<bool> noticeWaiting_{false};

    // The game's thread only.
    bool gameOpen_ = false;
    RunTicket ticketInPlay_;
    bool titled_ = false;  // the title says the game is today's challenge
    bool noticeShown_ = false;
    std::chrono::steady_clock::time_point noticeAt_;
    bool streaming_ = false;
    bool streamOpening_ = false;  // the first piece goes at the next look
    std::string streamTicket_;
    replay::RecordingWriter::LiveMark liveMark_;
    std::chrono::steady_clock::time_point lastPiece_;
    long looksSincePiece_ = 0;
    float lastPieceClock_ = 0;

    // Tickets and starts on a thread of their own, so that a run being sent never holds up
    // the start of a game.
    BackgroundJobs tickets_;
    BackgroundJobs runs_;
    // The stream's pieces, in order, on a thread of their own (its sender is that thread's).
    LiveSender liveSender_{options_.player};
    BackgroundJobs live_;
};

}  // namespace brevanox
