#pragma once
// A private PostgreSQL cluster for a test, made and removed by scripts/world_pg.py (its own
// folder under /tmp, its own unprivileged user, a free loopback port).
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace brevanox::testing {

class PgCluster {
public:
    PgCluster() {
        char pattern[] = "/tmp/brevanox-pg-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        parent_ = pattern;
        // The cluster's own user passes through this folder to its own inside it.
        std::filesystem::permissions(parent_, std::filesystem::perms::owner_all |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_exec);
        folder_ = parent_ + "/cluster";
        url_ = script("start");
        setenv("PGPASSFILE", (folder_ + "/pgpass").c_str(), 1);
    }
    ~PgCluster() {
        try {
            script("remove");
        } catch (const std::exception&) {
        }
        std::filesystem::remove_all(parent_);
    }
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    const std::string& url() const { return url_; }
    // A fresh, empty database of the halls' role; its URL.
    std::string database(const std::string& name) { return script("database", name); }
    void stop() { script("stop"); }
    void start() { script("start"); }
    // The password file of the halls' role (PGPASSFILE), and the cluster's port.
    std::string pgpass() const { return folder_ + "/pgpass"; }
    std::string port() const {
        const std::size_t colon = url_.rfind(':');
        return url_.substr(colon + 1, url_.find('/', colon) - colon - 1);
    }
    // SQL as the cluster's superuser, over the cluster's own socket.
    void superuser(const std::string& sql) {
        run("psql -X -q -v ON_ERROR_STOP=1 -h " + folder_ + "/socket -p " + port() +
            " -U postgres -d postgres -c \"" + sql + "\"");
    }

private:
    std::string script(const std::string& command, const std::string& argument = "") {
        return run("python3 " BREVANOX_SOURCE_DIR "/scripts/world_pg.py " + command + " " +
                   folder_ + " " + argument);
    }
    std::string run(const std::string& command) {
        const std::string line = command + " 2>&1";
        FILE* pipe = popen(line.c_str(), "r");
        if (!pipe) throw std::runtime_error("cannot run " + line);
        std::string out;
        std::array<char, 512> buffer;
        while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        const int status = pclose(pipe);
        if (status != 0) throw std::runtime_error(line + " failed:\n" + out);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    std::string parent_, folder_, url_;
};

}  // namespace brevanox::testing
