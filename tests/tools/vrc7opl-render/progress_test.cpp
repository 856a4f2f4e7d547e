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
    for (const Case& c : cases) EXPECT_EQ(progressLine(c.progress), c.line);
}

}  // namespace

}  // namespace vrc7opl
