#pragma once
// A game streamed to the world hall of fame while it is played (docs/WORLD.md, "Live games"):
// each piece of its recording posted at the offset where the stream stands. A piece the hall did
// not acknowledge (no network, the hall busy) goes again with the next, from the same offset,
// so that nothing is lost and nothing taken twice. A stream the hall will not take any more is
// given up: the game's run still goes at its end, as every run does. Runs on one thread.
#include <string>

#include "world/http.h"
#include "world/send.h"

namespace brevanox {

class LiveSender {
public:
    explicit LiveSender(const WorldPlayer& player) : player_(player) {}

    // A new game's stream, opened with its first piece (its head and the run so far).
    void begin(std::string piece, std::string ticket, std::string board);
    // The next piece of the game being streamed.
    void add(const std::string& piece);
    // The last piece and the end: `run` is the game's whole run, which the frames rebuild. The
    // id of the run the hall entered it as, or "" (the run is then sent as any run).
    std::string end(const std::string& piece, const std::string& run);

    bool live() const { return !dead_ && !id_.empty(); }
    const std::string& id() const { return id_; }

private:
    void flush();
    HttpAnswer post(const std::string& url, const std::string& body, bool opening);

    const WorldPlayer& player_;
    std::string id_;
    std::string runId_;  // the run the stream's end entered
    std::string ticket_;
    std::string board_;
    std::string pending_;  // the bytes not yet acknowledged, from offset_ on
    unsigned long long offset_ = 0;
    int failures_ = 0;
    bool dead_ = true;
};

// The end frame of a stream: the key's signature of the whole run.
std::string LiveEndFrame(const PlayerKey& key, const std::string& run);

}  // namespace brevanox
