/*
 * Checks the words for an errno value: a full disk, a lack of permission and 0 have words of their
 * own, the others the system's message in lower case.
 */
#include "platform/failure_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

namespace brevanox {
namespace {

TEST(WriteFailureReason, ThePlayersWordsOrTheSystemsInLowerCase) {
    const std::pair<int, const char*> cases[] = {
        {ENOSPC, "the disk is full"},     {EACCES, "no permission"},
        {EROFS, "read-only file system"}, {EFBIG, "file too large"},
        {0, "the reason is unknown"},
    };
    for (const auto& [error, words] : cases) EXPECT_EQ(WriteFailureReason(error), words) << error;
}

}  // namespace
}  // namespace brevanox
