#include "hall/http/event_server.h"

// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <utility>
// clang-format off
#include <boost/asio.hpp>
#include <boost/beast/http.hpp>
// clang-format on
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "hall/http/board_views.h"
#include "hall/http/connection_guard.h"
#include "hall/http/listen_address.h"
#include "hall/http/ready_answers.h"
#include "hall/live/live_stream.h"

namespace brevanox::hall {

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;

constexpr std::size_t kHeaderLimit = 16384;  // the request line and its headers
constexpr std::size_t kLongestTarget = 8192;
constexpr std::size_t kReadChunk = 65536;  // of a body
constexpr std::size_t kHeadChunk = 4096;   // of a header and what follows it
constexpr auto kSweep = std::chrono::milliseconds(100);
constexpr auto kLinger = std::chrono::seconds(1);
// A watcher that reads slower than its game is played is let go past this much unsent (room
// for the first event of a whole stream: 1 MB in base64), and every watcher past this much
// unsent in all.
constexpr std::size_t kStreamBacklog = 2u << 20;
constexpr std::size_t kStreamedInAll = 256u << 20;
const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// Threads that run the routes, taking requests in the order they are handed over.
class WorkerPool {
public:
    void start(int threads) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// The bytes of request bodies being read at once, against a cap.
class BodyBudget {
public:
    explicit BodyBudget(std::size_t cap) : cap_(cap) {}
    bool take(std::size_t bytes) {
        std::size_t used = used_.load();
        do {
            if (used + bytes > cap_) return false;
        } while (!used_.compare_exchange_weak(used, used + bytes));
        return true;
    }
    void give(std::size_t bytes) { used_ -= bytes; }

private:
    std::size_t cap_;
    std::atomic<std::size_t> used_{0};
};

class Connection;

struct Loop {
    net::io_context context{1};
    net::steady_timer sweep{context};
    std::vector<std::weak_ptr<Connection>> connections;  // touched on this loop only
    std::vector<char> scratch = std::vector<char>(kReadChunk);
    std::thread thread;
};

std::shared_ptr<const ReadyAnswer> Refusal(int status, const std::string& reason,
                                           const char* retryAfter = nullptr) {
    Response response;
    response.status = status;
    response.set_content(ErrorJson(reason), "application/json");
    if (retryAfter) response.set_header("Retry-After", retryAfter);
    response.set_header("Connection", "close");
    return Prepare(std::move(response));
}

}  // namespace

struct EventServer::Impl {
    Impl(CoreOptions o, Routes& r)
        : options(std::move(o)),
          routes(r),
          open(options.perAddress),
          budget(options.bodiesInFlight) {}

    void accept();
    void admit(Loop& loop, tcp::socket socket);
    void sweep(Loop& loop);

    CoreOptions options;
    Routes& routes;
    std::vector<std::unique_ptr<Loop>> loops;
    std::optional<tcp::acceptor> acceptor;  // on the first loop
    std::optional<net::steady_timer> acceptPause;
    AddressCount open;
    BodyBudget budget;
    WorkerPool workers;
    ReadyAnswers ready;
    std::atomic<long> connections{0};
    std::atomic<std::size_t> streamed{0};  // events queued for watchers and not yet written
    std::atomic<bool> draining{false};
    std::size_t nextLoop = 0;
    std::string where;
};

namespace {

// One connection, on its loop: its bytes read as they come, one request at a time parsed,
// handed over and answered, and its deadlines kept by the loop's sweep.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // `counted`: the address the per-address cap counts this connection under; none for a
    // trusted proxy's.
    Connection(EventServer::Impl& server, Loop& loop, tcp::socket socket,
               std::optional<std::string> counted, std::string remote)
        : server_(server),
          loop_(loop),
          socket_(std::move(socket)),
          counted_(std::move(counted)),
          remote_(std::move(remote)) {}
    ~Connection() {
        giveBack();
        if (counted_) server_.open.release(*counted_);
        --server_.connections;
        if (server_.options.metrics) server_.options.metrics->connectionClosed();
    }

    void start() {
        ErrorCode ignored;
        socket_.non_blocking(true, ignored);
        socket_.set_option(tcp::no_delay(true), ignored);
        becomeIdle();
        waitForBytes();
    }

