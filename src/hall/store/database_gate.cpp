/*
 * Runs callers' functions on a fixed set of worker threads and lets each caller wait only for a
 * limited time. A call is queued under mutex_, taken by a worker in order of arrival and finished
 * under its own mutex, so a waiting caller does not hold up the queue. Caller and worker share
 * ownership of the call, which lets it outlive a caller that gave up.
 */
#include "hall/store/database_gate.h"

#include <exception>

namespace brevanox::hall {

struct DatabaseGate::Call {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::string error;
};

DatabaseGate::DatabaseGate(int threads, std::size_t maxWaiting) : maxWaiting_(maxWaiting) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

DatabaseGate::~DatabaseGate() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

DatabaseGate::Outcome DatabaseGate::call(std::function<void()> work,
                                         std::chrono::milliseconds timeout, std::string& error) {
    auto call = std::make_shared<Call>();
    call->work = std::move(work);
    {
        std::lock_guard lock(mutex_);
        if (waiting_.size() >= maxWaiting_) return Outcome::Busy;
        waiting_.push_back(call);
    }
    ready_.notify_one();
    std::unique_lock lock(call->mutex);
    // A timed-out call stays queued or running, so whatever the work captured must stay valid
    // after this returns.
    if (!call->done.wait_for(lock, timeout, [&] { return call->finished; }))
        return Outcome::TimedOut;
    error = call->error;
    return error.empty() ? Outcome::Done : Outcome::Failed;
}

void DatabaseGate::serve() {
    for (;;) {
        std::shared_ptr<Call> call;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            // Stopping still drains the queue: a worker leaves only once nothing is waiting.
            if (stopping_ && waiting_.empty()) return;
            call = std::move(waiting_.front());
            waiting_.pop_front();
        }
        std::string error;
        try {
            call->work();
        } catch (const std::exception& failure) {
            error = failure.what();
            if (error.empty()) error = "the database failed";
        }
        {
            std::lock_guard lock(call->mutex);
            call->error = std::move(error);
            call->finished = true;
        }
        call->done.notify_all();
    }
}

}  // namespace brevanox::hall
