#include "hall/live/live_playbacks.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "hall/live/follow_line.h"
#include "hall/verify/playback_report.h"

namespace brevanox::hall {

namespace {

using Clock = std::chrono::steady_clock;

// The CPU clocks are looked at this often, as a verifier's playback's are.
constexpr int kLookMillis = 50;

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The run so far, written beside the file the child reads and put in its place whole: the child
// never reads half of one. The directory is the child's: the name is made anew, never opened
// as whatever the child may have left there (a link would lead the hall's write elsewhere).
bool Replace(const std::string& directory, const std::string& file) {
    const std::string next = directory + "/run.rep.next";
    ::unlink(next.c_str());
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, file);
    return ::close(fd) == 0 && written &&
           ::rename(next.c_str(), (directory + "/run.rep").c_str()) == 0;
}

std::string Unchecked(const std::string& why) {
    return why + ": its run is checked at its end only";
}

}  // namespace

struct LivePlaybacks::Follow {
    std::shared_ptr<LiveStream> stream;
    ShutInChild child;
    std::string written;       // what the child wrote and is not yet a whole line
    bool inFlight = true;      // it plays the file it was given last, and has not said so yet
    bool more = false;         // a piece came since then
    LiveSnapshot fed;          // where the stream stood when it was made, and when that piece came
    std::size_t fedBytes = 0;  // the file's size
    std::optional<Millis> ticketStarted;
    std::optional<Clock::time_point> streamEnded;  // from then on the usual wall time
    bool outputClosed = false;
    bool done = false;
    bool wake = true;       // something happened to it: it is looked at on the next round
    Clock::time_point due;  // and at this time anyway (its CPU clock, its wall, its stream)
};

LivePlaybacks::LivePlaybacks(LivePlaybackOptions options) : options_(std::move(options)) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Every child's output and end in one epoll set, each added once: a round costs what
    // happened, not how many children there are.
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
}

LivePlaybacks::~LivePlaybacks() {
    stop();
    for (int fd : {wake_, epoll_})
        if (fd >= 0) ::close(fd);
}

void LivePlaybacks::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void LivePlaybacks::stop() {
    stopping_ = true;
    const std::uint64_t one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
    }
    if (thread_.joinable()) thread_.join();
}

void LivePlaybacks::grew(const std::shared_ptr<LiveStream>& stream) {
    {
        std::lock_guard lock(mutex_);
        grown_.push_back(stream);
    }
    const std::uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
    }
}

