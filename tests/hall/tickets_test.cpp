// The ticket desk on its own clock, over the real SQLite tickets' table: the hour a ticket may
// be started in, to the millisecond; the seed told only with the start; the window a ranked
// game's end must reach the hall in, on both sides of each edge, and not through the name entry
// after it; the board a ticket's game goes to; a refused run using its ticket up; and the
// tickets never started, dropped.
#include "hall/tickets/tickets.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>

namespace brevanox::hall {
namespace {

class TicketsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brevanox-tickets-XXXXXX").string();
        directory_ = ::mkdtemp(pattern.data());
        std::string error;
        store_ = OpenSqliteTickets((directory_ / "hall.db").string(), error);
        ASSERT_TRUE(store_) << error;
        key_ = ServerKey::LoadOrMake((directory_ / "hall.key").string(), error);
        ASSERT_TRUE(key_) << error;
        desk_.emplace(*store_, *key_, Slack{});
    }
    void TearDown() override {
        desk_.reset();
        store_.reset();
        std::filesystem::remove_all(directory_);
    }
    std::string dealt(Millis at, const std::string& board = "main") {
        const auto ticket = desk_->deal(board, at);
        EXPECT_TRUE(ticket);
        return ticket ? ticket->record.id : "";
    }

    std::filesystem::path directory_;
    std::unique_ptr<TicketStore> store_;
    std::optional<ServerKey> key_;
    std::optional<TicketDesk> desk_;
};

constexpr Millis kIssued = 1797800000000;    // 2026-12-20 20:53:20 UTC
constexpr Millis kMidnight = 1797811200000;  // 2026-12-21 00:00:00 UTC

TEST_F(TicketsTest, ATicketStartsOnceAndOnlyWithinTheHourOfItsIssue) {
    const std::string atTheEnd = dealt(kIssued), pastIt = dealt(kIssued);
    EXPECT_EQ(desk_->start(pastIt, kIssued + kTicketStartWindow + 1), TicketDesk::Start::Expired);
    EXPECT_EQ(desk_->start(atTheEnd, kIssued + kTicketStartWindow), TicketDesk::Start::Started);
    EXPECT_EQ(desk_->start(atTheEnd, kIssued + kTicketStartWindow),
              TicketDesk::Start::AlreadyStarted);
    EXPECT_EQ(desk_->start("no-such-ticket", kIssued), TicketDesk::Start::Unknown);
    EXPECT_EQ(store_->find(atTheEnd)->started, kIssued + kTicketStartWindow);
}

TEST_F(TicketsTest, ARankedRunArrivesNoSoonerThanItsPlayAndNoLaterThanItsSlack) {
    // 90 s of play after the game's start, no end sent (the run stands for it): it may arrive
    // from 89 s (1 s early, for the network) to 90 + 5 + 5 % of 90 = 99.5 s after the start.
    TicketRecord ticket;
    ticket.id = "t";
    ticket.board = "main";
    ticket.seed = 1234;
    ticket.issued = kIssued;
    ticket.started = kIssued + 1000;
    const float seed = static_cast<float>(ticket.seed);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &seed, sizeof bits);
    const std::vector<TimedGame> games = {{{bits}, "main", 90.0}};
    struct Case {
        Millis afterStart;
        const char* outcome;  // "" ranked, or words of the refusal
    };
    const Case cases[] = {
        {88999, "faster than real time: its 90.0 s"}, {89000, ""}, {95000, ""}, {99500, ""},
        {99501, "slower than real time: its 90.0 s"},
    };
    for (const Case& c : cases) {
        const TicketRuling ruling =
            RuleOnTicket(ticket, 7, *ticket.started + c.afterStart, games, Slack{});
        EXPECT_EQ(ruling.ranked, !*c.outcome) << c.afterStart << ": " << ruling.reason;
        EXPECT_NE(ruling.reason.find(c.outcome), std::string::npos) << ruling.reason;
    }
    const Slack none{0, 0, 0};
    EXPECT_TRUE(RuleOnTicket(ticket, 7, *ticket.started + 90000, games, none).ranked);
    EXPECT_FALSE(RuleOnTicket(ticket, 7, *ticket.started + 90001, games, none).ranked);
    EXPECT_FALSE(RuleOnTicket(ticket, 7, *ticket.started + 89999, games, none).ranked);

    // Today's ticket puts its game on the board of the day it was dealt, though the game was
    // played across midnight and its run came the next day.
    ticket.board = "today";
    ticket.day = UtcDay(kIssued);
    ticket.started = kMidnight - 30000;
    const TicketRuling today = RuleOnTicket(ticket, 7, *ticket.started + 95000, games, Slack{});
    EXPECT_TRUE(today.ranked) << today.reason;
    EXPECT_EQ(today.board, "today-2026-12-20");
    EXPECT_EQ(today.game, 0);
}

