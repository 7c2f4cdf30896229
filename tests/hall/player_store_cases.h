#pragma once
// The same story read from either store: a player's games newest first and paged, their bests
// with their places, their best on the main board over time, their days on today's challenge;
// the boards of a day, a week (from Monday) and a month; a player's own place on any of them.
#include <gtest/gtest.h>

#include "hall/store/store.h"
#include "hall/wire/periods.h"
#include "hall/wire/wire.h"

namespace brevanox::hall::stories {

inline Millis NoonOf(const std::string& day) {
    return *DayNumber(day) * 86400000 + 12 * 3600000;
}

// Stores, claims and enters a run of `player` sent at `at` with one game per score on `board`.
inline RunId EnterAt(Store& store, const std::string& player, Millis at,
                     const std::vector<int>& scores, const std::string& board = "main",
                     const std::string& name = "") {
    NewRun run;
    run.replay = player + " at " + std::to_string(at) + " on " + board;
    run.replayHash = Sha256Hex(run.replay);
    run.playerKey = player + std::string(32 - player.size(), '\x01');
    run.name = name.empty() ? player : name;
    run.signature = std::string(64, 's');
    run.receivedAt = at;
    const RunId id = store.addRun(run).id;
    const auto claimed = store.claimNextRun("v", at, at + 60000);
    EXPECT_TRUE(claimed && claimed->id == id);
    Verdict verdict;
    verdict.status = RunStatus::Entered;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        GameResult game;
        game.score = scores[i];
        game.level = 1 + scores[i] / 1000;
        game.blocks = scores[i] / 10;
        game.board = board;
        game.rules[0] = board == "main" ? 1 : 2;
        game.fingerprint = run.replayHash + std::to_string(i);
        verdict.games.push_back(game);
    }
    EXPECT_TRUE(store.recordResult(id, "v", at, verdict));
    return id;
}

inline std::string KeyOf(const std::string& player) {
    return player + std::string(32 - player.size(), '\x01');
}

inline std::vector<std::pair<std::string, int>> Places(Store& store, const BoardQuery& query) {
    std::vector<std::pair<std::string, int>> places;
    if (const auto page = store.readBoard(query))
        for (const BoardEntry& entry : page->entries)
            places.emplace_back(entry.playerKey.substr(0, 3), entry.score);
    return places;
}

