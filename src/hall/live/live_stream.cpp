/*
 * Pieces of a streamed game become bytes, a rebuilt replay and events for watchers here. append()
 * checks a piece's offset and pace, reads its frames onto a copy of the run, and only then stores
 * the bytes and hands one shared event to the watchers. The sender, watchers and playback meet in
 * state under one mutex, which the getters lock too, returning copies. Once the stream is over, by
 * its end frame, a refused piece or a cut, it takes no more bytes, though playback results and a
 * late reason can still be recorded.
 */
#include "hall/live/live_stream.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace brevanox::hall {

namespace {

constexpr std::string_view kMagic = "BREVANOX REPLAY\n";
constexpr std::size_t kSignatureBytes = 64;

// Seven bits a byte, lowest first, the high bit set while more follow: 300 is written as AC 02,
// and 0 as a single zero byte.
void PutVarint(std::string& to, std::uint64_t value) {
    while (value >= 0x80) {
        to.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    to.push_back(static_cast<char>(value));
}

// Moves `at` past the bytes it read, even when it fails. Nine bytes (63 bits) are the most it
// takes, so the shift stays below the width of `value`; a longer number is refused.
bool GetVarint(std::string_view bytes, std::size_t& at, std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 63; shift += 7) {
        if (at >= bytes.size()) return false;
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

}  // namespace

// Keys and tail get their lengths here, while `start` and `chunks` already carry theirs from
// ReadFrames. The keys' length is written even when there are none.
std::string LiveRun::file() const {
    std::string out = head;
    PutVarint(out, keys.size());
    out += keys;
    out += start;
    out += chunks;
    if (!tail.empty()) {
        PutVarint(out, tail.size());
        out += tail;
    }
    // A zero where the next chunk's length would stand closes the list.
    out.push_back('\0');
    return out;
}

// Frames are a type byte, a varint length and the body. `run` is changed frame by frame, so after
// a failure it may hold part of the piece; append() therefore passes a copy.
bool ReadFrames(std::string_view bytes, bool first, LiveRun& run, std::string& error) {
    std::size_t at = 0;
    bool needHead = first;
    while (at < bytes.size()) {
        if (run.ended) {
            error = "a frame follows the stream's end";
            return false;
        }
        const char type = bytes[at++];
        std::uint64_t length = 0;
        // Compared with what is left, not as at + length, which a huge length could overflow.
        if (!GetVarint(bytes, at, length) || length > bytes.size() - at) {
            error = "a frame is cut short (its length runs past the piece)";
            return false;
        }
        const std::string_view body = bytes.substr(at, length);
        at += length;
        if (needHead && type != 'H') {
            error = "the stream does not open with its head";
            return false;
        }
        switch (type) {
            case 'H':
                if (!needHead) {
                    error = "a second head";
                    return false;
                }
                if (body.substr(0, kMagic.size()) != kMagic || body.size() > 256) {
                    error = "the head is not a Brevanox replay's";
                    return false;
                }
                run.head = body;
                needHead = false;
                break;
            case 'S':
                // An empty start still stores its zero length, so `run.start` is no longer empty
                // and a second one is refused.
                if (!run.start.empty() || !run.chunks.empty() || !run.keys.empty()) {
                    error = "the start comes once, before the events";
                    return false;
                }
                PutVarint(run.start, body.size());
                run.start += body;
                break;
            case 'K':
                run.keys += body;
                break;
            case 'C':
                // A zero length would read in the file as the end of the chunks.
                if (body.empty()) {
                    error = "an empty chunk";
                    return false;
                }
                PutVarint(run.chunks, body.size());
                run.chunks += body;
                break;
            case 'T':
                // Replaces the former tail; an empty one removes it, and file() then writes none.
                run.tail = body;
                break;
            case 'E':
                if (body.size() != kSignatureBytes) {
                    error = "the end frame holds no signature";
                    return false;
                }
                run.signature = body;
                run.ended = true;
                break;
            default:
                error = "a frame of no known kind";
                return false;
        }
    }
    if (needHead) {
        error = "the stream does not open with its head";
        return false;
    }
    return true;
}

std::string LiveEvent(std::string_view bytes, std::uint64_t offsetAfter) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts a closing NUL: 3 bytes give 4 characters in a buffer of 5. It is
    // trimmed so that it stays out of the event.
    text.resize(std::strlen(text.c_str()));
    return "id: " + std::to_string(offsetAfter) + "\ndata: " + text + "\n\n";
}

LiveStream::Outcome LiveStream::append(std::uint64_t offset, std::string_view bytes,
                                       std::size_t maxBytes) {
    std::vector<std::shared_ptr<LiveSink>> sinks;
    std::shared_ptr<const std::string> event;
    Outcome outcome;
    {
        std::lock_guard lock(mutex_);
        outcome.offset = bytes_.size();
        // Comes before the offset check, so even a resent final piece is answered Over, with the
        // offset where the stream stands.
        if (over_) {
            outcome.taken = Taken::Over;
            outcome.reason = cutReason_.empty() ? "the stream has ended" : cutReason_;
            return outcome;
        }
        // With the stream at 100, 40 matching bytes at 60 are Again, but 50 bytes at 60 are
        // Conflict because they run past what is held. Neither spends a token or closes the
        // stream.
        if (offset < bytes_.size()) {
            // Sent before, its answer lost with the connection: taken once, not twice.
            const bool same = offset + bytes.size() <= bytes_.size() &&
                              std::string_view(bytes_).substr(offset, bytes.size()) == bytes;
            outcome.taken = same ? Taken::Again : Taken::Conflict;
            if (!same) outcome.reason = "the piece differs from what the stream holds there";
            return outcome;
        }
        if (offset > bytes_.size()) {
            outcome.taken = Taken::Gap;
            outcome.reason = "the stream stands at " + std::to_string(bytes_.size());
            return outcome;
        }
        const auto now = Clock::now();
        // Tokens refill with the time since the last taken piece, up to 20: two quiet seconds add
        // 10.
        pieceTokens_ =
            std::min(kPiecesAtOnce,
                     pieceTokens_ + kPiecesPerSecond *
                                        std::chrono::duration<double>(now - lastPiece_).count());
        if (!bytes_.empty() && pieceTokens_ < 1) {
            outcome.taken = Taken::TooFast;
            outcome.reason = "pieces come faster than a game sends them; send the next with more";
            return outcome;
        }
        if (bytes_.size() + bytes.size() > maxBytes) {
            outcome.taken = Taken::TooLarge;
            outcome.reason = "the stream passed its " + std::to_string(maxBytes) + " bytes";
        } else {
            LiveRun grown = run_;
            if (!ReadFrames(bytes, bytes_.empty(), grown, outcome.reason)) {
                outcome.taken = Taken::Damaged;
            } else {
                // Taken before `run_` and `bytes_` change, so it shows the run without the ending
                // piece. A stream that is whole in its first piece has none.
                if (grown.ended && !bytes_.empty())
                    beforeEnd_ = LiveSnapshot{run_.file(), bytes_.size(), lastPieceMillis_, false};
                run_ = std::move(grown);
            }
        }
        // Too large or damaged closes the stream for good, while Gap, Conflict and TooFast
        // returned earlier and leave it open.
        if (outcome.taken != Taken::Added) {
            over_ = true;
            overAt_ = Clock::now();
            cutReason_ = outcome.reason;
            sinks.swap(sinks_);
        } else {
            bytes_.append(bytes);
            pieceTokens_ -= 1;
            lastPiece_ = now;
            lastPieceMillis_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            outcome.offset = bytes_.size();
            outcome.ended = run_.ended;
            // Made after the bytes are added, so its id is the offset from which a watcher can
            // resume. Pushing under the lock keeps watch() from joining in between and missing or
            // doubling a piece.
            event = std::make_shared<const std::string>(LiveEvent(bytes, bytes_.size()));
            // Each watcher is handed the one event; one that cannot take it is let go.
            std::erase_if(
                sinks_, [&](const std::shared_ptr<LiveSink>& sink) { return !sink->push(event); });
            if (run_.ended) {
                over_ = true;
                overAt_ = Clock::now();
                sinks.swap(sinks_);
            }
        }
    }
    // The list was swapped out under the lock, so these calls run without it.
    for (auto& sink : sinks) sink->end();
    return outcome;
}

// With the stream at 100, a watcher from 60 gets the missing 40 bytes as one event with id 100;
// from 100 it gets nothing yet. The sink is called with the mutex held, so it must not call back
// into this stream.
bool LiveStream::watch(std::uint64_t from, std::shared_ptr<LiveSink> sink) {
    std::lock_guard lock(mutex_);
    if (from > bytes_.size()) return false;
    if (from < bytes_.size())
        sink->push(std::make_shared<const std::string>(
            LiveEvent(std::string_view(bytes_).substr(from), bytes_.size())));
    if (over_)
        sink->end();
    else
        sinks_.push_back(std::move(sink));
    return true;
}

void LiveStream::cut(const std::string& reason) {
    std::vector<std::shared_ptr<LiveSink>> sinks;
    {
        std::lock_guard lock(mutex_);
        // The first ending stands: a later cut changes neither the reason nor the time.
        if (over_) return;
        over_ = true;
        overAt_ = Clock::now();
        cutReason_ = reason;
        sinks.swap(sinks_);
    }
    playSeen_.notify_all();
    for (auto& sink : sinks) sink->end();
}

void LiveStream::condemn(const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
        if (over_) {
            // An earlier reason is not overwritten.
            if (cutReason_.empty()) cutReason_ = reason;
            playSeen_.notify_all();
            return;
        }
    }
    cut(reason);
}