void LivePlaybacks::begin(const std::shared_ptr<LiveStream>& stream,
                          std::vector<std::unique_ptr<Follow>>& follows) {
    if (static_cast<int>(follows.size()) >= options_.most) {
        stream->setUnchecked(Unchecked("the hall plays back " + std::to_string(options_.most) +
                                       " live games already"));
        return;
    }
    auto follow = std::make_unique<Follow>();
    follow->stream = stream;
    follow->fed = stream->snapshot();
    follow->fedBytes = follow->fed.file.size();
    char perHour[32];
    std::snprintf(perHour, sizeof perHour, "%g", options_.limits.cpuSecondsPerHour);
    ShutInPlan plan;
    plan.arguments = {"--replay", "run.rep",    "--headless",     "--follow",
                      "--report", "report.txt", "--cpu-per-hour", perHour};
    // The game holds itself to what the recording's clock covers, raising its own limit as the
    // run grows; the kernel's wall stands above the most any stream's bytes can buy.
    plan.cpuLimitSeconds = options_.limits.cpuCapSeconds + 1;
    plan.piped = true;
    std::string failure;
    if (!StartShutIn(options_.limits, follow->fed.file, plan, follow->child, failure)) {
        stream->setUnchecked(Unchecked(failure));
        return;
    }
    follow->fed.file.clear();
    if (follow->fed.ended) follow->streamEnded = Clock::now();
    for (int fd : {follow->child.output, follow->child.pidfd}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = follow.get();
        if (fd >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    }
    follows.push_back(std::move(follow));
}

void LivePlaybacks::takeGrown(std::vector<std::unique_ptr<Follow>>& follows) {
    std::vector<std::shared_ptr<LiveStream>> grown;
    {
        std::lock_guard lock(mutex_);
        grown.swap(grown_);
    }
    for (const auto& stream : grown) {
        if (const auto known = followed_.find(stream.get()); known != followed_.end()) {
            known->second->more = known->second->wake = true;
            continue;
        }
        // A stream is followed from its first piece, or never.
        if (stream->play().unchecked.empty() && stream->play().checked == 0 && !stream->over()) {
            begin(stream, follows);
            if (!follows.empty() && follows.back()->stream == stream)
                followed_[stream.get()] = follows.back().get();
        }
    }
}

void LivePlaybacks::feed(Follow& follow) {
    LiveSnapshot now = follow.stream->snapshot();
    // The whole run plays to its end without a line: the run so far before it is played first,
    // so that the last piece of play is held against the hall's clock too.
    if (now.ended)
        if (auto before = follow.stream->beforeEnd(); before && before->offset > follow.fed.offset)
            now = std::move(*before);
    if (!Replace(follow.child.directory, now.file) || !WriteAll(follow.child.input, "more\n")) {
        const int failure = errno;
        // A child that has ended takes no line: its end says why.
        int status = 0;
        if (::waitpid(follow.child.pid, &status, WNOHANG) == follow.child.pid) {
            readLines(follow);
            if (!follow.done) conclude(follow, status);
            return;
        }
        // Only the child could have put a file where the hall writes (the game never does).
        if (failure == EEXIST)
            return cut(follow, "the playback's directory was not as the hall left it");
        follow.stream->setUnchecked(Unchecked("the hall could not hand its playback the run"));
        end(follow);
        return;
    }
    follow.fedBytes = now.file.size();
    const bool whole = now.ended;
    follow.fed = std::move(now);
    follow.fed.file.clear();  // the child has it; its size is all the hall needs again
    follow.inFlight = true;
    follow.more = !whole && follow.stream->over();  // the end came: it is next
}

void LivePlaybacks::forget(Follow& follow) {
    // Out of the set before its descriptors close: a copy of one held a moment by another
    // child being started would keep it there.
    for (int fd : {follow.child.output, follow.child.pidfd})
        if (fd >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
}

void LivePlaybacks::end(Follow& follow) {
    if (follow.done) return;
    KillShutIn(follow.child);
    int status = 0;
    ::waitpid(follow.child.pid, &status, 0);
    forget(follow);
    CloseShutIn(follow.child);
    follow.done = true;
}

void LivePlaybacks::cut(Follow& follow, const std::string& reason) {
    follow.stream->condemn(reason);
    end(follow);
}

bool LivePlaybacks::heard(Follow& follow, std::string_view text) {
    if (!text.starts_with("live ")) return true;  // anything else the game says is not ours
    const auto line = ReadFollowLine(text);
    // One line for each file it was given, of that file's size.
    if (!line || !follow.inFlight || line->bytes != follow.fedBytes) {
        cut(follow, "the playback wrote what no follow of a run writes");
        return false;
    }
    follow.inFlight = false;
    LiveStream& stream = *follow.stream;
    stream.setPlay(line->score, line->level, line->blocks, follow.fed.offset);
    // The whole run ends at this cut (the end frame adds nothing to the file): no more follows,
    // and the child ends the run there, its report written.
    if (follow.fed.ended && follow.child.input >= 0) {
        ::close(follow.child.input);
        follow.child.input = -1;
    }
    // A ranked game's play so far against the hall's clock since its ticket's start, at the
    // arrival of the piece that made the file.
    if (options_.tickets && !stream.ticket().empty() && line->games > 0) {
        try {
            if (!follow.ticketStarted)
                follow.ticketStarted = options_.tickets->startedAt(stream.ticket());
            if (follow.ticketStarted) {
                const std::string ahead =
                    RuleOnPlaySoFar(*follow.ticketStarted, follow.fed.arrivedMillis, line->play,
                                    options_.tickets->slack());
                if (!ahead.empty()) {
                    // The ticket first: the stream's end may be waiting on the cut to enter.
                    options_.tickets->useUp(stream.ticket());
                    cut(follow, ahead);
                    return false;
                }
            }
        } catch (const StoreUnavailable& failure) {
            // Looked at again with the next piece; the check at its end stands in any case.
            std::fprintf(stderr, "brevanox-hall: live game %s: its ticket: %s\n",
                         stream.info().id.c_str(), failure.what());
        }
    }
    return true;
}

bool LivePlaybacks::readLines(Follow& follow) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(follow.child.output, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            // It closed its output: nothing more to hear (its end is looked for as ever).
            follow.outputClosed = true;
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, follow.child.output, nullptr);
            break;
        }
        if (got < 0) break;
        follow.written.append(buffer, static_cast<std::size_t>(got));
        std::size_t newline;
        while ((newline = follow.written.find('\n')) != std::string::npos) {
            const std::string line = follow.written.substr(0, newline);
            follow.written.erase(0, newline + 1);
            if (!heard(follow, line)) return false;
        }
        if (follow.written.size() > kMaxFollowLine) {
            cut(follow, "the playback wrote what no follow of a run writes");
            return false;
        }
    }
    return true;
}

