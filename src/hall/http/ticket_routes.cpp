/*
 * Answers the ticket API in two steps around the reading of the body. ScreenTicketRequest sees a
 * request first: it answers the key request, wrong methods, spent rate limits and oversized
 * declared lengths itself, passes over other paths, and raises forBody for a POST that goes on.
 * AnswerTicketPost then chooses by path between dealing, starting and ending, and turns the desk's
 * result into a status and a JSON body. The handlers keep nothing between requests: a ticket's
 * state is the TicketDesk's, and a StoreUnavailable thrown on the way becomes a 503 in one place.
 */
#include "hall/http/ticket_routes.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "hall/http/board_views.h"
#include "hall/verify/verifier.h"
#include "hall/wire/sender.h"

namespace brevanox::hall {

namespace {

using nlohmann::json;

void Answer(Response& response, int status, const json& body) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(body.dump(), "application/json");
}

void Refuse(Response& response, int status, const std::string& reason) {
    response.status = status;
    response.set_content(ErrorJson(reason), "application/json");
}

void Deal(const Request& request, Response& response, TicketDesk& desk) {
    // Only the beginning of the value is compared, so "application/json; charset=utf-8" passes
    // too.
    if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0)
        return Refuse(response, 415, "a ticket is asked for with application/json");
    // The screening judged only the length the client declared; this counts the bytes that came.
    if (request.body.size() > kMaxTicketBody)
        return Refuse(response, 413, "a ticket's request is a few bytes of JSON");
    // With exceptions off, malformed JSON gives a discarded value. That is no object, so it ends
    // in the same 400 as a body of the wrong shape instead of throwing out of the handler.
    const json body = json::parse(request.body, nullptr, false);
    // A body that is no object gets an empty iterator, which must not be compared with end(): the
    // test below asks is_object() first and stops there.
    const auto board = body.is_object() ? body.find("board") : json::const_iterator{};
    if (!body.is_object() || board == body.end() || !board->is_string())
        return Refuse(response, 400,
                      "the request is {\"board\": \"main\"} or {\"board\": \"today\"}");
    const auto dealt = desk.deal(board->get<std::string>(), NowMillis());
    if (!dealt) return Refuse(response, 400, "tickets are dealt for the boards main and today");
    // No seed: it comes with the start, once the game begins.
    const TicketRecord& ticket = dealt->record;
    Answer(response, 200,
           json{{"id", ticket.id},
                {"board", ticket.board},
                {"day", ticket.day},
                {"issued", ticket.issued},
                {"signature", dealt->signature}});
}

void Start(const std::string& id, Response& response, TicketDesk& desk) {
    TicketRecord ticket;
    std::string signature;
    // The ticket and its signature are read in the Started case alone; the other results answer
    // without them.
    switch (desk.start(id, NowMillis(), &ticket, &signature)) {
        case TicketDesk::Start::Started:
            return Answer(response, 200,
                          json{{"id", id},
                               {"seed", ticket.seed},
                               {"board", ticket.board},
                               {"started", ticket.started.value_or(0)},
                               {"signature", signature}});
        case TicketDesk::Start::Unknown:
            return Refuse(response, 404,
                          "no such ticket (one not started within an hour of its issue is "
                          "dropped)");
        case TicketDesk::Start::AlreadyStarted:
            return Refuse(response, 409, "the ticket's game was started already");
        case TicketDesk::Start::Expired:
            return Refuse(response, 410, "the ticket was not started within an hour of its issue");
    }
}

void End(const std::string& id, Response& response, TicketDesk& desk) {
    switch (desk.end(id, NowMillis())) {
        case TicketDesk::End::Ended:
            return Answer(response, 200, json{{"id", id}, {"ended", true}});
        case TicketDesk::End::Unknown:
            return Refuse(response, 404,
                          "no such ticket (one not started within an hour of its issue is "
                          "dropped)");
        case TicketDesk::End::NotStarted:
            return Refuse(response, 409, "the ticket's game was never started");
        case TicketDesk::End::AlreadyEnded:
            return Refuse(response, 409, "the ticket's game has ended already");
    }
}

