/*
 * Turns the command line's world options into an address, a name and a key, and uses them to open
 * a session or to send one recording file; it also downloads a replay from an address.
 * WorldPlayerFor settles address and name, PlayerFor adds the key, and both OpenWorldSession and
 * SendRecordingFile start from PlayerFor. An empty result with `error` still empty means that no
 * world is set, while a message in it means a failure, so these callers pass in an empty string
 * and look at it afterwards. DownloadReplay needs no player.
 */
#include "world/start.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/printable_text.h"
#include "platform/replay/replay_format.h"
#include "platform/write_all.h"
#include "world/desktop_notice.h"
#include "world/http.h"
#include "world/live_watch.h"

namespace brevanox {

namespace {

constexpr std::size_t kMaxSendBytes = 16u << 20;

std::optional<PlayerKey> PlayerKeyOfThisUser(std::string& error) {
    const std::string folder = WorldConfigFolder();
    if (!MakeFolders(folder)) {
        error = "cannot make " + folder;
        return std::nullopt;
    }
    return LoadOrMakePlayerKey(folder + "/world-key", error);
}

// PLAYER replaces an empty name only here, after WorldPlayerFor has done its remembering, so the
// name stays empty in what is kept for the next start.
std::optional<WorldPlayer> PlayerFor(const CommandLine& line, std::string& error) {
    const auto remembered = WorldPlayerFor(line, error);
    if (!remembered) return std::nullopt;
    auto key = PlayerKeyOfThisUser(error);
    if (!key) return std::nullopt;
    return WorldPlayer{WorldBase(remembered->url), *key,
                       remembered->name.empty() ? std::string("PLAYER") : remembered->name};
}

}  // namespace

std::optional<RememberedPlayer> WorldPlayerFor(const CommandLine& line, std::string& error) {
    // Tested before anything else, so a --world-name given beside "off" is neither checked nor
    // kept. Storing an empty player is how the old one is forgotten; when that works `error` stays
    // empty and the run goes on without a world.
    if (line.worldUrl == "off") {
        if (!RememberWorld({})) error = "cannot forget the remembered world address";
        return std::nullopt;
    }
    if (!line.worldName.empty() && !IsPlayerName(line.worldName)) {
        error = "--world-name takes 1 to 21 characters the game can show, no control character";
        return std::nullopt;
    }
    auto remembered = RememberedWorld();
    // A remembered address that no longer passes the check takes its name with it, because the
    // whole value is reset. Without a --world the run then simply has no world, and no message.
    if (remembered && !IsWorldAddress(remembered->url)) remembered.reset();
    RememberedPlayer player = remembered.value_or(RememberedPlayer{});
    if (!line.worldUrl.empty()) {
        if (!IsWorldAddress(line.worldUrl)) {
            error = "--world takes an address such as http://127.0.0.1:8080";
            return std::nullopt;
        }
        player.url = line.worldUrl;
    }
    // A --world-name with no address, given or remembered, ends here: it is not stored and is not
    // an error.
    if (player.url.empty()) return std::nullopt;
    if (!line.worldName.empty()) player.name = line.worldName;
    // A new address or name is kept for the next start; the same ones are not written again.
    const bool changed =
        !remembered || remembered->url != player.url || remembered->name != player.name;
    // Failing to store the choice only warns, since this run can still use the player it has.
    if (changed && !RememberWorld(player))
        std::fprintf(stderr, "brevanox: cannot remember the world address in %s\n",
                     WorldConfigFolder().c_str());
    return player;
}

std::unique_ptr<WorldSession> OpenWorldSession(const CommandLine& line,
                                               std::function<void(const std::string&)> notice,
                                               bool& failed,
                                               std::function<void(const std::string&)> title,
                                               bool scripted) {
    // `failed` tells the two null results apart: false when no address is set, true when a message
    // was printed.
    failed = false;
    std::string error;
    auto player = PlayerFor(line, error);
    if (!player) {
        if (!error.empty()) {
            std::fprintf(stderr, "brevanox: %s\n", error.c_str());
            failed = true;
        }
        return nullptr;
    }
    StartHttp();
    WorldSession::Options options;
    options.player = std::move(*player);
    options.board = line.challenge ? "today" : "main";
    options.outbox = WorldOutboxFolder();
    options.notice = std::move(notice);
    // `title` has to be tested before the next statement moves it away; after the move its state
    // is unspecified and the desktop notices could be lost.
    if (title) options.desktopNotice = [](const std::string& text) { ShowDesktopNotice(text); };
    options.title = std::move(title);
    options.scripted = scripted;
    options.report = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    return std::make_unique<WorldSession>(std::move(options));
}

int SendRecordingFile(const CommandLine& line) {
    std::string error;
    auto player = PlayerFor(line, error);
    if (!player) {
        std::fprintf(stderr, "brevanox: %s\n",
                     error.empty() ? "--send needs --world URL" : error.c_str());
        return 2;
    }
    std::ifstream in(line.sendPath, std::ios::binary);
    std::string replay;
    char buffer[65536];
    // The last block is usually short: read() then fails but gcount() is above zero, so the tail
    // is still appended. A file of 70000 bytes gives one full block of 65536 and one of 4464, and
    // the next pass stops at `in`. The size is tested after each block, so `replay` can pass the
    // limit by at most one block.
    while (in && (in.read(buffer, sizeof buffer) || in.gcount() > 0)) {
        replay.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (replay.size() > kMaxSendBytes) break;
    }
    // A file that could not be opened never sets eof, so it is caught here together with a read
    // that broke off. The size is tested again because the block that passes the limit may also
    // have reached the end of the file.
    if (!in.eof() || replay.size() > kMaxSendBytes) {
        std::fprintf(stderr, "brevanox: cannot read %s (or it is larger than any recording)\n",
                     line.sendPath.c_str());
        return 2;
    }
    const SendOutcome outcome = SendRun(*player, replay, "", 60);
    std::printf("%s: %s\n", line.sendPath.c_str(), OutcomeLine(outcome).c_str());
    // Every game of the recording with its verdict, not only the best placed.
    for (const std::string& game : GameLines(outcome))
        std::printf("%s: %s\n", line.sendPath.c_str(), game.c_str());
    return outcome.kind == SendOutcome::Kind::Entered ? 0 : 1;
}

std::string ReplayFileAddress(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    if (path.ends_with("/")) path.pop_back();
    const std::size_t slash = path.rfind('/');
    const std::size_t scheme = path.find("://");
    if (slash == std::string::npos || scheme == std::string::npos || slash <= scheme + 3)
        return url;
    const std::string id = path.substr(slash + 1);
    // A live game's page (.../live/ID): the run so far, played to where it ends.
    if (id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string::npos &&
        path.substr(0, slash).ends_with("/live") && slash - 5 > scheme + 3)
        return path.substr(0, slash - 5) + "/api/v1/live/" + id + ".rep";
    // A name like 12.rep is not all digits, so the address of a replay file comes back unchanged.
    if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos)
        return url;
    const std::string before = path.substr(0, slash);
    for (const char* page : {"/watch", "/runs", "/api/v1/runs"})
        if (before.ends_with(page) && before.size() - std::strlen(page) > scheme + 3)
            return before.substr(0, before.size() - std::strlen(page)) + "/runs/" + id + ".rep";
    return url;
}

