#include "platform/script/script_file.h"

#include <gtest/gtest.h>

#include "platform/keys.h"

namespace brevanox {
namespace {

TEST(ScriptFile, ActionsAreDueAtTheSumOfTheWaitsBeforeThem) {
    std::string error;
    auto script = ParseScript(
        "# a comment\n\nclock 100\nkey p Down\nwait 1.5\ntype Ann Lee\nwait 0.25\n"
        "random 0.7 0.25\nshot out/a.png\ndump out/s.txt\nwait 2\n",
        error);
    ASSERT_TRUE(script) << error;
    EXPECT_DOUBLE_EQ(script->clockStart, 100.0);
    ASSERT_EQ(script->actions.size(), 5u);
    EXPECT_EQ(script->actions[0].dueMs, 0);
    EXPECT_EQ(script->actions[0].keys, (std::vector<std::string>{"p", ExtendedKey(80)}));
    EXPECT_EQ(script->actions[1].dueMs, 1500);
    EXPECT_EQ(script->actions[1].keys.size(), 7u);  // "Ann Lee", the blank included
    EXPECT_EQ(script->actions[1].keys[3], " ");
    EXPECT_EQ(script->actions[2].dueMs, 1750);
    EXPECT_EQ(script->actions[2].randoms, (std::vector<float>{0.7f, 0.25f}));
    EXPECT_EQ(script->actions[3].path, "out/a.png");
    EXPECT_EQ(script->actions[4].kind, ScriptAction::Kind::Dump);
    EXPECT_EQ(script->endMs, 3750);
}

TEST(ScriptFile, PadPressesInTurnAndPadholdTakesItsTimeAsAWait) {
    std::string error;
    auto script =
        ParseScript("pad start dpleft a\nwait 1\npadhold dpright 0.75\ndump s.txt\n", error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->actions.size(), 3u);
    EXPECT_EQ(script->actions[0].kind, ScriptAction::Kind::Pad);
    EXPECT_EQ(script->actions[0].buttons,
              (std::vector<PadButton>{PadButton::Start, PadButton::DpLeft, PadButton::A}));
    EXPECT_EQ(script->actions[1].kind, ScriptAction::Kind::PadHold);
    EXPECT_EQ(script->actions[1].dueMs, 1000);
    EXPECT_EQ(script->actions[1].buttons, std::vector<PadButton>{PadButton::DpRight});
    EXPECT_EQ(script->actions[1].holdMs, 750);
    // The line after the hold comes once the button is let go.
    EXPECT_EQ(script->actions[2].dueMs, 1750);
    EXPECT_EQ(script->endMs, 1750);
}

TEST(ScriptFile, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* line;
    };
    for (const Case& c : {Case{"wait 1\nfly away\n", "line 2:"},
                          {"key Enter Foo\n", "line 1:"},
                          {"\n\nwait x\n", "line 3:"},
                          {"key Esc\nclock 5\n", "line 2:"},
                          {"random 1.5\n", "line 1:"},
                          {"shot\n", "line 1:"},
                          {"wait -1\n", "line 1:"},
                          {"type\n", "line 1:"},
                          {"pad\n", "line 1:"},
                          {"pad a guide\n", "line 1:"},
                          {"pad A\n", "line 1:"},
                          {"padhold dpleft\n", "line 1:"},
                          {"padhold dpleft 0\n", "line 1:"},
                          {"padhold dpleft x\n", "line 1:"},
                          {"padhold dpleft dpright 1\n", "line 1:"},
                          {"padhold trigger 1\n", "line 1:"}}) {
        std::string error;
        EXPECT_FALSE(ParseScript(c.text, error)) << c.text;
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
    }
}

}  // namespace
}  // namespace brevanox