std::optional<LiveSnapshot> LiveStream::beforeEnd() const {
    std::lock_guard lock(mutex_);
    return beforeEnd_;
}

std::string LiveStream::file() const {
    std::lock_guard lock(mutex_);
    return run_.file();
}
// One lock covers every field, so file and offset belong to the same piece; separate calls to
// file() and size() could straddle an append.
LiveSnapshot LiveStream::snapshot() const {
    std::lock_guard lock(mutex_);
    return LiveSnapshot{run_.file(), bytes_.size(), lastPieceMillis_, run_.ended};
}
LivePlay LiveStream::play() const {
    std::lock_guard lock(mutex_);
    return play_;
}
void LiveStream::setPlay(long long score, long long level, long long blocks,
                         std::uint64_t checked) {
    std::lock_guard lock(mutex_);
    play_.score = score;
    play_.level = level;
    play_.blocks = blocks;
    // Never goes back, even if an older run is reported late; score, level and blocks take the
    // latest call's values.
    play_.checked = std::max(play_.checked, checked);
    playSeen_.notify_all();
}
void LiveStream::setUnchecked(const std::string& reason) {
    std::lock_guard lock(mutex_);
    play_.unchecked = reason;
    playSeen_.notify_all();
}
// True does not by itself mean the run held: a cut or an unchecked stream also ends the wait, so
// the caller must look at play() and cutReason(). A plain end does not, since its last run may
// still be played back.
bool LiveStream::waitChecked(std::uint64_t offset, std::chrono::milliseconds most) const {
    std::unique_lock lock(mutex_);
    return playSeen_.wait_for(lock, most, [&] {
        return play_.checked >= offset || !play_.unchecked.empty() || !cutReason_.empty();
    });
}
std::string LiveStream::signature() const {
    std::lock_guard lock(mutex_);
    return run_.signature;
}
std::uint64_t LiveStream::size() const {
    std::lock_guard lock(mutex_);
    return bytes_.size();
}
bool LiveStream::over() const {
    std::lock_guard lock(mutex_);
    return over_;
}
std::string LiveStream::cutReason() const {
    std::lock_guard lock(mutex_);
    return cutReason_;
}
// Until a piece is taken, this is the time the stream was made.
LiveStream::Clock::time_point LiveStream::lastPiece() const {
    std::lock_guard lock(mutex_);
    return lastPiece_;
}
LiveStream::Clock::time_point LiveStream::overAt() const {
    std::lock_guard lock(mutex_);
    return overAt_;
}
// Zero once the stream is over, as its sinks have been let go.
std::size_t LiveStream::watchers() const {
    std::lock_guard lock(mutex_);
    return sinks_.size();
}
void LiveStream::setRun(std::int64_t run) {
    std::lock_guard lock(mutex_);
    runId_ = run;
}
std::optional<std::int64_t> LiveStream::run() const {
    std::lock_guard lock(mutex_);
    return runId_;
}

}  // namespace brevanox::hall
