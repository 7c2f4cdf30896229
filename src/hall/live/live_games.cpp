/*
 * Keeps the streamed games in one map by id and holds them to the limits. Open adds a stream, find
 * and playing hand out shared pointers that outlive its removal, and sweep, called again and
 * again, cuts silent streams and drops those long over. The mutex guards the map and seenOver_;
 * the watcher and change counters are atomics, read without it.
 */
#include "hall/live/live_games.h"

#include <sodium.h>

#include <algorithm>

namespace brevanox::hall {

namespace {

std::string NewId() {
    unsigned char bytes[8];
    randombytes_buf(bytes, sizeof bytes);
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char byte : bytes) {
        id.push_back(kHex[byte >> 4]);
        id.push_back(kHex[byte & 15]);
    }
    return id;
}

}  // namespace

bool IsLiveId(std::string_view text) {
    return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::shared_ptr<LiveStream> LiveGames::open(LiveGameInfo info, const std::string& key,
                                            const std::string& sender, const std::string& ticket,
                                            std::string& reason) {
    // Held from the count to the insertion, so that two callers can't both take the last place.
    std::lock_guard lock(mutex_);
    int open = 0, fromSender = 0, fromKey = 0;
    for (const auto& [id, stream] : streams_) {
        // A stream that is over may stay in the map for limits_.kept, but no longer takes up a
        // place.
        if (stream->over()) continue;
        ++open;
        if (stream->sender() == sender) ++fromSender;
        if (stream->key() == key) ++fromKey;
    }
    if (open >= limits_.streams) {
        reason = "the hall streams " + std::to_string(limits_.streams) +
                 " games already; try again later";
        return nullptr;
    }
    if (fromSender >= limits_.perSender || fromKey >= limits_.perSender) {
        reason =
            "this player already streams " + std::to_string(limits_.perSender) + " games at once";
        return nullptr;
    }
    info.id = NewId();
    while (streams_.count(info.id)) info.id = NewId();
    auto stream = std::make_shared<LiveStream>(std::move(info), key, sender, ticket);
    // The id is read back from the stream, since info was moved into it.
    streams_[stream->info().id] = stream;
    ++changes_;
    return stream;
}

std::shared_ptr<LiveStream> LiveGames::find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto found = streams_.find(id);
    return found == streams_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<LiveStream>> LiveGames::playing() const {
    std::vector<std::shared_ptr<LiveStream>> now;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, stream] : streams_)
            if (!stream->over()) now.push_back(stream);
    }
    // Sorted after the lock is released, on copied pointers. The id settles equal start times, as
    // the map itself has no order to rely on.
    std::sort(now.begin(), now.end(), [](const auto& a, const auto& b) {
        return a->info().startedMillis != b->info().startedMillis
                   ? a->info().startedMillis < b->info().startedMillis
                   : a->info().id < b->info().id;
    });
    return now;
}

void LiveGames::sweep() {
    const auto now = LiveStream::Clock::now();
    std::vector<std::shared_ptr<LiveStream>> silent;
    {
        std::lock_guard lock(mutex_);
        for (auto it = streams_.begin(); it != streams_.end();) {
            const auto& stream = it->second;
            // seenOver_ lets each end raise changes_ once, however many sweeps still find the
            // stream here.
            if (stream->over() && !seenOver_[it->first]) {
                seenOver_[it->first] = true;
                ++changes_;
            }
            if (stream->over() && now - stream->overAt() > limits_.kept) {
                // Before the stream's own erase, which destroys the key that it->first refers to.
                seenOver_.erase(it->first);
                it = streams_.erase(it);
                continue;
            }
            if (!stream->over() && now - stream->lastPiece() > limits_.silence)
                silent.push_back(stream);
            ++it;
        }
    }
    // Cut once the lock is released, so cut never runs under mutex_. The change is counted by a
    // later sweep, when that finds the stream over.
    for (auto& stream : silent)
        stream->cut("no piece came for " + std::to_string(limits_.silence.count()) + " s");
}

bool LiveGames::takeWatcher(const LiveStream& stream) {
    if (static_cast<int>(stream.watchers()) >= limits_.watchersPerGame) return false;
    // Added first and checked after, so two callers can't both pass on the last place: with 10000
    // taken, the next makes 10001 and takes it back. A false result has nothing to give back, so
    // giveWatcher belongs only after true.
    if (++watchers_ > limits_.watchers) {
        --watchers_;
        return false;
    }
    return true;
}

}  // namespace brevanox::hall
