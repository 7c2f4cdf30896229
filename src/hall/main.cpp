// brevanox-hall: the world hall of fame server, and the operator's commands beside it.
#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hall/options.h"
#include "hall/server.h"
#include "hall/store/pg_store.h"
#include "hall/store/store.h"

using namespace brevanox::hall;

namespace {

// The game beside this program (both are built into the same folder).
std::string GameBesideMe() {
    // readlink adds no terminator, so one byte of the buffer is kept back for the zero written
    // below. When the link cannot be read the bare name is returned, and main's access check then
    // looks for it in the working directory.
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "brevanox";
    self[length] = '\0';
    return (std::filesystem::path(self).parent_path() / "brevanox").string();
}

// One descriptor per open connection: as many as the system lets this process have.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        // A process may raise its soft limit as far as the hard one without any privilege.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int Hide(const HallOptions& options, Store& store) {
    try {
        // An unknown run and a database that cannot be reached both end with status 1, so a script
        // can tell them from success.
        if (!store.hideRun(options.hideRun)) {
            std::fprintf(stderr, "brevanox-hall: no run %ld\n", options.hideRun);
            return 1;
        }
    } catch (const StoreUnavailable& failure) {
        std::fprintf(stderr, "brevanox-hall: %s\n", failure.what());
        return 1;
    }
    std::printf("brevanox-hall: run %ld is hidden from every board\n", options.hideRun);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = ParseHallOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    // A command line that is not understood exits with 2; the failures after it exit with 1.
    if (!options) {
        std::fprintf(stderr, "brevanox-hall: %s\n%s", error.c_str(), HallUsageText().c_str());
        return 2;
    }
    if (options->action == HallOptions::Action::Help) {
        std::fputs(HallUsageText().c_str(), stdout);
        return 0;
    }
    if (sodium_init() < 0) {
        std::fprintf(stderr, "brevanox-hall: libsodium cannot start\n");
        return 1;
    }
    // The parser leaves both fields empty when they are not given, or are given empty; the
    // defaults are filled in here.
    if (options->limits.program.empty()) options->limits.program = GameBesideMe();
    if (options->page.empty()) options->page = BREVANOX_HALL_DEFAULT_PAGE;
    std::unique_ptr<Store> store;
    if (options->readDatabase.empty()) {
        store = OpenStore(options->database, error);
    } else if (options->database.rfind("postgres", 0) == 0) {
        store = OpenPostgresStore(options->database, options->readDatabase, error);
    } else {
        // The store stays null on this branch, so the message goes out through the same check as a
        // failed open.
        error = "--read-database goes with a PostgreSQL --database";
    }
    if (!store) {
        std::fprintf(stderr, "brevanox-hall: %s\n", error.c_str());
        return 1;
    }
    // Hiding comes before the game check, since it needs the database and no game.
    if (options->action == HallOptions::Action::Hide) return Hide(*options, *store);
    // A front plays nothing back: it needs no game.
    if (options->role != HallOptions::Role::Front &&
        ::access(options->limits.program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "brevanox-hall: cannot run the game %s (--game FILE)\n",
                     options->limits.program.c_str());
        return 1;
    }
    // Must come before Serve, which works out how many connections it can hold from the limit then
    // in force.
    RaiseDescriptorLimit();
    return Serve(*options, *store);
}
