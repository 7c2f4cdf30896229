/*
 * Turns a moment and an extension into a file name still free in the current directory, and writes
 * the screen there as a PNG. SaveScreenshot asks FreeNameInCurrentDirectory, which converts to
 * local time and has FreeScreenshotName try numbered candidates in order until a disk lookup finds
 * one absent. Nothing is remembered between calls, and finding a name does not reserve it.
 */
#include "platform/sdl/screenshot_file.h"

#include <cstdio>
#include <filesystem>

#include "platform/png_writer.h"

namespace brevanox {

std::string ScreenshotName(const std::tm& local, int number, const char* extension) {
    char stamp[32];
    // A tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 prints as 202401.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string name = "brevanox-";
    name += stamp;
    if (number > 1) {
        name += '-';
        name += std::to_string(number);
    }
    return name + extension;
}

std::optional<std::string> FreeScreenshotName(const std::tm& local,
                                              const std::function<bool(const std::string&)>& taken,
                                              const char* extension) {
    for (int number = 1; number <= kMaxShotsPerSecond; ++number)
        if (std::string name = ScreenshotName(local, number, extension); !taken(name)) return name;
    return std::nullopt;
}

std::optional<std::string> FreeNameInCurrentDirectory(std::time_t now, const char* extension) {
    std::tm local{};
    if (!localtime_r(&now, &local)) return std::nullopt;
    return FreeScreenshotName(
        local,
        [](const std::string& candidate) {
            // With an error_code the lookup reports failure through the status instead of
            // throwing. Links are not followed, so a dangling one still counts as taken.
            std::error_code ignored;
            // A name that cannot even be looked at counts as taken, so nothing is overwritten.
            const auto status = std::filesystem::symlink_status(candidate, ignored);
            return status.type() != std::filesystem::file_type::not_found;
        },
        extension);
}

std::optional<std::string> SaveScreenshot(const Screen& screen, std::time_t now,
                                          WriteOutcome* failure) {
    const std::optional<std::string> name = FreeNameInCurrentDirectory(now, ".png");
    if (!name) {
        if (failure) *failure = WriteOutcome{false, "every name for this second is taken"};
        return std::nullopt;
    }
    const WriteOutcome outcome = WriteScreenPng(screen, *name, WriteRules{true, {}});
    if (!outcome) {
        // `failure` may be null, and is left untouched on success.
        if (failure) *failure = outcome;
        return std::nullopt;
    }
    return name;
}

}  // namespace brevanox
