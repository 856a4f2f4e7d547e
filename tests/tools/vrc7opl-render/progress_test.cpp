#include "vrc7opl-render/progress.h"

#include <gtest/gtest.h>

namespace vrc7opl {

namespace {

TEST(RenderProgress, CountsMusicTimeWithTheTimeLeftAndTheSpeed) {
    struct Case {
        RenderProgress progress;
        const char* line;
    };
    constexpr Ticks f = ticksPerFrame;
    const Case cases[] = {
        {{1200 * f, 2400 * f, 2.0},
         "[###############---------------]  50%  0:20.0 / 0:40.0  2.0 s, "
         "2.0 s left, 10.0x"},
        {{0, 2400 * f, 0.0},
         "[------------------------------]   0%  0:00.0 / 0:40.0  0.0 s, "
         "0.0 s left, 0.0x"},
        // A dump of a few frames is not "0.0 MB" of anything.
        {{3 * f, 3 * f, 0.01},
         "[##############################] 100%  0:00.1 / 0:00.1  0.0 s, "
         "0.0 s left, 5.0x"},
        {{43380 * f, 43380 * 2 * f, 60.0},
         "[###############---------------]  50%  12:03.0 / 24:06.0  "
         "60.0 s, 60.0 s left, 12.1x"},
        // On a pipe the total is unknown.
        {{1200 * f, std::nullopt, 4.0}, "0:20.0  4.0 s, 5.0x"},
    };
    // On a wide terminal the bar has all its 30 columns.
    for (const Case& c : cases) EXPECT_EQ(progressLine(c.progress, 132), c.line);
}

TEST(RenderProgress, FitsTheTerminalOneColumnShortAndReadsHoursPastAnHour) {
    struct Case {
        RenderProgress progress;
        int columns;
        const char* line;
    };
    constexpr Ticks f = ticksPerFrame;
    constexpr Ticks hour = 3600 * ticksPerSecond;
    const Case cases[] = {
        // 80 columns: the bar narrows so that the line takes 79.
        {{43380 * f, 43380 * 2 * f, 60.0},
         80,
         "[############-------------]  50%  12:03.0 / 24:06.0  60.0 s, 60.0 s left, 12.1x"},
        // Too narrow for a bar of 10: the figures alone, cut at the edge if they must be.
        {{1200 * f, 2400 * f, 2.0}, 50, " 50%  0:20.0 / 0:40.0  2.0 s, 2.0 s left, 10.0x"},
        {{1200 * f, 2400 * f, 2.0}, 20, " 50%  0:20.0 / 0:40"},
        {{1200 * f, std::nullopt, 4.0}, 12, "0:20.0  4.0"},
        // A 6.48 h render: hours in the music times and in the times taken and left.
        {{3 * hour + 14 * 60 * ticksPerSecond + 24 * ticksPerSecond,
          6 * hour + 28 * 60 * ticksPerSecond + 48 * ticksPerSecond, 3720.0},
         80,
         "[############------------]  50%  3:14:24 / 6:28:48  1:02:00, 1:02:00 left, 3.1x"},
    };
    for (const Case& c : cases) {
        const std::string line = progressLine(c.progress, c.columns);
        EXPECT_EQ(line, c.line) << c.columns;
        EXPECT_LE(line.size(), static_cast<std::size_t>(c.columns - 1)) << line;
    }
}

}  // namespace

}  // namespace vrc7opl
