// The hall's command line for its place among many: its role and a read replica.
#include <gtest/gtest.h>

#include "hall/options.h"

namespace brevanox::hall {
namespace {

TEST(HallOptions, RolesAndAReadReplicaAreTakenOrRefusedWithTheirOption) {
    using Role = HallOptions::Role;
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Role> role;  // none: refused
        // Left out, it expects an empty string, so the role rows also check that no replica is
        // set.
        std::string readDatabase = "";
    };
    const std::vector<Case> cases = {
        {{}, Role::Both},
        {{"--role", "both"}, Role::Both},
        {{"--role", "front"}, Role::Front},
        {{"--role", "verifier"}, Role::Verifier},
        {{"--role", "leader"}, std::nullopt},
        {{"--role"}, std::nullopt},
        {{"--read-database", "postgresql://hall@db2:5432/hall"},
         Role::Both,
         "postgresql://hall@db2:5432/hall"},
        {{"--read-database", "sqlite:replica.db"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = ParseHallOptions(c.arguments, error);
        // The first row has no arguments, so there is no element 0 to name it by.
        const std::string line = c.arguments.empty() ? "(none)" : c.arguments[0];
        // Stops the test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(options.has_value(), c.role.has_value()) << line << ": " << error;
        if (!options) {
            // A refusal must name the option, not just its value: "--role" for {"--role",
            // "leader"}. Element 0 exists here because the empty row expects Both.
            EXPECT_NE(error.find(c.arguments[0]), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(options->role, *c.role) << line;
        EXPECT_EQ(options->readDatabase, c.readDatabase) << line;
    }
}

}  // namespace
}  // namespace brevanox::hall
