#pragma once
// Sending one run to the world hall of fame and reading what it made of it: the replay signed
// with the player's key, the server's acknowledgement, then its verdict once it has played the
// replay back. Used by the window's background sender and by --send.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "world/player_key.h"

namespace brevanox {

struct WorldPlayer {
    std::string base;  // the server's address, no trailing slash
    PlayerKey key;
    std::string name;  // sent with runs whose games have no name typed in them
};

// One game of a run, as the server entered it.
struct GameOutcome {
    std::string board;
    long long rank = 0;  // its place on the board; 0 when it is not the player's best there
    long long entries = 0;
    bool ranked = false;
    long long score = 0;
    long long level = 0;
    std::string ending;
};

struct SendOutcome {
    enum class Kind { Entered, Refused, Queued, Waiting } kind = Kind::Waiting;
    // Waiting: not acknowledged (no network, the server busy): the run must be kept and sent
    // again. Queued: acknowledged, but no verdict came in the time allowed.
    std::string runId;
    std::string reason;  // Refused: the server's reason; Waiting: why there was no answer
    // The best placed game: its board, place, the board's entries, and whether it was ranked.
    std::string board;
    long long rank = 0;
    long long entries = 0;
    bool ranked = false;
    long long score = 0;
    std::vector<GameOutcome> games;  // Entered: every game of the run, in its order
};

// Sends `replay` (with the ticket's id for a ranked game, "" for none) and, once acknowledged,
// waits up to `verdictSeconds` for the verdict.
// `enteredAs`: the run's id when the hall has it already (its game streamed live, and the
// stream's end entered it): nothing is sent again, its verdict is waited for.
SendOutcome SendRun(const WorldPlayer& player, const std::string& replay, const std::string& ticket,
                    double verdictSeconds, const std::atomic<bool>* stop = nullptr,
                    const std::string& enteredAs = "");

// "entered: 3rd of 41 on main (ranked), score 1234", "refused: REASON", ...
std::string OutcomeLine(const SendOutcome& outcome);
// One line for each game of an entered run: "game 2: score 60, level 5 (esc): 1st of 3 on main
// (ranked)".
std::vector<std::string> GameLines(const SendOutcome& outcome);
// The window title's few words: "sent: 3rd today", "not entered: REASON", "waiting to send".
std::string OutcomeNotice(const SendOutcome& outcome);
std::string Ordinal(long long n);

// A ticket as it is dealt: its seed is the server's until its game begins.
struct Ticket {
    std::string id;
    std::string board;
};

// A ticket of the board ("main" or "today"), or none (with why in `error`).
std::optional<Ticket> TakeTicket(const std::string& base, const std::string& board,
                                 std::string& error, const std::atomic<bool>* stop = nullptr);
// Tells the server the ticket's game begins now, and waits up to `seconds` for its answer: the
// seed the game is to be played with, or none (with why in `error`): the game is unranked.
std::optional<float> StartTicket(const std::string& base, const std::string& id, long seconds,
                                 std::string& error, const std::atomic<bool>* stop = nullptr);
// Tells the server the ticket's game has ended: true when it heard.
bool EndTicket(const std::string& base, const std::string& id,
               const std::atomic<bool>* stop = nullptr);

}  // namespace brevanox
