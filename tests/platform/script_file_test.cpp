/*
 * Feeds script text to the parser in its three forms and checks the actions, their due times and
 * the errors. ParseScript takes the whole text, ScriptReader hands out one action at a time while
 * it pulls bytes from a callback, and CheckScript reads through such a callback too. The callback
 * returns the number of bytes it gave, 0 at the end, or a negative number when reading fails. The
 * parse of the whole text serves as the measure for the reader fed in pieces.
 */
#include "platform/script/script_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/keys.h"

namespace brevanox {
namespace {

// Waits and the clock line make no action of their own; a wait only moves the time on. The due
// times are 0, then 1500, then 1500 + 250 = 1750 for the last three actions, and the closing wait
// of 2 s puts the end at 3750.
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
    // The pad line adds no time, so the hold is due at 1000, after the wait alone. Its 750 ms then
    // count like a wait, and the end is 1750 without a wait line after it.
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

// A line may be as long as kMaxScriptLineBytes, its line end aside; a longer one is refused with
// its number, and costs no more than that to find (a 10 MB `type` line is not read into keys).
TEST(ScriptFile, ALineLongerThanAScriptMayHaveIsRefusedWithItsNumber) {
    // The word type and its blank take 5 bytes, so the line is exactly as long as allowed.
    const std::string longest = "type " + std::string(kMaxScriptLineBytes - 5, 'a');
    struct Case {
        std::string text;
        std::string error;  // empty: the script is good
    };
    const std::string tooLong = "line 2: longer than 4096 characters";
    // One CR before the LF belongs to the line end and is not counted, but a second one is part of
    // the line and makes it too long. Comments are held to the same limit, and a last line without
    // a line end is measured like the others.
    for (const Case& c :
         {Case{"wait 1\n" + longest + "\n", ""},
          {"wait 1\n" + longest + "\r\n", ""},
          {"wait 1\n" + longest, ""},
          {"wait 1\n" + longest + "b\n", tooLong},
          {"wait 1\n" + longest + "b", tooLong},
          {"wait 1\n" + longest + "\r\r\n", tooLong},
          {"wait 1\n#" + std::string(kMaxScriptLineBytes, ' ') + "\n", tooLong},
          {"wait 1\ntype " + std::string(10 << 20, 'x') + "\nkey Enter\n", tooLong}}) {
        std::string error;
        const auto script = ParseScript(c.text, error);
        EXPECT_EQ(script.has_value(), c.error.empty()) << c.text.size();
        EXPECT_EQ(error, c.error) << c.text.size();
        if (script && c.error.empty()) {
            // The wait before it makes no action, so the long type line is action 0, with one key
            // for each letter.
            EXPECT_EQ(script->actions.at(0).keys.size(), kMaxScriptLineBytes - 5);
        }
    }
}

// Read as it is played, in whatever pieces the file gives, a script gives the same actions as
// read whole: lines that span the reader's buffers, CR LF ends and a last line without one.
TEST(ScriptFile, ReadInPiecesAScriptGivesTheSameActionsAsReadWhole) {
    std::string text = "clock 100\r\n";
    // A thousand rounds of key, wait and type give 2000 actions and 250 s of waits; with the clock
    // line before and the shot after, the text has 3002 lines.
    for (int i = 0; i < 3000; ++i)
        text += (i % 3 == 0 ? "key Enter Esc\n" : i % 3 == 1 ? "wait 0.25\r\n" : "type ab c\n");
    text += "shot last.png";
    std::string error;
    const auto whole = ParseScript(text, error);
    ASSERT_TRUE(whole) << error;
    // Single bytes part each CR from its LF, and 7 bytes cut lines at changing places. 70000 is
    // more than the whole text of about 35000 bytes, so there the reader's own buffer size sets
    // the piece.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{70000}}) {
        std::size_t at = 0;
        ScriptReader reader([&](char* buffer, std::size_t size) -> long {
            const std::size_t count = std::min({size, piece, text.size() - at});
            text.copy(buffer, count, at);
            at += count;
            return static_cast<long>(count);
        });
        std::size_t index = 0;
        while (auto action = reader.next()) {
            // Stops at an action too many before it is looked up in the whole script; one too few
            // shows in the count after the loop.
            ASSERT_LT(index, whole->actions.size());
            const ScriptAction& expected = whole->actions[index++];
            EXPECT_EQ(action->dueMs, expected.dueMs);
            EXPECT_EQ(action->keys, expected.keys);
            EXPECT_EQ(action->path, expected.path);
            EXPECT_EQ(action->line, expected.line);
        }
        // The loop ends when next gives no action, so the empty error shows that the text was read
        // to its end.
        EXPECT_EQ(reader.error(), "") << piece;
        EXPECT_EQ(index, whole->actions.size()) << piece;
        EXPECT_EQ(reader.endMs(), whole->endMs);
        EXPECT_DOUBLE_EQ(reader.clockStart(), 100.0);
    }
    EXPECT_EQ(whole->actions.back().path, "last.png");
    EXPECT_EQ(whole->actions.back().line, 3002);
}

// Bytes that stop being readable in the middle are an error at the line where they stopped.
TEST(ScriptFile, BytesThatCannotBeReadAreAnErrorAtTheirLine) {
    int calls = 0;
    std::string error;
    const auto outline = CheckScript(
        [&](char* buffer, std::size_t) -> long {
            if (calls++ > 0) return -1;
            const std::string first = "wait 1\nkey Enter\n";
            first.copy(buffer, first.size());
            return static_cast<long>(first.size());
        },
        error);
    EXPECT_FALSE(outline);
    EXPECT_EQ(error, "line 3: cannot be read");
}

}  // namespace
}  // namespace brevanox
