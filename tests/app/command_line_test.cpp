/*
 * Checks ParseCommandLine, mostly through tables whose rows pair arguments with the fields
 * expected of the parsed line or with the exact message expected in `error`. The tests create none
 * of the files they name; only the parsed result is compared. A result is read only once it is
 * known to be there, since reading an empty optional is undefined. The messages are compared
 * whole, so a change of wording in the parser has to be made here too.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brevanox {
namespace {

// The default is integer, and when the option is repeated the last one counts: fit followed by
// integer gives fitScaling false. The values are case-sensitive, so "Fit" is refused.
TEST(CommandLine, ScalingIsIntegerUnlessFitIsAskedFor) {
    struct Case {
        std::vector<std::string> arguments;
        bool accepted, fit;
    };
    // In the last row --fullscreen is taken as the value of --scaling, which is why it fails with
    // the same message as a missing value.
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
        // ASSERT ends the whole test at the first row that fails, so later rows are not tried; the
        // EXPECT checks below let the loop go on.
        ASSERT_EQ(line.has_value(), c.accepted) << shown;
        if (line) {
            EXPECT_EQ(line->fitScaling, c.fit) << shown;
            EXPECT_EQ(line->action, CommandLine::Action::Window) << shown;
        } else {
            EXPECT_EQ(error, "--scaling takes integer or fit") << shown;
        }
    }
}

std::string Shown(const std::vector<std::string>& arguments) {
    std::string shown;
    for (const auto& a : arguments) shown += a + " ";
    return shown;
}

// Both spellings must give the same result and may be mixed: "--scale 3 --scale=4" ends at 4. Only
// the first equals sign separates, so "--record=a=b.rep" names the file a=b.rep. A scale of 0 in a
// row means that the option was not given.
TEST(CommandLine, AValueFollowsItsOptionOrAnEqualsSign) {
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        int scale;
        std::string record, replay, shot;
    };
    for (const Case& c : {
             Case{{"--scale=2"}, Action::Window, 2, "", "", ""},
             Case{{"--scale", "3", "--scale=4"}, Action::Window, 4, "", "", ""},
             Case{{"--record=run.rep"}, Action::Window, 0, "run.rep", "", ""},
             Case{{"--record=a=b.rep"}, Action::Window, 0, "a=b.rep", "", ""},
             // A value is the next argument whatever it looks like, as GNU's options have it.
             Case{{"--record", "--stats"}, Action::Window, 0, "--stats", "", ""},
             Case{{"--replay=r.rep", "--headless", "--shot=end.png"},
                  Action::Replay,
                  0,
                  "",
                  "r.rep",
                  "end.png"},
             Case{{"--script=s.txt", "--record", "s.rep"}, Action::Script, 0, "s.rep", "", ""},
         }) {
        std::string error;
        const auto line = ParseCommandLine(c.arguments, error);
        ASSERT_TRUE(line) << Shown(c.arguments) << error;
        EXPECT_EQ(line->action, c.action) << Shown(c.arguments);
        EXPECT_EQ(line->scale, c.scale) << Shown(c.arguments);
        EXPECT_EQ(line->recordPath, c.record) << Shown(c.arguments);
        EXPECT_EQ(line->replayPath, c.replay) << Shown(c.arguments);
        EXPECT_EQ(line->shotPath, c.shot) << Shown(c.arguments);
    }
}

// An empty value counts as a missing one, whether written "--scale=" or as an empty argument after
// --replay. Names are neither shortened nor accepted with a single dash in place of two, and "--"
// is an unknown option, not the end of the options. An unknown option is quoted with its value
// ('--scal=2'), a known one without it ('--stats'). The --shot row is well formed by itself and
// fails only for want of --replay.
TEST(CommandLine, AnOptionsValueMayNotBeLeftOutOrGivenToAnOptionWithoutOne) {
    for (const auto& [arguments, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--scale="}, "--scale takes a whole number from 1 to 16"},
             {{"--scale"}, "--scale takes a whole number from 1 to 16"},
             {{"--record="}, "--record needs a file name"},
             {{"--replay", ""}, "--replay needs a file name"},
             {{"--stats=1"}, "option '--stats' takes no value"},
             {{"--help=all"}, "option '--help' takes no value"},
             {{"--scal=2"}, "unknown option '--scal=2'"},
             {{"-scale", "2"}, "unknown option '-scale'"},
             {{"--"}, "unknown option '--'"},
             {{"2"}, "extra operand '2'"},
             {{"--shot", "a.png"},
              "--headless, --shot, --dump, --saved, --report, --cpu-per-hour and --follow go "
              "with --replay"},
         }) {
        // `error` is made anew for each row, so a message left by the row before cannot satisfy
        // the comparison.
        std::string error;
        EXPECT_FALSE(ParseCommandLine(arguments, error)) << Shown(arguments);
        EXPECT_EQ(error, message) << Shown(arguments);
    }
}

// --script and --replay would otherwise choose the action themselves, as "--script=s.txt" does in
// the table above. The last row sets the order between the two: Help is chosen even though
// --version comes first.
TEST(CommandLine, HelpAndVersionWinOverTheOptionsBesideThem) {
    using Action = CommandLine::Action;
    for (const auto& [arguments, action] : std::vector<std::pair<std::vector<std::string>, Action>>{
             {{"-h"}, Action::Help},
             {{"--script", "s.txt", "--help"}, Action::Help},
             {{"--version", "--replay", "r.rep"}, Action::Version},
             {{"--version", "--help"}, Action::Help},
         }) {
        std::string error;
        const auto line = ParseCommandLine(arguments, error);
        ASSERT_TRUE(line) << Shown(arguments) << error;
        EXPECT_EQ(line->action, action) << Shown(arguments);
    }
}

// With --data-home the program leaves the folder it was started in, so the names given stand
// for files there, wherever --data-home comes.
TEST(CommandLine, WithDataHomeTheFilesNamedAreOfTheStartingFolder) {
    // The expected names are built from the current folder at run time, so the test passes
    // wherever it is started.
    const std::filesystem::path here = std::filesystem::current_path();
    std::string error;
    const auto line =
        ParseCommandLine({"--script", "s.txt", "--record=out/r.rep", "--data-home"}, error);
    // --data-home comes last here and first in the next call, so the names must be made absolute
    // in either order. A name that is absolute already, /tmp/r.rep, stays as it is.
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->dataHome);
    EXPECT_EQ(line->scriptPath, (here / "s.txt").string());
    EXPECT_EQ(line->recordPath, (here / "out/r.rep").string());
    const auto absolute = ParseCommandLine({"--data-home", "--replay=/tmp/r.rep"}, error);
    ASSERT_TRUE(absolute) << error;
    EXPECT_EQ(absolute->replayPath, "/tmp/r.rep");
    // Without --data-home the name is kept as typed; this guards against making every path
    // absolute.
    const auto plain = ParseCommandLine({"--script", "s.txt"}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->scriptPath, "s.txt");
}

}  // namespace
}  // namespace brevanox