    // From the loop's sweep: a connection past its deadline is closed; while the server
    // drains, an idle one too.
    void sweep(Clock::time_point now, bool draining) {
        if (state_ == State::Closed) return;
        if (now >= deadline() ||
            (draining && (state_ == State::Idle || state_ == State::Streaming)))
            close();
    }

private:
    enum class State { Idle, Reading, Working, Writing, Lingering, Streaming, Closed };

    Clock::time_point deadline() const {
        const CoreOptions& o = server_.options;
        switch (state_) {
            case State::Idle:
                return since_ + o.readTimeout;
            case State::Reading:
                return std::min(since_ + o.requestDeadline, lastRead_ + o.readTimeout);
            case State::Working:
            case State::Writing:
                return since_ + o.requestDeadline;
            case State::Lingering:
                return lingerUntil_;
            case State::Streaming:  // for as long as the game and the watcher last
            case State::Closed:
                break;
        }
        return Clock::time_point::max();
    }

    void becomeIdle() {
        state_ = State::Idle;
        since_ = Clock::now();
        parser_.reset();
        request_.reset();
        screened_ = false;
        closeAfter_ = false;
        if (pending_.empty()) std::string().swap(pending_);
    }

    void beginRequest() {
        state_ = State::Reading;
        since_ = lastRead_ = Clock::now();
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        // Each route's own limit is checked at its screen, and the body's after it.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    }

    void waitForBytes() {
        socket_.async_wait(tcp::socket::wait_read,
                           [self = shared_from_this()](ErrorCode error) { self->readable(error); });
    }

    void readable(ErrorCode error) {
        if (state_ == State::Closed) return;
        if (error) return close();
        // A body is read in large pieces once its bytes are counted; before that (its header,
        // its screen) a little at a time, so that what waits for a screen stays small.
        const bool body = state_ == State::Reading && screened_;
        const std::size_t got = socket_.read_some(
            net::buffer(loop_.scratch.data(), body ? kReadChunk : kHeadChunk), error);
        if (error == net::error::would_block) return waitForBytes();
        if (error || got == 0) return close();
        if (state_ == State::Lingering || state_ == State::Streaming)
            return waitForBytes();  // dropped
        lastRead_ = Clock::now();
        if (state_ == State::Idle) beginRequest();
        feed(loop_.scratch.data(), got);
    }

    // New bytes: parsed straight from the loop's buffer, or after what was left before; what
    // is not taken yet (the next pipelined request, a header not complete) is kept.
    void feed(const char* data, std::size_t size) {
        if (!pending_.empty()) {
            pending_.append(data, size);
            const std::size_t used = parse(pending_.data(), pending_.size());
            pending_.erase(0, used);
        } else {
            const std::size_t used = parse(data, size);
            pending_.assign(data + used, size - used);
        }
        // After a last answer nothing more is read: what came behind it is not kept either.
        if (closeAfter_) std::string().swap(pending_);
        if (state_ == State::Reading) waitForBytes();
    }

    // After the screen or the 100 Continue: the bytes that came meanwhile first (a body may be
    // whole already, or have none at all).
    void resumeReading() {
        state_ = State::Reading;
        std::string kept;
        kept.swap(pending_);
        feed(kept.data(), kept.size());
    }

    std::size_t parse(const char* data, std::size_t size) {
        std::size_t used = 0;
        while (state_ == State::Reading) {
            if (parser_->is_header_done() && !screened_) {
                header();
                continue;
            }
            if (parser_->is_done()) {
                whole();
                break;
            }
            if (used == size) break;
            boost::beast::error_code error;
            used += parser_->put(net::buffer(data + used, size - used), error);
            if (error == http::error::need_more) break;
            if (error) {
                refuseUnread(error, std::string_view(data, size));
                break;
            }
        }
        return used;
    }

    void refuseUnread(boost::beast::error_code error, std::string_view bytes) {
        if (error == http::error::header_limit) {
            const std::size_t line = bytes.find("\r\n");
            if (line == std::string_view::npos || line > kLongestTarget)
                return send(Refusal(414, "the request's path is too long"), true);
            return send(Refusal(431, "the request's headers are too large"), true);
        }
        if (error == http::error::body_limit)
            return send(Refusal(413, "the request is too large"), true);
        if (error == http::error::bad_content_length || error == http::error::bad_transfer_encoding)
            return send(Refusal(400, "the request's length is given in two ways that differ"),
                        true);
        send(Refusal(400, "the request was not understood"), true);
    }

    // The header is read: framing checked, then the request answered at once, screened, or its
    // body read.
    void header() {
        screened_ = true;
        const auto& fields = parser_->get();
        const auto codings = fields.count(http::field::transfer_encoding);
        if (codings > 0 && fields.count(http::field::content_length) > 0)
            return send(Refusal(400,
                                "a request has a Content-Length or a Transfer-Encoding, "
                                "not both"),
                        true);
        if (codings > 0) {
            const std::string coding = Lower(fields[http::field::transfer_encoding]);
            if (codings > 1 || coding != "chunked")
                return send(Refusal(501, "the only Transfer-Encoding taken is chunked"), true);
        }
        if (fields.target().size() > kLongestTarget)
            return send(Refusal(414, "the request's path is too long"), true);
        request_ = std::make_shared<Exchange>();
        fill(request_->request);
        keepAlive_ = fields.keep_alive();
        bodyBytes_ = parser_->content_length()
                         ? static_cast<std::size_t>(*parser_->content_length())
                     : parser_->chunked() ? server_.options.maxBody
                                          : 0;
        const std::string& method = request_->request.method;
        if (method == "GET" || method == "HEAD") {
            if (bodyBytes_ > 0) return readBody(true);
            if (answerReady()) return;
            return hand(false);
        }
        hand(true);
    }

    void fill(Request& request) const {
        const auto& fields = parser_->get();
        request.method = std::string(fields.method_string());
        request.target = std::string(fields.target());
        const std::size_t query = request.target.find('?');
        request.path = DecodeUrl(std::string_view(request.target).substr(0, query), false);
        if (query != std::string::npos)
            request.params = ParseQuery(std::string_view(request.target).substr(query + 1));
        for (const auto& field : fields)
            request.headers.emplace(
                std::string(field.name_string()),
                DecodeUrl(std::string_view(field.value().data(), field.value().size()), false));
        request.remote_addr = remote_;
        if (server_.options.proxies && !counted_) {
            std::vector<std::string_view> forwarded;
            const auto [from, to] = request.headers.equal_range("X-Forwarded-For");
            for (auto header = from; header != to; ++header) forwarded.push_back(header->second);
            request.remote_addr = server_.options.proxies->senderOf(remote_, forwarded);
        }
    }

    static std::string Lower(boost::beast::string_view text) {
        std::string lower(text.data(), text.size());
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        while (!lower.empty() && (lower.back() == ' ' || lower.back() == '\t')) lower.pop_back();
        return lower;
    }

    // A GET whose answer is kept and still stands: sent from here, no worker needed.
    bool answerReady() {
        const Request& request = request_->request;
        auto ready = server_.ready.find(request.target, server_.routes.boardsVersion(), DayNow());
        if (!ready) return false;
        send(std::move(ready), false);
        return true;
    }

    // The body next: its bytes counted against the server's budget first. `parsing`: called
    // from the parse itself, which goes on reading.
    void readBody(bool parsing) {
        if (bodyBytes_ > server_.options.maxBody)
            return send(Refusal(413, "the request is too large"), true);
        if (!server_.budget.take(bodyBytes_))
            return send(Refusal(503,
                                "too many requests are being sent at once; try again in a "
                                "few seconds",
                                "5"),
                        true);
        reserved_ = bodyBytes_;
        parser_->body_limit(server_.options.maxBody);
        parser_->eager(true);
        const auto expect = parser_->get()[http::field::expect];
        if (boost::beast::iequals(expect, "100-continue")) {
            state_ = State::Writing;
            net::async_write(socket_, net::buffer(kContinue),
                             [self = shared_from_this()](ErrorCode error, std::size_t) {
                                 if (self->state_ == State::Closed) return;
                                 if (error) return self->close();
                                 self->resumeReading();
                             });
            return;
        }
        if (!parsing) resumeReading();
    }

    void whole() {
        request_->request.body = std::move(parser_->get().body());
        hand(false);
    }

    // To a worker: the screen (before the body) or the whole request; the answer comes back
    // here.
    void hand(bool screen) {
        state_ = State::Working;
        server_.workers.post([self = shared_from_this(), exchange = request_, screen]() mutable {
            EventServer::Impl& server = self->server_;
            Response& response = exchange->response;
            bool answered = true;
            try {
                if (screen)
                    answered = server.routes.screen(exchange->request, response);
                else
                    server.routes.answer(exchange->request, response);
            } catch (...) {
                response = Response();
                response.status = 500;
                response.set_content(ErrorJson("the server failed on this request"),
                                     "application/json");
            }
            std::shared_ptr<const ReadyAnswer> ready;
            if (answered && response.streamTo) {
                Loop& loop = self->loop_;
                net::post(loop.context, [self = std::move(self), exchange]() mutable {
                    self->startStream(exchange->response);
                });
                return;
            }
            if (answered) {
                ready = Prepare(std::move(response));
                if (ready->keep != Keep::No && exchange->request.method == "GET")
                    server.ready.keep(exchange->request.target, ready);
            }
            Loop& loop = self->loop_;
            net::post(loop.context, [self = std::move(self), ready = std::move(ready),
                                     screen]() mutable { self->handed(std::move(ready), screen); });
        });
    }

    // The head of a streamed answer, then each event pushed to its sink, in order.
    void startStream(Response& response) {
        if (state_ == State::Closed) {
            if (response.streamGone) response.streamGone();
            return;
        }
        std::string head = "HTTP/1.1 200 OK\r\n";
        for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
        head +=
            "Content-Type: text/event-stream\r\nCache-Control: no-store\r\n"
            "X-Accel-Buffering: no\r\nConnection: close\r\n\r\n";
        state_ = State::Streaming;
        closeAfter_ = true;
        streamed_.push_back(std::make_shared<const std::string>(std::move(head)));
        writeStreamed();
        waitForBytes();
        response.streamTo(
            std::make_shared<Sink>(shared_from_this(), std::move(response.streamGone)));
    }

    // From any thread, through the sink: an event to write, in order. Its bytes are counted
    // once it is queued on the loop, and given back as they are written.
    bool queueStreamed(std::shared_ptr<const std::string> event) {
        const std::size_t size = event->size();
        if (streamBacklog_.load() + size > kStreamBacklog ||
            server_.streamed.load() + size > kStreamedInAll) {
            net::post(loop_.context, [self = shared_from_this()] { self->close(); });
            return false;
        }
        net::post(loop_.context, [self = shared_from_this(), event = std::move(event)]() mutable {
            if (self->state_ != State::Streaming) return;
            self->streamBacklog_ += event->size();
            self->server_.streamed += event->size();
            self->streamed_.push_back(std::move(event));
            if (self->streamed_.size() == 1) self->writeStreamed();
        });
        return true;
    }

    void endStreamed() {
        net::post(loop_.context, [self = shared_from_this()] {
            self->streamEnded_ = true;
            if (self->state_ == State::Streaming && self->streamed_.empty()) self->close();
        });
    }

    void writeStreamed() {
        net::async_write(socket_, net::buffer(*streamed_.front()),
                         [self = shared_from_this()](ErrorCode error, std::size_t) {
                             if (self->state_ != State::Streaming) return;
                             if (error) return self->close();
                             if (!std::exchange(self->headUnwritten_, false)) {
                                 const std::size_t size = self->streamed_.front()->size();
                                 self->streamBacklog_ -= size;
                                 self->server_.streamed -= size;
                             }
                             self->streamed_.pop_front();
                             if (!self->streamed_.empty()) return self->writeStreamed();
                             if (self->streamEnded_) self->close();
                         });
    }

    // What the live games hold of a watcher: its connection while it lasts.
    class Sink final : public LiveSink {
    public:
        Sink(std::shared_ptr<Connection> connection, std::function<void()> gone)
            : connection_(connection), gone_(std::move(gone)) {}
        ~Sink() override {
            if (gone_) gone_();
        }
        bool push(std::shared_ptr<const std::string> event) override {
            auto connection = connection_.lock();
            return connection && !connection->streamClosed_ &&
                   connection->queueStreamed(std::move(event));
        }
        void end() override {
            if (auto connection = connection_.lock()) connection->endStreamed();
        }

    private:
        std::weak_ptr<Connection> connection_;
        std::function<void()> gone_;
    };

    void handed(std::shared_ptr<const ReadyAnswer> ready, bool screen) {
        if (state_ == State::Closed) return;
        // Answered before its body was read: the body is not read, and the connection closes.
        if (ready) return send(std::move(ready), screen && bodyBytes_ > 0);
        readBody(false);
    }

    void send(std::shared_ptr<const ReadyAnswer> answer, bool close) {
        close = close || closeAfter_ || !keepAlive_ || answer->closes || server_.draining ||
                ++served_ >= server_.options.requestsPerConnection;
        closeAfter_ = close;
        sending_ = std::move(answer);
        const bool head = request_ && request_->request.method == "HEAD";
        static const Request kNone;
        const Chosen chosen = Choose(*sending_, request_ ? request_->request : kNone, head, close);
        sendingBody_ = chosen.count == 3 ? chosen.pieces[2].size() : 0;
        state_ = State::Writing;
        net::async_write(
            socket_, chosen.pieces,
            [self = shared_from_this()](ErrorCode error, std::size_t) { self->written(error); });
    }

    // An answer written (or cut): its figures and its line of the access log.
    void account() const {
        const CoreOptions& o = server_.options;
        if (!o.metrics && !o.accessLog) return;
        static const Request kNone;
        const Request& request = request_ ? request_->request : kNone;
        const double seconds = std::chrono::duration<double>(Clock::now() - since_).count();
        if (o.metrics) {
            o.metrics->request(RouteOf(request.method, request.path), sending_->status, seconds);
            if (sending_->status >= 400)
                o.metrics->refused(RefusalReasonOf(sending_->status, sending_->body));
        }
        if (o.accessLog && o.accessLog->isOpen()) {
            AccessEntry entry;
            entry.unixMillis = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            entry.sender =
                request_ ? std::string_view(request.remote_addr) : std::string_view(remote_);
            entry.method = request.method;
            entry.target = request.target;
            entry.status = sending_->status;
            entry.bytes = static_cast<long long>(sendingBody_);
            entry.millis = seconds * 1000;
            o.accessLog->write(entry);
        }
    }

    void written(ErrorCode error) {
        if (sending_) account();
        sending_.reset();
        giveBack();
        if (state_ == State::Closed) return;
        if (error) return close();
        if (closeAfter_) return linger();
        becomeIdle();
        if (pending_.empty()) return waitForBytes();
        beginRequest();
        std::string kept;
        kept.swap(pending_);
        feed(kept.data(), kept.size());
    }

    // After the last answer: no more is sent, and what the client still sends is read and
    // dropped for a moment, so that the answer is not lost to a reset.
    void linger() {
        state_ = State::Lingering;
        lingerUntil_ = Clock::now() + kLinger;
        ErrorCode ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        waitForBytes();
    }

    void close() {
        if (state_ == State::Closed) return;
        state_ = State::Closed;
        streamClosed_ = true;
        server_.streamed -= streamBacklog_.exchange(0);
        streamed_.clear();
        ErrorCode ignored;
        socket_.close(ignored);
        giveBack();
        std::string().swap(pending_);
    }

    void giveBack() {
        if (reserved_ > 0) server_.budget.give(reserved_);
        reserved_ = 0;
    }

    struct Exchange {
        Request request;
        Response response;
    };

    EventServer::Impl& server_;
    Loop& loop_;
    tcp::socket socket_;
    const std::optional<std::string> counted_;  // as the per-address cap counts it
    const std::string remote_;                  // as the routes' limits see it
    State state_ = State::Idle;
    Clock::time_point since_;  // of the idle wait, or of the request under way
    Clock::time_point lastRead_;
    Clock::time_point lingerUntil_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<Exchange> request_;
    std::shared_ptr<const ReadyAnswer> sending_;
    std::string pending_;
    std::size_t bodyBytes_ = 0;
    std::size_t sendingBody_ = 0;  // the body bytes of the answer being written
    std::size_t reserved_ = 0;
    int served_ = 0;
    bool screened_ = false;
    bool keepAlive_ = true;
    bool closeAfter_ = false;
    // A streamed answer's events not yet written, and how many bytes they hold.
    std::deque<std::shared_ptr<const std::string>> streamed_;
    std::atomic<std::size_t> streamBacklog_{0};  // events queued here, the head not counted
    bool headUnwritten_ = true;
    std::atomic<bool> streamClosed_{false};
    bool streamEnded_ = false;
};

}  // namespace

void EventServer::Impl::accept() {
    Loop& target = *loops[nextLoop++ % loops.size()];
    acceptor->async_accept(target.context, [this, &target](ErrorCode error, tcp::socket socket) {
        if (error == net::error::operation_aborted || !acceptor->is_open()) return;
        if (error) {
            // Out of descriptors, most often: try again in a moment rather than spin.
            acceptPause->expires_after(std::chrono::milliseconds(50));
            acceptPause->async_wait([this](ErrorCode waited) {
                if (!waited && acceptor->is_open()) accept();
            });
            return;
        }
        admit(target, std::move(socket));
        accept();
    });
}

void EventServer::Impl::admit(Loop& loop, tcp::socket socket) {
    const int fd = socket.native_handle();
    ErrorCode error;
    auto address = socket.remote_endpoint(error).address();
    // A trusted proxy's connections carry many clients' requests: it limits its clients, and
    // its own connections are not capped here.
    std::optional<std::string> counted;
    const auto peer = error ? std::nullopt : ParseIp(address.to_string());
    if (!options.proxies || !peer || !options.proxies->trusts(*peer)) {
        counted = PeerAddress(fd);
        if (!open.admit(*counted)) {
            if (options.metrics) options.metrics->refused("connections_per_address");
            RefuseBusy(fd);
            return;  // closed with the socket
        }
    }
    ++connections;
    if (options.metrics) options.metrics->connectionOpened();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    std::string remote = error ? std::string() : address.to_string();
    net::post(loop.context, [this, &loop, socket = std::move(socket), counted = std::move(counted),
                             remote = std::move(remote)]() mutable {
        auto connection = std::make_shared<Connection>(*this, loop, std::move(socket),
                                                       std::move(counted), std::move(remote));
        loop.connections.push_back(connection);
        connection->start();
    });
}

void EventServer::Impl::sweep(Loop& loop) {
    const auto now = Clock::now();
    const bool drain = draining;
    auto& all = loop.connections;
    for (std::size_t i = 0; i < all.size();) {
        if (auto connection = all[i].lock()) {
            connection->sweep(now, drain);
            ++i;
        } else {
            all[i] = std::move(all.back());
            all.pop_back();
        }
    }
    loop.sweep.expires_after(kSweep);
    loop.sweep.async_wait([this, &loop](ErrorCode error) {
        if (!error) sweep(loop);
    });
}

EventServer::EventServer(CoreOptions options, Routes& routes)
    : impl_(std::make_unique<Impl>(std::move(options), routes)) {
    int loops = impl_->options.loops;
    if (loops <= 0) loops = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 0; i < std::min(loops, 64); ++i) impl_->loops.push_back(std::make_unique<Loop>());
    impl_->acceptPause.emplace(impl_->loops[0]->context);
}