TEST_F(TicketsTest, TicketsNeverStartedAreDroppedOnceTheirHourIsOverAtMostOnceAMinute) {
    const Millis now = kIssued + 2 * kTicketStartWindow;
    const std::string past = dealt(now - kTicketStartWindow - 1);
    const std::string atTheEnd = dealt(now - kTicketStartWindow);
    const std::string started = dealt(now - kTicketStartWindow - 1);
    ASSERT_EQ(desk_->start(started, now - kTicketStartWindow), TicketDesk::Start::Started);
    dealt(now);
    EXPECT_FALSE(store_->find(past));
    EXPECT_TRUE(store_->find(atTheEnd)) << "it can still be started at this very moment";
    EXPECT_TRUE(store_->find(started));
    // Within the minute after a sweep, no other; the next deal after it sweeps again.
    dealt(now + kTicketDropEvery - 1);
    EXPECT_TRUE(store_->find(atTheEnd));
    dealt(now + kTicketDropEvery);
    EXPECT_FALSE(store_->find(atTheEnd));
    EXPECT_TRUE(store_->find(started));
}

std::uint32_t Bits(std::uint32_t seed) {
    const float value = static_cast<float>(seed);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The same desk with the tests' slack: 2 s and nothing in per cent.
class TicketDeskTest : public TicketsTest {
protected:
    void SetUp() override {
        TicketsTest::SetUp();
        desk_.emplace(*store_, *key_, Slack{2, 0, 1});
    }

    // A ticket dealt a second before `started` and started then: its record as the start gave
    // it.
    TicketRecord started(Millis started) {
        const auto dealt = desk_->deal("main", started - 1000);
        EXPECT_TRUE(dealt);
        TicketRecord record;
        std::string signature;
        EXPECT_EQ(desk_->start(dealt->record.id, started, &record, &signature),
                  TicketDesk::Start::Started);
        EXPECT_TRUE(key_->verify(TicketDesk::SignedStartText(record), signature));
        return record;
    }
    // The run's one game, of `play` recorded seconds and the ticket's chance.
    static std::vector<TimedGame> Game(const TicketRecord& ticket, double play) {
        return {TimedGame{{Bits(ticket.seed)}, "main", play}};
    }
};

TEST_F(TicketDeskTest, TheSeedIsNotDealtWithTheTicketButWithItsStart) {
    const auto dealt = desk_->deal("main", kIssued);
    ASSERT_TRUE(dealt);
    // What the client is given at the deal: the id, the board, the time; the seed is not in it.
    EXPECT_EQ(
        TicketDesk::SignedText(dealt->record),
        "brevanox-ticket 2\n" + dealt->record.id + "\nmain\n" + std::to_string(kIssued) + "\n");
    EXPECT_TRUE(key_->verify(TicketDesk::SignedText(dealt->record), dealt->signature));
    TicketRecord record;
    std::string signature;
    ASSERT_EQ(desk_->start(dealt->record.id, kIssued + 5000, &record, &signature),
              TicketDesk::Start::Started);
    EXPECT_EQ(record.seed, dealt->record.seed);
    EXPECT_EQ(record.started, kIssued + 5000);
    EXPECT_EQ(TicketDesk::SignedStartText(record), "brevanox-start 1\n" + record.id + "\n" +
                                                       std::to_string(record.seed) + "\nmain\n" +
                                                       std::to_string(kIssued + 5000) + "\n");
    EXPECT_TRUE(key_->verify(TicketDesk::SignedStartText(record), signature));
    // A second start gives nothing: the seed is told once.
    signature.clear();
    EXPECT_EQ(desk_->start(dealt->record.id, kIssued + 6000, &record, &signature),
              TicketDesk::Start::AlreadyStarted);
    EXPECT_EQ(signature, "");
}

TEST_F(TicketDeskTest, AGameEndsOnceAndOnlyAfterItsStart) {
    const auto dealt = desk_->deal("main", kIssued);
    EXPECT_EQ(desk_->end("no-such-ticket", kIssued), TicketDesk::End::Unknown);
    EXPECT_EQ(desk_->end(dealt->record.id, kIssued + 1000), TicketDesk::End::NotStarted);
    ASSERT_EQ(desk_->start(dealt->record.id, kIssued + 2000), TicketDesk::Start::Started);
    EXPECT_EQ(desk_->end(dealt->record.id, kIssued + 9000), TicketDesk::End::Ended);
    EXPECT_EQ(desk_->end(dealt->record.id, kIssued + 99000), TicketDesk::End::AlreadyEnded);
    EXPECT_EQ(store_->find(dealt->record.id)->ended, kIssued + 9000);  // the first end stands
}

// Each case: a game of `play` recorded seconds started at 0; its end heard at `end` (none: no
// end was sent) and its run arriving at `arrived`, in seconds by the hall's clock.
TEST_F(TicketDeskTest, TheGameIsTimedFromItsStartToItsEndNotThroughTheNameEntry) {
    const struct {
        const char* name;
        double play;
        std::optional<double> end;
        double arrived;
        const char* words;  // "" for ranked
    } cases[] = {
        {"a minute over the name", 30, 30.2, 90.5, ""},
        {"an hour over the name", 30, 30.2, 3630, ""},
        {"ended on time, slack's edge", 30, 32.0, 40, ""},
        {"ended past the slack", 30, 32.1, 40, "clock ran slower than real time"},
        {"early edge", 30, 29.0, 40, ""},
        {"sooner than its play", 30, 28.9, 40, "clock ran faster than real time"},
        {"no end: the run stands for it", 30, std::nullopt, 31, ""},
        {"no end and a long name entry", 30, std::nullopt, 90, "clock ran slower"},
        {"an end after the run: the run", 30, 95, 31, ""},
    };
    Millis at = kIssued;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        at += 10'000'000;
        const TicketRecord ticket = started(at);
        if (c.end) {
            ASSERT_EQ(desk_->end(ticket.id, at + static_cast<Millis>(*c.end * 1000)),
                      TicketDesk::End::Ended);
        }
        const TicketRuling ruling = desk_->rule(
            ticket.id, 1, at + static_cast<Millis>(c.arrived * 1000), Game(ticket, c.play));
        if (*c.words == 0) {
            EXPECT_TRUE(ruling.ranked) << ruling.reason;
            EXPECT_EQ(ruling.board, "main");
        } else {
            EXPECT_FALSE(ruling.ranked);
            EXPECT_NE(ruling.reason.find(c.words), std::string::npos) << ruling.reason;
            EXPECT_EQ(ruling.reason.find("held"), std::string::npos) << ruling.reason;
        }
    }
}