// The id in /api/v1/tickets/ID/ACTION, "" when the path is not one.
std::string TicketIdIn(std::string_view path, std::string_view action) {
    constexpr std::string_view tickets = "/api/v1/tickets/";
    // The prefix is 16 characters, so for "start" a path needs more than 16 + 5 + 1 = 22:
    // "/api/v1/tickets//start" is exactly 22 and has no id. Checking the size first also keeps the
    // subtractions below from wrapping around.
    if (path.size() <= tickets.size() + action.size() + 1 ||
        path.substr(0, tickets.size()) != tickets ||
        path.substr(path.size() - action.size() - 1) != "/" + std::string(action))
        return "";
    // A path of 24 characters ending in "/start" leaves 24 - 16 - 5 - 1 = 2 for the id. What those
    // characters are is not checked here; the caller asks IsTicketId.
    return std::string(
        path.substr(tickets.size(), path.size() - tickets.size() - action.size() - 1));
}

}  // namespace

bool IsTicketId(std::string_view text) {
    if (text.empty() || text.size() > kMaxTicketId) return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return false;
    return true;
}

std::optional<std::string> ResolveBoardId(const std::string& id, const std::string* day,
                                          Millis now) {
    if (id != "today") return id;
    // A day is looked at only for "today"; beside another id even a malformed one is ignored.
    if (day && !IsDay(*day)) return std::nullopt;
    return TodayBoard(day ? *day : UtcDay(now));
}

bool ScreenTicketRequest(const Request& request, Response& response, TicketDesk& desk,
                         RateLimit& perAddress, bool& forBody) {
    // Cleared at once, so that each return but the last leaves it false.
    forBody = false;
    constexpr std::string_view tickets = "/api/v1/tickets";
    const std::string_view path = request.path;
    if (request.method == "GET" && path == "/api/v1/key") {
        Answer(response, 200, json{{"algorithm", "Ed25519"}, {"key", desk.key().publicKeyText()}});
        return true;
    }
    // A bare prefix test: "/api/v1/ticketsfoo" is taken as the tickets' too, and its POST gets a
    // 404 from AnswerTicketPost.
    if (path.substr(0, tickets.size()) != tickets) return false;
    if (request.method != "POST") {
        response.set_header("Allow", "POST");
        Refuse(response, 405, "tickets are dealt and started by POST");
        return true;
    }
    int retry = 0;
    // Taken before the length and the path are judged, so starts, ends and requests refused
    // further on draw on the same allowance as deals.
    if (!perAddress.take(SenderOf(request.remote_addr), retry)) {
        response.set_header("Retry-After", std::to_string(retry));
        Refuse(response, 429, "too many tickets for this address; try again later");
        return true;
    }
    const std::string length = request.get_header_value("Content-Length");
    // Text without digits reads as 0 and passes, which is why Deal counts the body again. "300" is
    // refused as over 256, and "-1" too, since strtoul wraps it to its largest value.
    if (length.size() > 6 || std::strtoul(length.c_str(), nullptr, 10) > kMaxTicketBody) {
        Refuse(response, 413, "a ticket's request is a few bytes of JSON");
        return true;
    }
    // The result is false here as it is for a path that is not the tickets'; only forBody tells
    // the two apart.
    forBody = true;
    return false;
}

void AnswerTicketPost(const Request& request, Response& response, TicketDesk& desk) {
    const std::string_view path = request.path;
    try {
        if (path == "/api/v1/tickets") {
            Deal(request, response, desk);
        } else if (const std::string id = TicketIdIn(path, "start"); !id.empty()) {
            // The id is whatever stood between prefix and action: "/api/v1/tickets/a/b/start"
            // gives "a/b", which fails here on its slash before the desk is asked.
            if (!IsTicketId(id))
                Refuse(response, 404, "no such ticket");
            else
                Start(id, response, desk);
        } else if (const std::string ended = TicketIdIn(path, "end"); !ended.empty()) {
            if (!IsTicketId(ended))
                Refuse(response, 404, "no such ticket");
            else
                End(ended, response, desk);
        } else {
            Refuse(response, 404, "no such request");
        }
    } catch (const StoreUnavailable& failure) {
        std::fprintf(stderr, "brevanox-hall: tickets: %s\n", failure.what());
        response.set_header("Retry-After", "5");
        Refuse(response, 503, "the database is not answering; try again in a few seconds");
    }
}

}  // namespace brevanox::hall
