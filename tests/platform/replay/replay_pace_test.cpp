// Recorded time over the whole range of clock readings a run can have: the day's first and last
// moments, midnight passed, a clock set back, jumps of hours. The window's pace and the
// divergence messages count it the same way.
#include "platform/replay/replay_pace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/replay/replay_format.h"
#include "platform/replay/replay_platform.h"

namespace brevanox::replay {
namespace {

TEST(RecordedTime, AStepBetweenReadingsCountsTheTimeOfDayThatPassed) {
    struct Case {
        double before, after, step;
    };
    for (const Case& c : std::vector<Case>{
             {0, 0.001, 0.001},
             {36000, 36000, 0},
             {86399.9921875, 0, 0.0078125},      // past midnight from the day's last float
             {86399.9921875, 86400, 0.0078125},  // the last moment rounded up to 86400
             {86400, 0, 0},                      // the same moment both ways
             {86399, 1, 2},
             {50000, 1000, 37400},  // midnight passed during a long wait
             {43200.5, 0.25, 43199.75},
             {1000, 50000, 49000},  // hours in the menus between two readings
             {0, 86399, 86399},
             {100, 50, 0},       // the clock set back: no time passes
             {36000, 32400, 0},  // an hour back (summer time ends)
         }) {
        EXPECT_DOUBLE_EQ(RecordedStep(c.before, c.after), c.step) << c.before << " -> " << c.after;
    }
}

TEST(RecordedTime, TheWindowsPaceFollowsItOverMidnightAndAClockSetBack) {
    ReplayPace pace;
    pace.restart(500, 0);
    double recorded = 0;
    const std::vector<double> readings = {86399.5, 86399.75, 0.25, 0.1, 1.1, 3600.1};
    const std::vector<double> due = {0, 0.25, 0.75, 0.75, 1.75, 3600.75};
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (i > 0) recorded += RecordedStep(readings[i - 1], readings[i]);
        // Each reading is due at its recorded time from the start; one set back holds the pace.
        EXPECT_DOUBLE_EQ(pace.waitFor(500, recorded), due[i]) << "reading " << readings[i];
    }
}

TEST(RecordedTime, ADivergenceNamesTheReadingAndTheTimeIntoTheRun) {
    RecordingWriter writer("1.0");
    for (float reading : {86399.5f, 0.5f, 0.25f, 1.25f}) writer.clock(reading);
    writer.programEnd(0, Check{});
    std::string error;
    auto recording = ReadRecording(writer.file(), error);
    ASSERT_TRUE(recording) << error;
    ReplayPlatform replay(std::move(*recording));
    for (int i = 0; i < 4; ++i) replay.clock();
    try {
        replay.pollKey();
        ADD_FAILURE() << "no divergence";
    } catch (const ReplayDiverged& diverged) {
        EXPECT_NE(diverged.message.find("recorded time 00:00:01.250, 2.000 s into the run"),
                  std::string::npos)
            << diverged.message;
    }
}

TEST(RecordedTime, AReadingIsShownAsATimeOfDayAndNothingElseAsOne) {
    struct Case {
        float seconds;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{0, "00:00:00.000"},
                                           {43200.5f, "12:00:00.500"},
                                           {86399.99f, "23:59:59.992"},
                                           {86400, "24:00:00.000"},
                                           {NAN, "nan s"},
                                           {INFINITY, "inf s"},
                                           {1e30f, "1e+30 s"},
                                           {-5, "-5 s"}})
        EXPECT_EQ(ClockText(c.seconds), c.text);
}

}  // namespace
}  // namespace brevanox::replay
