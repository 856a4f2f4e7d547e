#include "hardware/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vrc7opl {

namespace {

// A clock that moves 10 microseconds per reading, and by whatever the test adds.
struct SteppingClock {
    double now = 100.0;
    int readings = 0;
    Clock clock() {
        return [this] {
            ++readings;
            return now += 10e-6;
        };
    }
};

constexpr double frame = 1.0 / 60.0;
constexpr double tolerance = 30e-6;

TEST(WaitFrame, FramesEndOnAnAbsoluteScheduleWhateverTheWorkBetweenThem) {
    SteppingClock time;
    FramePacer pacer;
    pacer.frameDelayCount = 60;  // one step per slice: the clock is read between steps
    const double origin = time.now;
    startPacing(pacer, origin);
    const double work[] = {0.0, 0.004, 0.012, 0.0, 0.016};
    for (int k = 1; k <= 5; ++k) {
        time.now += work[k - 1];
        waitFrame(pacer, time.clock());
        EXPECT_NEAR(time.now, origin + k * frame, tolerance) << "frame " << k;
    }
}

TEST(WaitFrame, FallingBehindByUpToFourFramesIsCaughtUp) {
    SteppingClock time;
    FramePacer pacer;
    const double origin = time.now;
    startPacing(pacer, origin);
    time.now += 4.9 * frame;  // frame 1 is late by 3.9 frames
    waitFrame(pacer, time.clock());
    EXPECT_EQ(pacer.origin, origin);
    waitFrame(pacer, time.clock());  // frame 2's end already passed: no wait
    waitFrame(pacer, time.clock());
    waitFrame(pacer, time.clock());
    waitFrame(pacer, time.clock());  // frame 5 is back on the schedule
    EXPECT_NEAR(time.now, origin + 5 * frame, tolerance);
}

TEST(WaitFrame, FallingFurtherBehindStartsTheScheduleAgainFromThePresent) {
    SteppingClock time;
    FramePacer pacer;
    startPacing(pacer, time.now);
    time.now += 30.0;  // stopped with Ctrl+Z
    waitFrame(pacer, time.clock());
    const double resumed = time.now;
    EXPECT_NEAR(pacer.origin, resumed, tolerance);
    waitFrame(pacer, time.clock());
    EXPECT_NEAR(time.now, resumed + frame, tolerance);
}

TEST(NextFrameEnd, RestartsOnlyBeyondFourFramesBehind) {
    FramePacer pacer;
    startPacing(pacer, 0.0);
    FrameEnd end = nextFrameEnd(pacer, 5 * frame - 1e-9);  // frame 1, 4 frames late
    EXPECT_FALSE(end.restarted);
    EXPECT_DOUBLE_EQ(end.deadline, frame);
    end = nextFrameEnd(pacer, 6.1 * frame);  // frame 2, 4.1 frames late
    EXPECT_TRUE(end.restarted);
    EXPECT_EQ(pacer.framesSinceOrigin, 0);
}

TEST(WaitSliceCount, IsAFewMicrosecondsOfTheCalibratedCount) {
    // 4.4 million steps per frame is about 264 steps per microsecond.
    const double slice = waitSliceCount(4400000);
    EXPECT_GE(slice, 264.0 * 2);
    EXPECT_LE(slice, 264.0 * 10);
    EXPECT_EQ(waitSliceCount(1), 0.0);  // still one step per slice
}

}  // namespace

}  // namespace vrc7opl
