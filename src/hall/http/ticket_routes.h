#pragma once
// The tickets' requests: POST /api/v1/tickets {"board": "main" | "today"} deals one (without
// its seed), POST /api/v1/tickets/ID/start marks its game begun and answers its seed,
// POST /api/v1/tickets/ID/end marks the game over, GET /api/v1/key gives the key the tickets
// are signed with. Each answers JSON; bodies are small and checked before use.
#include <optional>
#include <string>

#include "hall/http/message.h"
#include "hall/http/rate_limit.h"
#include "hall/tickets/tickets.h"

namespace brevanox::hall {

inline constexpr std::size_t kMaxTicketBody = 256;
inline constexpr std::size_t kMaxTicketId = 64;

// Before the body is read: true when the request is one of the tickets' and is answered
// already (GET /api/v1/key, a wrong method, too many from one address); `forBody` is set for a
// ticket's POST that must be read and handed to AnswerTicketPost.
bool ScreenTicketRequest(const Request& request, Response& response, TicketDesk& desk,
                         RateLimit& perAddress, bool& forBody);
void AnswerTicketPost(const Request& request, Response& response, TicketDesk& desk);

// A ticket id as the header and the paths carry it: 1 to 64 base64url characters.
bool IsTicketId(std::string_view text);

// "today" and ?day=YYYY-MM-DD (or today's UTC day) as the board id of that day; other ids as
// they are. Nothing for a day that is not one.
std::optional<std::string> ResolveBoardId(const std::string& id, const std::string* day,
                                          Millis now);

}  // namespace brevanox::hall