EventServer::~EventServer() = default;

bool EventServer::listen(std::string& error) {
    Loop& first = *impl_->loops[0];
    auto bound = BindListener(first.context, impl_->options.host, impl_->options.port, error);
    if (!bound) return false;
    impl_->acceptor.emplace(std::move(*bound));
    const auto at = impl_->acceptor->local_endpoint();
    impl_->where =
        at.address().is_v6() ? "[" + at.address().to_string() + "]" : at.address().to_string();
    impl_->where += ":" + std::to_string(at.port());
    return true;
}

std::string EventServer::where() const {
    return impl_->where;
}

void EventServer::run() {
    Impl& impl = *impl_;
    impl.workers.start(std::max(1, impl.options.workers));
    for (auto& loop : impl.loops) impl.sweep(*loop);
    impl.accept();
    for (std::size_t i = 1; i < impl.loops.size(); ++i) {
        Loop& loop = *impl.loops[i];
        loop.thread = std::thread([&loop] { loop.context.run(); });
    }
    impl.loops[0]->context.run();
    for (std::size_t i = 1; i < impl.loops.size(); ++i) impl.loops[i]->thread.join();
    impl.workers.stop();
}

void EventServer::stop(std::chrono::milliseconds drain) {
    Impl& impl = *impl_;
    if (impl.draining.exchange(true)) return;
    net::post(impl.loops[0]->context, [&impl] {
        ErrorCode ignored;
        if (impl.acceptor) impl.acceptor->close(ignored);
        impl.acceptPause->cancel();
    });
    const auto until = Clock::now() + drain;
    while (impl.connections > 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (auto& loop : impl.loops) loop->context.stop();
}

}  // namespace brevanox::hall
