#pragma once
// The tickets' table: each ticket dealt, its start, its game's end and the run that used it. The
// rules on them (dealing, starting, ruling on a run) are the ticket desk's, hall/tickets/tickets.h.
#include <memory>
#include <optional>
#include <string>

#include "hall/store/store.h"

namespace brevanox::hall {

struct TicketRecord {
    std::string id;
    std::string board;  // "main" or "today"
    std::string day;    // the UTC day of issue, YYYY-MM-DD
    std::uint32_t seed = 0;
    Millis issued = 0;
    std::optional<Millis> started;
    std::optional<Millis> ended;  // when the client said its game had ended
    std::optional<RunId> usedBy;
};

// The tickets' own table, in the same database as the runs.
class TicketStore {
public:
    virtual ~TicketStore() = default;
    virtual void add(const TicketRecord& ticket) = 0;
    virtual std::optional<TicketRecord> find(const std::string& id) = 0;
    // Records the start; false when it was already started (the first start stands).
    virtual bool start(const std::string& id, Millis at) = 0;
    // Records the end of a started ticket's game; false when it was not started or had ended
    // already (the first end stands).
    virtual bool end(const std::string& id, Millis at) = 0;
    // Marks the ticket used by `run`; false when another run used it first.
    virtual bool use(const std::string& id, RunId run) = 0;
    // Deletes the tickets never started that were issued before `issuedBefore`; how many.
    virtual std::int64_t dropUnstarted(Millis issuedBefore) = 0;
};
std::unique_ptr<TicketStore> OpenSqliteTickets(const std::string& path, std::string& error);

}  // namespace brevanox::hall
