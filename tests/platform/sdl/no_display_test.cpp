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
    auto platform = CreateWindowPlatform({});
    int status = 0;
    ::testing::internal::CaptureStderr();
    {
        Game game(*platform);
        status = RunProgram(game);
    }
    const std::string errors = ::testing::internal::GetCapturedStderr();
    platform->shutDown();
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("Brevanox requires VGA.\n"), std::string::npos) << errors;
}

}  // namespace
}  // namespace brevanox
