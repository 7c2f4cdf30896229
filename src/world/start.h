#pragma once
// The world hall of fame from the command line: the address (--world, or the one remembered),
// the session a run sends its games through, --send, and --replay of a run's address.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "world/places.h"
#include "world/session.h"

namespace brevanox {

// The server's address and the player's name for this run: --world's and --world-name's
// (remembered together from now on; "--world off" forgets both and gives none), else the
// remembered ones, else none. Nothing and a message in `error` for an address or a name the
// program does not take.
std::optional<RememberedPlayer> WorldPlayerFor(const CommandLine& line, std::string& error);

// A session for the run, or none when no address is set (or, with a message on standard
// error, when the player's key cannot be had).
// In the window (`title` given) the answers also go to the desktop's notifications.
std::unique_ptr<WorldSession> OpenWorldSession(const CommandLine& line,
                                               std::function<void(const std::string&)> notice,
                                               bool& failed,
                                               std::function<void(const std::string&)> title = {},
                                               bool scripted = false);

// --send FILE: sends it, prints the answer; 0 entered, 1 refused or not sent, 2 bad use.
int SendRecordingFile(const CommandLine& line);

// A run's page on a hall (".../watch/12", ".../runs/12", ".../api/v1/runs/12") as the address
// of its replay file (".../runs/12.rep"); any other address as it is.
std::string ReplayFileAddress(const std::string& url);

// Downloads the replay (at most a few megabytes) to a new temporary file: its path, or "" with
// a message in `error`.
std::string DownloadReplay(const std::string& url, std::string& error);

}  // namespace brevanox
