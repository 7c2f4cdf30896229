#pragma once
// The PostgreSQL store (pg_store.cpp): many halls in front of one database, which is the only
// state they share; the verification queue is in it, claimed with FOR UPDATE SKIP LOCKED.
#include <memory>
#include <string>

#include "hall/store/store.h"

namespace brevanox::hall {

// `postgresql://USER@HOST:PORT/DB` (any libpq URL; a password comes from PGPASSFILE or
// ~/.pgpass, never the command line). Connects once to apply the schema's migrations; nothing,
// with a message in `error`, when the database cannot be reached or refuses them.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, std::string& error);
// The same, with the board pages read from a read replica (`readUrl`, any libpq URL) whenever it
// has caught up with the boards' version the hall last read from the primary.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, const std::string& readUrl,
                                         std::string& error);

// The tickets' table of the same database, whose schema OpenPostgresStore has applied. Its
// connections are made when first needed, and made again after the database was away.
class TicketStore;
std::unique_ptr<TicketStore> OpenPostgresTickets(const std::string& url);

}  // namespace brevanox::hall
