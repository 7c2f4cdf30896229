#pragma once
// The live games' requests (docs/WORLD.md, "Live games"): a stream opened and grown piece by
// piece under its player's signature, the list of games being played now, a game's run so far
// and its pieces as server-sent events for its watchers.
#include <functional>
#include <optional>
#include <string>

#include "hall/http/message.h"
#include "hall/live/live_games.h"
#include "hall/live/live_playbacks.h"

namespace brevanox::hall {

struct LiveRoutes {
    LiveGames& games;
    std::size_t maxBody;
    // A stream whose end came: its run enters as any run; the run's id, or none with the reason
    // (the sender then sends the run itself).
    std::function<std::optional<std::int64_t>(LiveStream&, std::string&)> enter;
    // Plays each stream back as it grows; none: no stream is (each is checked at its end).
    LivePlaybacks* playbacks = nullptr;
};

// Before the body of a POST under /api/v1/live: true when answered already.
bool ScreenLivePost(const LiveRoutes& live, const Request& request, Response& response);
// A POST under /api/v1/live with its body.
void AnswerLivePost(const LiveRoutes& live, const Request& request, Response& response);
// A GET under /api/v1/live; false when the path is none of its.
bool AnswerLiveGet(const LiveRoutes& live, const Request& request, Response& response);
// The "Playing now" part of /hall: a link to each game being played, or nothing.
std::string PlayingNowHtml(const LiveGames& games);

}  // namespace brevanox::hall
