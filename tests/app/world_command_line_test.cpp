/*
 * Feeds argument lists straight to ParseCommandLine, with no program started, and checks what
 * comes back. A table of accepted and refused mixes runs first, each row parsed on its own. Two
 * further parses then look at the values stored for the dealt seed and the world name.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace brevanox {
namespace {

// The world options: which mixes the program takes, and what each sets.
TEST(WorldCommandLine, TheWorldOptionsGoWithWhatTheyServe) {
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
        // Compared only for accepted rows; in refused rows the Window entry is never read.
        CommandLine::Action action;
    };
    using A = CommandLine::Action;
    for (const Case& c : {
             Case{{"--world", "http://127.0.0.1:8080"}, true, A::Window},
             Case{{"--world", "http://h:1", "--world-name", "ANN", "--challenge"}, true, A::Window},
             Case{{"--send", "run.rep", "--world", "http://h:1"}, true, A::Send},
             Case{{"--send", "run.rep"}, true, A::Send},  // the remembered address
             Case{{"--script", "s.txt", "--dealt-seed", "14735299"}, true, A::Script},
             Case{{"--script", "s.txt", "--world", "http://h:1", "--challenge"}, true, A::Script},
             Case{{"--world"}, false, A::Window},
             Case{{"--send"}, false, A::Window},
             Case{{"--world-name", "A NAME LONGER THAN 21 CHARACTERS"}, false, A::Window},
             Case{{"--world-name", "AN\tNA"}, false, A::Window},
             Case{{"--world-name", "\u00a0 \u00a0"}, false, A::Window},  // spaces alone
             Case{{"--dealt-seed", "5"}, false, A::Window},  // a window game takes tickets
             Case{{"--script", "s.txt", "--dealt-seed", "five"}, false, A::Window},
             Case{{"--script", "s.txt", "--dealt-seed", "nan"}, false, A::Window},
             Case{{"--replay", "run.rep", "--challenge"}, false, A::Window},
         }) {
        // Fresh for each row, so a refusal cannot pass on text left by an earlier one.
        std::string error;
        const auto line = ParseCommandLine(c.arguments, error);
        std::string shown;
        for (const auto& a : c.arguments) shown += a + " ";
        // A mismatch ends the whole test here, so later rows go unchecked.
        ASSERT_EQ(line.has_value(), c.accepted) << shown << error;
        if (line) {
            EXPECT_EQ(line->action, c.action) << shown;
        } else {
            EXPECT_FALSE(error.empty()) << shown;
        }
    }
    std::string error;
    const auto line = ParseCommandLine({"--script", "s.txt", "--dealt-seed", "14735299"}, error);
    ASSERT_TRUE(line);
    // Exact comparison works because 14735299 is below 2^24 (16777216), where a float still holds
    // every whole number.
    EXPECT_EQ(*line->dealtSeed, 14735299.0f);
    // The name as the hall takes it: the spaces at its ends, any Unicode space, trimmed.
    const auto named = ParseCommandLine({"--world-name", " \u00c9LO\u00a0ISE\u00a0"}, error);
    ASSERT_TRUE(named) << error;
    // The no-break space inside the name is kept as an ordinary space, while the one at the end
    // disappears.
    EXPECT_EQ(named->worldName, "\u00c9LO ISE");
}

}  // namespace
}  // namespace brevanox
