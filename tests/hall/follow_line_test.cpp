// The line a followed replay writes at each cut of the run so far, read as the hostile text it
// may be: every field in its place, each a number in its bounds, nothing else.
#include "hall/live/follow_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevanox::hall {
namespace {

TEST(FollowLine, AWholeLineIsReadAndAnythingOutOfShapeIsNot) {
    const auto line = ReadFollowLine(
        "live bytes=4123 seconds=12.345 games=1 score=160 level=3 blocks=11 "
        "play=9.870");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->bytes, 4123u);
    EXPECT_DOUBLE_EQ(line->seconds, 12.345);
    EXPECT_EQ(line->games, 1);
    EXPECT_EQ(line->score, 160);
    EXPECT_EQ(line->level, 3);
    EXPECT_EQ(line->blocks, 11);
    EXPECT_DOUBLE_EQ(line->play, 9.87);
    const std::string good = "bytes=1 seconds=0.000 games=0 score=0 level=0 blocks=0 play=0.000";
    const std::string cases[] = {
        "",
        "live",
        "life " + good,
        "live " + good + " more=1",                                     // a field too many
        "live bytes=1 seconds=0.000 games=0 score=0 level=0 blocks=0",  // one too few
        "live seconds=0.000 bytes=1 games=0 score=0 level=0 blocks=0 play=0.000",  // out of
                                                                                   // order
        "live bytes=-1 seconds=0.000 games=0 score=0 level=0 blocks=0 play=0.000",
        "live bytes=1 seconds=1e9 games=0 score=0 level=0 blocks=0 play=0.000",
        "live bytes=1 seconds=nan games=0 score=0 level=0 blocks=0 play=0.000",
        "live bytes=1x seconds=0.000 games=0 score=0 level=0 blocks=0 play=0.000",
        "live bytes= seconds=0.000 games=0 score=0 level=0 blocks=0 play=0.000",
        "live bytes=99999999999999999999 seconds=0 games=0 score=0 level=0 blocks=0 play=0",
        "live  " + good,
        "live " + good + " ",
        "live " + good + std::string(300, '0'),
    };
    for (const std::string& bad : cases) EXPECT_FALSE(ReadFollowLine(bad)) << bad;
}

}  // namespace
}  // namespace brevanox::hall