inline void CheckPlayersAndBoardsOfATime(Store& store) {
    using Places_ = std::vector<std::pair<std::string, int>>;
    // Sunday 27 December 2026 ends a week; Monday 28 begins the next.
    const Millis sunday = NoonOf("2026-12-27"), monday = NoonOf("2026-12-28");
    const RunId first = EnterAt(store, "ann", NoonOf("2026-11-30"), {900});
    EnterAt(store, "ann", sunday, {1500, 200});
    EnterAt(store, "bob", monday, {1000});
    const RunId late = EnterAt(store, "ann", monday + 1000, {700}, "main", "ANNE");
    EnterAt(store, "cid", monday + 2000, {1000});  // ties bob: bob's run came first
    EnterAt(store, "ann", NoonOf("2026-12-26"), {10}, "today-2026-12-26");
    EnterAt(store, "ann", sunday, {20}, "today-2026-12-27");
    EnterAt(store, "ann", monday, {30}, "today-2026-12-28");
    const RunId hidden = EnterAt(store, "dee", monday, {5000});
    ASSERT_TRUE(store.hideRun(hidden));

    const auto span = [&](Period period, Millis at) {
        const auto [since, until] = PeriodSpan(period, at);
        return BoardQuery{"main", 0, 50, std::nullopt, since, until};
    };
    EXPECT_EQ(Places(store, {"main", 0, 50, {}}),
              (Places_{{"ann", 1500}, {"bob", 1000}, {"cid", 1000}}));
    EXPECT_EQ(Places(store, span(Period::Week, monday)),
              (Places_{{"bob", 1000}, {"cid", 1000}, {"ann", 700}}));
    EXPECT_EQ(Places(store, span(Period::Week, sunday)), (Places_{{"ann", 1500}}));
    EXPECT_EQ(Places(store, span(Period::Day, sunday)), (Places_{{"ann", 1500}}));
    EXPECT_EQ(Places(store, span(Period::Month, monday)),
              (Places_{{"ann", 1500}, {"bob", 1000}, {"cid", 1000}}));
    EXPECT_EQ(Places(store, span(Period::Month, NoonOf("2026-11-02"))), (Places_{{"ann", 900}}));
    BoardQuery second = span(Period::Week, monday);
    second.from = 1;
    second.count = 1;
    const auto page = store.readBoard(second);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->total, 3);
    ASSERT_EQ(page->entries.size(), 1u);
    EXPECT_EQ(page->entries[0].rank, 2);
    EXPECT_EQ(page->entries[0].name, "cid");
    EXPECT_FALSE(store.readBoard(span(Period::Day, NoonOf("2026-12-29"))));

    // A player's own place, on all time and on a board of a time.
    EXPECT_EQ(store.placeOf({"main", 0, 0, {}}, KeyOf("cid")), 3);
    EXPECT_EQ(store.placeOf(span(Period::Week, monday), KeyOf("ann")), 3);
    EXPECT_EQ(store.placeOf(span(Period::Week, monday), KeyOf("bob")), 1);
    EXPECT_FALSE(store.placeOf(span(Period::Day, sunday), KeyOf("bob")));
    EXPECT_FALSE(store.placeOf({"main", 0, 0, {}}, KeyOf("dee")));  // hidden

    // The player's page, by their key's fingerprint.
    EXPECT_EQ(store.findPlayer(KeyFingerprint(KeyOf("ann"))), KeyOf("ann"));
    EXPECT_FALSE(store.findPlayer(KeyFingerprint(KeyOf("dee"))));  // nothing visible
    EXPECT_FALSE(store.findPlayer("00000000"));
    const auto ann = store.readPlayer({KeyFingerprint(KeyOf("ann")), 0, 3});
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->name, "ann");  // the latest run's name: the challenge of the 28th
    EXPECT_EQ(ann->total, 7);
    ASSERT_EQ(ann->games.size(), 3u);
    EXPECT_GT(ann->games[0].run, ann->games[1].run);  // newest first
    EXPECT_EQ(ann->games[2].board, "today-2026-12-26");
    const auto next = store.readPlayer({KeyFingerprint(KeyOf("ann")), 3, 3});
    ASSERT_TRUE(next);
    ASSERT_EQ(next->games.size(), 3u);
    EXPECT_EQ(next->games[0].run, late);
    EXPECT_EQ(next->games[0].score, 700);
    EXPECT_EQ(next->games[0].date, monday + 1000);
    EXPECT_EQ(next->games[1].score, 1500);  // the games of one run in their order
    EXPECT_EQ(next->games[2].score, 200);
    const auto older = store.readPlayer({KeyFingerprint(KeyOf("ann")), 6, 3});
    ASSERT_TRUE(older);
    ASSERT_EQ(older->games.size(), 1u);
    EXPECT_EQ(older->games[0].run, first);
    ASSERT_GE(ann->bests.size(), 4u);
    EXPECT_EQ(ann->bests[0].game.board, "main");  // main first
    EXPECT_EQ(ann->bests[0].game.score, 1500);
    EXPECT_EQ(ann->bests[0].rank, 1);
    EXPECT_EQ(
        ann->mainHistory,
        (std::vector<std::pair<Millis, int>>{
            {NoonOf("2026-11-30"), 900}, {sunday, 1500}, {sunday, 200}, {monday + 1000, 700}}));
    EXPECT_EQ(ann->challengeDays,
              (std::vector<std::string>{"2026-12-28", "2026-12-27", "2026-12-26"}));
    EXPECT_EQ(DaysInARow(ann->challengeDays, monday), 3);
    EXPECT_EQ(DaysInARow(ann->challengeDays, NoonOf("2026-12-29")), 3);  // not played yet today
    EXPECT_EQ(DaysInARow(ann->challengeDays, NoonOf("2026-12-30")), 0);
    const auto cid = store.readPlayer({KeyFingerprint(KeyOf("cid")), 0, 50});
    ASSERT_TRUE(cid);
    ASSERT_EQ(cid->bests.size(), 1u);
    EXPECT_EQ(cid->bests[0].rank, 3);
}

}  // namespace brevanox::hall::stories
