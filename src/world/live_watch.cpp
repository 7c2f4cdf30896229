#include "world/live_watch.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/printable_text.h"
#include "world/http.h"

namespace brevanox {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kAskEvery = std::chrono::milliseconds(500);
// A hall that answers nothing for this long (no network, the hall gone) ends the watch.
constexpr auto kMostSilence = std::chrono::seconds(30);
// A replay this far behind the end of what there is, once it comes, has waited longer than the
// stream's pieces take (a piece every second and a half of play): it catches up again.
constexpr double kCatchUpPast = LiveWatch::kSecondsBehind + 2;
constexpr const char kRunSuffix[] = ".rep";

// The hall's own words of why it refused ("" if it gave none).
std::string HallReason(const HttpAnswer& answer) {
    const auto json = nlohmann::json::parse(answer.body, nullptr, false);
    if (json.is_object() && json.contains("error") && json["error"].is_string())
        return ": " + PrintableText(json["error"].get<std::string>());
    return "";
}

std::string Unanswered(const HttpAnswer& answer) {
    if (answer.status == 200) return "its answers are no live game's";
    return answer.status ? "it answered " + std::to_string(answer.status) : answer.error;
}

}  // namespace

bool IsLiveRunAddress(const std::string& url) {
    const std::size_t at = url.rfind("/api/v1/live/");
    if (at == std::string::npos || !url.ends_with(kRunSuffix)) return false;
    const std::string id = url.substr(at + 13, url.size() - at - 13 - (sizeof kRunSuffix - 1));
    return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

LiveWatch::LiveWatch(std::string runUrl, std::size_t have, std::string shownAs)
    : factsUrl_(runUrl.substr(0, runUrl.size() - (sizeof kRunSuffix - 1))),
      runUrl_(std::move(runUrl)),
      shownAs_(std::move(shownAs)),
      have_(have),
      thread_([this] { fetch(); }) {}

LiveWatch::~LiveWatch() {
    stop_ = true;
    changed_.notify_all();
    thread_.join();
}

void LiveWatch::publish(News news) {
    {
        std::lock_guard lock(mutex_);
        if (news.file) news_.file = std::move(news.file);
        news_.over = news.over;
        news_.gone = std::move(news.gone);
    }
    changed_.notify_all();
}

LiveWatch::News LiveWatch::take(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait,
                      [this] { return news_.file || news_.over || !news_.gone.empty(); });
    News news;
    news.file = std::exchange(news_.file, std::nullopt);
    news.over = news_.over;
    news.gone = news_.gone;
    return news;
}

// The thread's own: where the stream stands, and the run so far each time it has grown.
void LiveWatch::fetch() {
    std::size_t have = have_;     // the size of the longest run so far
    unsigned long long seen = 0;  // the stream's offset that run so far holds at least
    auto heard = Clock::now();
    while (!stop_) {
        HttpRequest facts;
        facts.url = factsUrl_;
        facts.timeoutSeconds = 10;
        const HttpAnswer answer = SendHttp(facts, &stop_);
        if (stop_) return;
        News news;
        const auto json = nlohmann::json::parse(answer.body, nullptr, false);
        if (answer.status == 404 || answer.status == 410) {
            news.gone = "the hall no longer has this game (it answered " +
                        std::to_string(answer.status) + HallReason(answer) + ")";
        } else if (answer.status == 200 && json.is_object()) {
            heard = Clock::now();
            const auto offset = json.contains("offset") && json["offset"].is_number_unsigned()
                                    ? json["offset"].get<unsigned long long>()
                                    : 0ull;
            if (json.contains("cut") && json["cut"].is_string()) {
                // It ends where it is: what came after the last run so far is not played.
                news.gone = "the stream was cut: " + PrintableText(json["cut"].get<std::string>());
            } else if (offset > seen) {
                HttpRequest run;
                run.url = runUrl_;
                run.timeoutSeconds = 60;
                run.maxAnswerBytes = kMaxReplayDownload;
                HttpAnswer file = SendHttp(run, &stop_);
                if (stop_) return;
                // Asked after the facts: it holds the stream at least to their offset.
                if (file.status == 200 && !file.body.starts_with(replay::kMagic)) {
                    news.gone = "its run so far is not a Brevanox replay";
                } else if (file.status == 200) {
                    seen = offset;
                    if (file.body.size() > have) {
                        have = file.body.size();
                        news.file = std::move(file.body);
                    }
                } else if (file.status == 404 || file.status == 410) {
                    news.gone = "the hall no longer has this game (it answered " +
                                std::to_string(file.status) + HallReason(file) + ")";
                }
            }
            // Over once the run so far holds all the stream had at its end.
            const bool over =
                json.contains("over") && json["over"].is_boolean() && json["over"].get<bool>();
            news.over = news.gone.empty() && over && seen >= offset;
        } else if (Clock::now() - heard > kMostSilence) {
            news.gone = "the hall does not answer (" + Unanswered(answer) + ")";
        }
        const bool last = news.over || !news.gone.empty();
        publish(std::move(news));
        if (last) return;
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kAskEvery, [this] { return stop_.load(); });
    }
}

std::optional<replay::Recording> LiveWatch::more(replay::ReplayPlatform& replay) {
    for (;;) {
        News news = take(std::chrono::milliseconds(10));
        if (news.file) {
            std::string error;
            auto longer = replay::ReadLonger(*news.file, replay.recording(), error);
            if (!longer) {
                std::fprintf(stderr, "brevanox: %s: its run so far is not a whole replay: %s\n",
                             PrintableText(shownAs_).c_str(), error.c_str());
                return std::nullopt;
            }
            const double length = longer->recordedSeconds;
            if (length - replay.elapsed() > kCatchUpPast)
                replay.playFastUntil(length - kSecondsBehind);
            return longer;
        }
        if (news.over) return std::nullopt;
        if (!news.gone.empty()) {
            std::fprintf(stderr, "brevanox: %s: %s\n", PrintableText(shownAs_).c_str(),
                         news.gone.c_str());
            return std::nullopt;
        }
        replay.steerWhileWaiting();
    }
}

}  // namespace brevanox
