#include "player/frame_pacer.h"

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

TEST(WaitFrame, WaitsOfAnyLengthEndAtTheirAbsoluteDueTimes) {
    SteppingClock time;
    FramePacer pacer;
    pacer.frameDelayCount = 60;
    const double origin = time.now;
    startPacing(pacer, origin);
    // A 50 Hz wait, a 4 ms piece, one VGM sample, and the rest of a 60 Hz frame.
    const Ticks lengths[] = {ticksPerSecond / 50, 4 * ticksPerSecond / 1000, ticksPerVgmSample,
                             ticksPerFrame - 4 * ticksPerSecond / 1000 - ticksPerVgmSample};
    const double ends[] = {0.020, 0.024, 0.024 + 1.0 / 44100, 0.020 + frame};
    for (int k = 0; k < 4; ++k) {
        waitFrame(pacer, time.clock(), {}, lengths[k]);
        EXPECT_NEAR(time.now, origin + ends[k], tolerance) << "wait " << k;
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
    EXPECT_EQ(pacer.musicSinceOrigin, 0u);
}

// A sleep that wakes `late` seconds after the time asked for, on the stepping clock.
struct LateSleep {
    SteppingClock& time;
    double late = 0;
    std::vector<double> askedFor;
    SleepUntil sleep() {
        return [this](double until) {
            askedFor.push_back(until);
            time.now = std::max(time.now, until + late);
            return false;
        };
    }
};

TEST(WaitFrame, SleepsThenNapsThenSpinsToTheEndOnTheSameSchedule) {
    SteppingClock time;
    LateSleep sleep{time, 40e-6, {}};
    FramePacer pacer;
    pacer.frameDelayCount = 60;
    const double origin = time.now;
    startPacing(pacer, origin);
    for (int k = 1; k <= 400; ++k) {
        time.now += (k % 3) * 0.004;  // the frame's own work
        const std::size_t before = sleep.askedFor.size();
        EXPECT_EQ(waitFrame(pacer, time.clock(), sleep.sleep()), FrameWaitEnd::FrameEnded);
        ASSERT_NEAR(time.now, origin + k * frame, tolerance) << "frame " << k;
        const double deadline = origin + k * frame;
        if (k == 1) {
            EXPECT_NEAR(deadline - sleep.askedFor[before], sleepMarginRule.initial, 1e-9);
            EXPECT_GT(sleep.askedFor.size() - before, 10u) << "naps up to the spin";
        }
        if (k == 400) {
            // Learned from wakes 40 us late (50 as the stepping clock reads them): both margins
            // at their lower bounds or just above the lateness.
            EXPECT_NEAR(deadline - sleep.askedFor[before], sleepMarginRule.minimum, 1e-9);
            const double spun = deadline - sleep.askedFor.back();
            EXPECT_GE(spun, 50e-6);
            EXPECT_LE(spun, 50e-6 + 3 * WakeLateness::binSeconds);
        }
    }
}

TEST(WaitFrame, SleepToDueSleepsOnceToEachDueTimeAndNeverSpins) {
    SteppingClock time;
    LateSleep sleep{time, 50e-6, {}};
    FramePacer pacer;
    pacer.mode = FrameWaitMode::SleepToDue;
    pacer.frameDelayCount = 60;
    const double origin = time.now;
    startPacing(pacer, origin);
    for (int k = 1; k <= 20; ++k) {
        time.now += (k % 3) * 0.004;
        const int readingsBefore = time.readings;
        EXPECT_EQ(waitFrame(pacer, time.clock(), sleep.sleep()), FrameWaitEnd::FrameEnded);
        ASSERT_EQ(sleep.askedFor.size(), static_cast<std::size_t>(k)) << "one sleep a frame";
        // The due times stay absolute, however late each wake was.
        EXPECT_DOUBLE_EQ(sleep.askedFor.back(), origin + k * frame) << "frame " << k;
        EXPECT_LE(time.readings - readingsBefore, 2) << "no spin after the sleep";
    }
    // A frame whose work ran past its due time: no sleep at all.
    time.now += 2 * frame;
    waitFrame(pacer, time.clock(), sleep.sleep());
    EXPECT_EQ(sleep.askedFor.size(), 20u);
}

TEST(WaitFrame, ASleepCutShortEndsTheWaitAtOnce) {
    SteppingClock time;
    FramePacer pacer;
    startPacing(pacer, time.now);
    const double before = time.now;
    const SleepUntil keyPressed = [](double) { return true; };
    EXPECT_EQ(waitFrame(pacer, time.clock(), keyPressed), FrameWaitEnd::Stopped);
    EXPECT_LT(time.now - before, 1e-3) << "no spin after it";
    pacer.mode = FrameWaitMode::SleepToDue;
    EXPECT_EQ(waitFrame(pacer, time.clock(), keyPressed), FrameWaitEnd::Stopped);
}

TEST(WakeMargin, CoversTheRulesShareOfTheWakesWithinItsBounds) {
    constexpr MarginRule rule{0.999, 30e-6, 2e-3, 1e-3, 30};
    struct Case {
        const char* name;
        double typical;
        double rare;  // one wake in 2000 this late
        double low, high;
    };
    const std::vector<Case> cases{
        {"a quiet machine", 8e-6, 8e-6, rule.minimum, rule.minimum},
        {"a busy one", 100e-6, 100e-6, 100e-6, 111e-6},
        {"a rare late wake does not count", 60e-6, 1.5e-3, 60e-6, 71e-6},
        {"never more than the bound", 4e-3, 4e-3, rule.maximum, rule.maximum},
    };
    for (const Case& c : cases) {
        WakeLateness lateness;
        EXPECT_EQ(wakeMargin(lateness, rule), rule.initial) << "nothing learned yet";
        for (int i = 0; i < 2000; ++i) noteWakeLateness(lateness, i == 1000 ? c.rare : c.typical);
        EXPECT_GE(wakeMargin(lateness, rule), c.low) << c.name;
        EXPECT_LE(wakeMargin(lateness, rule), c.high) << c.name;
    }
}

TEST(WakeMargin, ForgetsABusySpellLongPast) {
    WakeLateness lateness;
    for (int i = 0; i < 600; ++i) noteWakeLateness(lateness, 1e-3);
    for (int i = 0; i < 600 * 12; ++i) noteWakeLateness(lateness, 10e-6);
    EXPECT_EQ(wakeMargin(lateness, napMarginRule), napMarginRule.minimum);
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
