#pragma once
// The world hall of fame from the command line: the address (--world, or the one remembered),
// the session a run sends its games through, --send, and --replay of a run's address.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "world/session.h"

namespace brevanox {

// The server's address for this run: --world's (remembered from now on; "--world off" forgets
// it and gives none), else the remembered one, else none. Nothing and a message in `error` for
// an address the program does not take.
std::optional<std::string> WorldAddressFor(const CommandLine& line, std::string& error);

// A session for the run, or none when no address is set (or, with a message on standard
// error, when the player's key cannot be had).
std::unique_ptr<WorldSession> OpenWorldSession(const CommandLine& line,
                                               std::function<void(const std::string&)> notice,
                                               bool& failed);

// --send FILE: sends it, prints the answer; 0 entered, 1 refused or not sent, 2 bad use.
int SendRecordingFile(const CommandLine& line);

// Downloads the replay (at most a few megabytes) to a new temporary file: its path, or "" with
// a message in `error`.
std::string DownloadReplay(const std::string& url, std::string& error);

}  // namespace brevanox