std::string DownloadReplay(const std::string& address, std::string& error) {
    const std::string url = ReplayFileAddress(address);
    if (!IsWorldAddress(url)) {
        error = "not an address the program takes: " + url;
        return "";
    }
    HttpRequest request;
    request.url = url;
    request.maxAnswerBytes = kMaxReplayDownload;
    request.timeoutSeconds = 60;
    const HttpAnswer answer = SendHttp(request);
    // A status of 0 is taken as no answer at all, and the message then carries the request's own
    // error.
    if (answer.status != 200) {
        error =
            "cannot download " + url + ": " +
            (answer.status ? "the server answered " + std::to_string(answer.status) : answer.error);
        return "";
    }
    // A web page can also come with status 200, so the first bytes are compared before anything is
    // written to disk. The rest of the recording is not examined here.
    if (!answer.body.starts_with(replay::kMagic)) {
        error =
            PrintableText(address) +
            " is not a Brevanox replay (a run's address is .../watch/ID or .../runs/ID.rep, a live "
            "game's .../live/ID)";
        return "";
    }
    const char* folder = std::getenv("TMPDIR");
    // A TMPDIR that is empty or relative is passed over for /tmp. mkstemp writes the final name
    // over the six X's, so `path` must be a writable string and names the real file afterwards.
    std::string path =
        std::string(folder && folder[0] == '/' ? folder : "/tmp") + "/brevanox-run-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        error = "cannot make a temporary file for " + url;
        return "";
    }
    const bool written = WriteAll(fd, answer.body);
    // close() stands first so that the descriptor is released even after a failed write, and
    // because it can itself report a write error. On success the file stays, and removing it is
    // left to the caller.
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        error = "cannot write the download of " + url;
        return "";
    }
    return path;
}

}  // namespace brevanox
