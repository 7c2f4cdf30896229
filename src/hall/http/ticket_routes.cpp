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
    if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0)
        return Refuse(response, 415, "a ticket is asked for with application/json");
    if (request.body.size() > kMaxTicketBody)
        return Refuse(response, 413, "a ticket's request is a few bytes of JSON");
    const json body = json::parse(request.body, nullptr, false);
    const auto board = body.is_object() ? body.find("board") : json::const_iterator{};
    if (!body.is_object() || board == body.end() || !board->is_string())
        return Refuse(response, 400,
                      "the request is {\"board\": \"main\"} or {\"board\": \"today\"}");
    const auto dealt = desk.deal(board->get<std::string>(), NowMillis());
    if (!dealt) return Refuse(response, 400, "tickets are dealt for the boards main and today");
    const TicketRecord& ticket = dealt->record;
    Answer(response, 200,
           json{{"id", ticket.id},
                {"seed", ticket.seed},
                {"board", ticket.board},
                {"day", ticket.day},
                {"issued", ticket.issued},
                {"signature", dealt->signature}});
}

void Start(const std::string& id, Response& response, TicketDesk& desk) {
    switch (desk.start(id, NowMillis())) {
        case TicketDesk::Start::Started:
            return Answer(response, 200, json{{"id", id}, {"started", true}});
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
    if (day && !IsDay(*day)) return std::nullopt;
    return TodayBoard(day ? *day : UtcDay(now));
}

bool ScreenTicketRequest(const Request& request, Response& response, TicketDesk& desk,
                         RateLimit& perAddress, bool& forBody) {
    forBody = false;
    constexpr std::string_view tickets = "/api/v1/tickets";
    const std::string_view path = request.path;
    if (request.method == "GET" && path == "/api/v1/key") {
        Answer(response, 200, json{{"algorithm", "Ed25519"}, {"key", desk.key().publicKeyText()}});
        return true;
    }
    if (path.substr(0, tickets.size()) != tickets) return false;
    if (request.method != "POST") {
        response.set_header("Allow", "POST");
        Refuse(response, 405, "tickets are dealt and started by POST");
        return true;
    }
    int retry = 0;
    if (!perAddress.take(SenderOf(request.remote_addr), retry)) {
        response.set_header("Retry-After", std::to_string(retry));
        Refuse(response, 429, "too many tickets for this address; try again later");
        return true;
    }
    const std::string length = request.get_header_value("Content-Length");
    if (length.size() > 6 || std::strtoul(length.c_str(), nullptr, 10) > kMaxTicketBody) {
        Refuse(response, 413, "a ticket's request is a few bytes of JSON");
        return true;
    }
    forBody = true;
    return false;
}

void AnswerTicketPost(const Request& request, Response& response, TicketDesk& desk) {
    constexpr std::string_view tickets = "/api/v1/tickets", start = "/start";
    const std::string_view path = request.path;
    try {
        if (path == tickets) {
            Deal(request, response, desk);
        } else if (path.size() > tickets.size() + start.size() + 1 && path[tickets.size()] == '/' &&
                   path.substr(path.size() - start.size()) == start) {
            const std::string id(
                path.substr(tickets.size() + 1, path.size() - tickets.size() - 1 - start.size()));
            if (!IsTicketId(id))
                Refuse(response, 404, "no such ticket");
            else
                Start(id, response, desk);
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
