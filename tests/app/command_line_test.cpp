#include "app/command_line.h"

#include <gtest/gtest.h>

namespace brevanox {
namespace {

TEST(CommandLine, ScalingIsIntegerUnlessFitIsAskedFor) {
    struct Case {
        std::vector<std::string> arguments;
        bool accepted, fit;
    };
    for (const Case& c : {
             Case{{}, true, false},
             Case{{"--scaling", "integer"}, true, false},
             Case{{"--scaling", "fit"}, true, true},
             Case{{"--scale", "2", "--scaling", "fit", "--fullscreen"}, true, true},
             Case{{"--scaling", "fit", "--scaling", "integer"}, true, false},
             Case{{"--scaling"}, false, false},
             Case{{"--scaling", "Fit"}, false, false},
             Case{{"--scaling", "--fullscreen"}, false, false},
         }) {
        std::string error;
        const auto line = ParseCommandLine(c.arguments, error);
        std::string shown;
        for (const auto& a : c.arguments) shown += a + " ";
        ASSERT_EQ(line.has_value(), c.accepted) << shown;
        if (line) {
            EXPECT_EQ(line->fitScaling, c.fit) << shown;
            EXPECT_EQ(line->action, CommandLine::Action::Window) << shown;
        } else {
            EXPECT_EQ(error, "--scaling takes integer or fit") << shown;
        }
    }
}

}  // namespace
}  // namespace brevanox
