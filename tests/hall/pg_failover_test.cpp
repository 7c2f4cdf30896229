// The PostgreSQL store on a URL of two hosts: the writes go to the one that takes them, and a
// server that turns read-only under the store (fenced by its operator, as an old primary is
// after a failover) is left for the next host by the store itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "hall/store/store.h"
#include "support/pg_cluster.h"

namespace brevanox::hall {
namespace {

using testing::PgCluster;

NewRun RunNamed(const std::string& replay) {
    NewRun run;
    run.replay = replay;
    run.replayHash = std::string(64 - replay.size(), '0') + replay;
    run.playerKey = std::string(32, '\x02');
    run.name = "ann";
    run.signature = std::string(64, 's');
    run.receivedAt = 1;
    return run;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PgFailover, AServerTurnedReadOnlyIsLeftForTheNextHostThatTakesWrites) {
    PgCluster first, second;
    // One password file for both clusters' role (each cluster has its own password).
    const std::string both = first.pgpass() + "-both";
    {
        std::ofstream out(both);
        out << FileText(first.pgpass()) << FileText(second.pgpass());
    }
    std::filesystem::permissions(
        both, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    setenv("PGPASSFILE", both.c_str(), 1);
    first.database("fence");
    const std::string secondUrl = second.database("fence");
    std::string error;
    ASSERT_TRUE(OpenStore(secondUrl, error)) << error;  // the schema there too, as on a standby
    auto store =
        OpenStore("postgresql://hall@127.0.0.1:" + first.port() + ",127.0.0.1:" + second.port() +
                      "/fence?target_session_attrs=read-write",
                  error);
    ASSERT_TRUE(store) << error;
    auto onSecond = OpenStore(secondUrl, error);
    ASSERT_TRUE(onSecond) << error;
    const RunId kept = store->addRun(RunNamed("before")).id;
    EXPECT_FALSE(onSecond->getRun(kept)) << "the first host, which takes writes, was passed over";

    first.superuser("ALTER SYSTEM SET default_transaction_read_only = on");
    first.superuser("SELECT pg_reload_conf()");
    // The store's connections to the first host now answer read-only (once the server has
    // read its settings again): each call still succeeds, the run landing on the second.
    int failures = 0;
    bool moved = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; !moved && std::chrono::steady_clock::now() < deadline; ++i) {
        try {
            const AddedRun added = store->addRun(RunNamed("after" + std::to_string(i)));
            moved =
                onSecond->getRun(added.id) && onSecond->getRun(added.id)->replayHash ==
                                                  RunNamed("after" + std::to_string(i)).replayHash;
        } catch (const StoreUnavailable& failure) {
            ++failures;
            error = failure.what();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(moved) << "the store kept writing to a read-only server: " << error;
    EXPECT_EQ(failures, 0) << error;
    std::filesystem::remove(both);
}

}  // namespace
}  // namespace brevanox::hall
