#pragma once
// The threads that talk to the database for the threads that answer requests. A request hands
// its store call over and waits a bounded time: a slow or absent database makes the answer
// 503, never a request thread stuck for as long as the database is.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brevanox::hall {

class DatabaseGate {
public:
    DatabaseGate(int threads, std::size_t maxWaiting);
    ~DatabaseGate();

    enum class Outcome { Done, Failed, TimedOut, Busy };
    // Runs `work` on a database thread and waits up to `timeout`. Failed: it threw (its message
    // in `error`). TimedOut: it may still run later. Busy: too many calls wait already.
    Outcome call(std::function<void()> work, std::chrono::milliseconds timeout, std::string& error);

private:
    struct Call;
    void serve();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<Call>> waiting_;
    std::size_t maxWaiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace brevanox::hall
