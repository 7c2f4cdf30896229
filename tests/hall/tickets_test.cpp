// The ticket desk on its own clock, over the real SQLite tickets' table: the hour a ticket may
// be started in, to the millisecond; the window a ranked run must arrive in, on both sides of
// each edge; the board a ticket's game goes to; and the tickets never started, dropped.
#include "hall/tickets/tickets.h"

#include <gtest/gtest.h>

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
    // 90 s of play after the game's start: it may arrive from 89 s (1 s early, for the network)
    // to 90 + 5 + 5 % of 90 = 99.5 s after the start.
    TicketRecord ticket;
    ticket.id = "t";
    ticket.board = "main";
    ticket.seed = 1234;
    ticket.issued = kIssued;
    ticket.started = kIssued + 1000;
    const float seed = static_cast<float>(ticket.seed);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &seed, sizeof bits);
    const std::vector<TimedGame> games = {{{bits}, "main", 10.0}};
    struct Case {
        Millis afterStart;
        const char* outcome;  // "" ranked, or words of the refusal
    };
    const Case cases[] = {
        {88999, "sooner than the 90"}, {89000, ""}, {95000, ""}, {99500, ""},
        {99501, "later than its 90"},
    };
    for (const Case& c : cases) {
        const TicketRuling ruling =
            RuleOnTicket(ticket, 7, *ticket.started + c.afterStart, games, 100.0, Slack{});
        EXPECT_EQ(ruling.ranked, !*c.outcome) << c.afterStart << ": " << ruling.reason;
        EXPECT_NE(ruling.reason.find(c.outcome), std::string::npos) << ruling.reason;
    }
    const Slack none{0, 0, 0};
    EXPECT_TRUE(RuleOnTicket(ticket, 7, *ticket.started + 90000, games, 100.0, none).ranked);
    EXPECT_FALSE(RuleOnTicket(ticket, 7, *ticket.started + 90001, games, 100.0, none).ranked);
    EXPECT_FALSE(RuleOnTicket(ticket, 7, *ticket.started + 89999, games, 100.0, none).ranked);

    // Today's ticket puts its game on the board of the day it was dealt, though the game was
    // played across midnight and its run came the next day.
    ticket.board = "today";
    ticket.day = UtcDay(kIssued);
    ticket.started = kMidnight - 30000;
    const TicketRuling today =
        RuleOnTicket(ticket, 7, *ticket.started + 95000, games, 100.0, Slack{});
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

}  // namespace
}  // namespace brevanox::hall