void LivePlaybacks::conclude(Follow& follow, int status) {
    LiveStream& stream = *follow.stream;
    std::string reason = ShutInEndWords(status);
    const bool started = reason != "the server could not start the playback";
    std::optional<PlaybackReport> report;
    if (reason.empty()) {
        std::string error;
        report = ReadPlaybackReport(ReadShutInFile(follow.child, "report.txt", kMaxReportBytes + 1),
                                    error);
        if (!report)
            reason = "the playback ended (status " +
                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                     ") without a report";
        else if (report->status == 2)
            reason = "the run so far is not a replay this game reads: " + report->reason;
        else if (report->status == 3)
            reason = "the game diverges: " + report->reason;
        else if (report->status != 0)
            reason = "the playback ended with status " + std::to_string(report->status);
        else if (!follow.fed.ended)
            reason = "the run so far came to the program's end before its stream did";
    }
    forget(follow);
    CloseShutIn(follow.child);
    follow.done = true;
    if (!started) {
        stream.setUnchecked(Unchecked("the hall could not start its playback"));
    } else if (!reason.empty()) {
        stream.condemn(reason);
    } else if (!report->games.empty()) {
        // The whole run played to its end: its last game as it ended.
        const GameResult& last = report->games.back();
        stream.setPlay(last.score, last.level, last.blocks, follow.fed.offset);
    }
}

bool LivePlaybacks::look(Follow& follow) {
    LiveStream& stream = *follow.stream;
    if (!readLines(follow)) return false;
    int status = 0;
    if (::waitpid(follow.child.pid, &status, WNOHANG) == follow.child.pid) {
        readLines(follow);
        if (!follow.done) conclude(follow, status);
        return false;
    }
    if (stream.over()) {
        const std::string reason = stream.cutReason();
        if (!reason.empty()) {  // cut by the stream itself (silence, a damaged piece, ...)
            end(follow);
            return false;
        }
        if (!follow.streamEnded) follow.streamEnded = Clock::now();
    }
    const std::uint64_t bytes = stream.size();
    const double allowance = CpuAllowance(options_.limits, bytes);
    const double used = ShutInCpuSeconds(follow.child);
    if (used > allowance) {
        char words[160];
        std::snprintf(words, sizeof words,
                      "the playback took more CPU time than its %llu bytes buy (%.3f s)",
                      static_cast<unsigned long long>(bytes), allowance);
        cut(follow, words);
        return false;
    }
    if (follow.streamEnded &&
        Clock::now() - *follow.streamEnded > std::chrono::seconds(options_.limits.wallSeconds)) {
        cut(follow, "the playback took longer than its wall-time limit");
        return false;
    }
    if (follow.more && !follow.inFlight) feed(follow);
    // Its one thread takes at most a CPU second a second: it is looked at again when it could
    // first pass what its bytes buy now, and at least once a second (its stream may be cut).
    const auto now = Clock::now();
    auto next = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::clamp(allowance - used, kLookMillis / 1000.0, 1.0)));
    if (follow.streamEnded)
        next = std::min(
            next, *follow.streamEnded + std::chrono::seconds(options_.limits.wallSeconds) - now);
    follow.due = now + std::max(next, Clock::duration::zero());
    return !follow.done;
}

void LivePlaybacks::run() {
    std::vector<std::unique_ptr<Follow>> follows;
    std::vector<epoll_event> events(256);
    while (!stopping_) {
        takeGrown(follows);
        // Only the children something happened to, or whose time has come, are looked at.
        const auto now = Clock::now();
        auto soonest = now + std::chrono::seconds(1);
        std::erase_if(follows, [&](const std::unique_ptr<Follow>& follow) {
            if (follow->wake || follow->due <= now) {
                follow->wake = false;
                if (!look(*follow)) {
                    end(*follow);
                    followed_.erase(follow->stream.get());
                    return true;
                }
            }
            soonest = std::min(soonest, follow->due);
            return false;
        });
        following_ = static_cast<int>(follows.size());
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            soonest - Clock::now() + std::chrono::microseconds(999));
        const int got = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()),
                                     static_cast<int>(std::max<long long>(0, wait.count())));
        for (int i = 0; i < got; ++i)
            if (auto* follow = static_cast<Follow*>(events[static_cast<std::size_t>(i)].data.ptr))
                follow->wake = true;
        std::uint64_t woken = 0;
        if (::read(wake_, &woken, sizeof woken) < 0) {
        }
    }
    // The hall stops: no child outlives it, and no directory of one.
    for (auto& follow : follows) end(*follow);
    followed_.clear();
    following_ = 0;
}

}  // namespace brevanox::hall
