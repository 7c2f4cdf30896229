/*
 * Checks which folder DataHomePath picks from the environment. The function asks for variables
 * through a callback, so each case supplies its own small map and the real environment of the test
 * run plays no part.
 */
#include "app/data_home.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace brevanox {
namespace {

TEST(DataHome, TheFolderComesFromXdgDataHomeOrElseTheHomeFolder) {
    struct Case {
        std::map<std::string, std::string> environment;
        // No value where neither variable gives an absolute path.
        std::optional<std::string> folder;
    };
    for (const Case& c : {
             Case{{{"XDG_DATA_HOME", "/srv/data"}, {"HOME", "/home/ann"}}, "/srv/data/brevanox"},
             Case{{{"HOME", "/home/ann"}}, "/home/ann/.local/share/brevanox"},
             // Empty or relative, XDG_DATA_HOME counts as unset.
             Case{{{"XDG_DATA_HOME", ""}, {"HOME", "/home/ann"}},
                  "/home/ann/.local/share/brevanox"},
             Case{{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/ann"}},
                  "/home/ann/.local/share/brevanox"},
             Case{{{"XDG_DATA_HOME", "data"}, {"HOME", "ann"}}, std::nullopt},
             Case{{}, std::nullopt},
         }) {
        // A name absent from the map gives nullopt, while one set to "" gives an empty string, so
        // unset and empty reach DataHomePath as different answers.
        const auto folder = DataHomePath([&c](const char* name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        });
        EXPECT_EQ(folder, c.folder) << (c.folder ? *c.folder : "(none)");
    }
}

}  // namespace
}  // namespace brevanox
