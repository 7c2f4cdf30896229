// The window backend on a machine with no display at all: SDL would fall back to drawing
// nowhere, which must count as no graphics screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/main_loop.h"
#include "platform/sdl/sdl_platform.h"
#include "state/game.h"

namespace brevanox {
namespace {

class NoDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(kVariables[i]);
            saved_[i] = value ? std::make_unique<std::string>(value) : nullptr;
            unsetenv(kVariables[i]);
        }
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i)
            if (saved_[i]) setenv(kVariables[i], saved_[i]->c_str(), 1);
    }

private:
    static constexpr const char* kVariables[3] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::unique_ptr<std::string> saved_[3];
};

// What the program tells on standard error when it cannot have a window, run to its end.
std::string ProgramErrors(int& status) {
    auto platform = CreateWindowPlatform({});
    ::testing::internal::CaptureStderr();
    {
        Game game(*platform);
        status = RunProgram(game);
    }
    platform->shutDown();
    return ::testing::internal::GetCapturedStderr();
}

TEST_F(NoDisplay, ThereIsNoGraphicsScreenAndTheProgramEndsNeedingVga) {
    {
        auto platform = CreateWindowPlatform({});
        // Asserted first: with a graphics screen the program below would wait for keys forever.
        ASSERT_THROW(platform->setGraphicsScreen(), NoGraphicsScreen);
        // The fatal exit still has its text screen for the message.
        platform->setTextScreen(80);
        EXPECT_EQ(platform->screen().height(), 400);
        platform->shutDown();
    }
    int status = 0;
    const std::string errors = ProgramErrors(status);
    EXPECT_EQ(status, 1);
    // The game's message first, then the one line that says why.
    EXPECT_EQ(errors,
              "Brevanox requires VGA.\n"
              "brevanox: no window: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
}

// A display that is named but cannot be reached: the line names it and what SDL said of it.
TEST_F(NoDisplay, AnUnreachableDisplayIsNamedWithTheWindowSystemsReason) {
    struct Case {
        const char* variable;
        const char* value;
    };
    for (const Case& c : {Case{"DISPLAY", ":98765"}, Case{"SDL_VIDEODRIVER", "no-such-driver"}}) {
        SCOPED_TRACE(c.variable);
        setenv(c.variable, c.value, 1);
        int status = 0;
        const std::string errors = ProgramErrors(status);
        unsetenv(c.variable);
        EXPECT_EQ(status, 1);
        const std::string start = std::string("Brevanox requires VGA.\nbrevanox: no window: ") +
                                  c.variable + "=" + c.value + ": ";
        ASSERT_EQ(errors.rfind(start, 0), 0u) << errors;
        // SDL's own words follow, on that one line.
        const std::string reason = errors.substr(start.size());
        EXPECT_GT(reason.size(), 1u) << errors;
        EXPECT_EQ(reason.find('\n'), reason.size() - 1) << errors;
    }
}

}  // namespace
}  // namespace brevanox