TEST_F(TicketDeskTest, ARefusedRunUsesItsTicketUp) {
    // Refused by the ticket's check (sent before its game could be over), then a copy (another
    // file, the same game) sent on time: the copy is refused too.
    const TicketRecord early = started(kIssued);
    const TicketRuling first = desk_->rule(early.id, 7, kIssued + 1000, Game(early, 30));
    EXPECT_FALSE(first.ranked);
    EXPECT_EQ(store_->find(early.id)->usedBy, 7);
    ASSERT_EQ(desk_->end(early.id, kIssued + 30'100), TicketDesk::End::Ended);
    const TicketRuling copy = desk_->rule(early.id, 8, kIssued + 31'000, Game(early, 30));
    EXPECT_FALSE(copy.ranked);
    EXPECT_NE(copy.reason.find("used already, by run 7"), std::string::npos) << copy.reason;
    // The same run played back again (a lease run out) is still ruled on as itself.
    EXPECT_EQ(desk_->rule(early.id, 7, kIssued + 1000, Game(early, 30)).reason, first.reason);

    // Refused by its playback (it diverged): its ticket is used by it all the same.
    const TicketRecord diverged = started(kIssued);
    ClaimedRun run;
    run.id = 9;
    run.ticket = diverged.id;
    run.receivedAt = kIssued + 31'000;
    Verdict verdict;
    verdict.status = RunStatus::Refused;
    verdict.reason = "the replay diverges";
    desk_->apply(run, verdict);
    EXPECT_EQ(verdict.reason, "the replay diverges");
    EXPECT_EQ(store_->find(diverged.id)->usedBy, 9);
    EXPECT_FALSE(desk_->rule(diverged.id, 10, kIssued + 31'000, Game(diverged, 30)).ranked);
}

// A live stream's pieces, each holding so much play by the time it came: no piece may hold more
// than the hall's clock since the start and the early slack; one that does uses the ticket up,
// and the game's own run, on time at its end, is refused for it.
TEST_F(TicketDeskTest, APieceAheadOfTheHallsClockCutsItsStreamAndUsesTheTicketUp) {
    const struct {
        double play, arrived;  // seconds of play in the piece; its arrival after the start
        bool ahead;
    } cases[] = {{0, 0, false},   {1.0, 0, false},  {1.001, 0, true},
                 {31, 30, false}, {31.5, 30, true}, {5, 40, false}};
    for (const auto& c : cases) {
        const std::string reason = RuleOnPlaySoFar(
            kIssued, kIssued + static_cast<Millis>(c.arrived * 1000), c.play, desk_->slack());
        EXPECT_EQ(!reason.empty(), c.ahead) << c.play << " s at " << c.arrived << " s: " << reason;
        if (c.ahead) {
            EXPECT_EQ(reason.rfind("this game's clock ran faster than real time: its first ", 0),
                      0u)
                << reason;
        }
    }
    const TicketRecord ticket = started(kIssued);
    EXPECT_EQ(desk_->startedAt(ticket.id), kIssued);
    EXPECT_EQ(desk_->startedAt("no-such-ticket"), std::nullopt);
    desk_->useUp(ticket.id);
    ASSERT_EQ(desk_->end(ticket.id, kIssued + 30'100), TicketDesk::End::Ended);
    // On time at its end (a bot that ran ahead, then waited): refused for the cut all the same.
    const TicketRuling run = desk_->rule(ticket.id, 7, kIssued + 31'000, Game(ticket, 30));
    EXPECT_FALSE(run.ranked);
    EXPECT_NE(run.reason.find("faster than real time as it was streamed: the hall cut its live "
                              "stream"),
              std::string::npos)
        << run.reason;
    // Ahead at its end too: its own clock's words say most.
    EXPECT_NE(desk_->rule(ticket.id, 7, kIssued + 31'000, Game(ticket, 40))
                  .reason.find("faster than real time: its 40.0 s of play were over"),
              std::string::npos);
}

TEST_F(TicketDeskTest, ATableMadeBeforeGamesEndedGainsTheirEnd) {
    const std::string path = (directory_ / "old.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE tickets (id TEXT PRIMARY KEY, board TEXT NOT NULL, day TEXT "
                     "NOT NULL, seed INTEGER NOT NULL, issued INTEGER NOT NULL, started "
                     "INTEGER, used_by INTEGER);"
                     "INSERT INTO tickets VALUES ('old', 'main', '2027-01-15', 5, 1, 2, NULL)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    std::string error;
    auto tickets = OpenSqliteTickets(path, error);
    ASSERT_TRUE(tickets) << error;
    ASSERT_TRUE(tickets->find("old"));
    EXPECT_EQ(tickets->find("old")->ended, std::nullopt);
    EXPECT_TRUE(tickets->end("old", 9));
    EXPECT_EQ(tickets->find("old")->ended, 9);
    EXPECT_EQ(tickets->find("old")->seed, 5u);
    tickets.reset();
    ASSERT_TRUE(OpenSqliteTickets(path, error)) << error;  // opened again: nothing to add
}

}  // namespace
}  // namespace brevanox::hall
