/*
 * Checks how a counting loop is timed to find the number of steps that fill 1/60 s. The tests go
 * from the loop itself, through the arithmetic on clock readings and the guard on its result, to
 * the whole calibration with its printed line. Only the busyCount tests depend on real counting
 * for their result; the others supply the readings, either as a list or through a scripted clock,
 * so the expected counts can be worked out by hand.
 */
#include "player/speed_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vrc7opl {

namespace {

// The console's callback holds a pointer to this object, so the Transcript must stay in place and
// outlive the console made from it.
struct Transcript {
    std::string text;
    Console console() {
        return Console{[this](std::string_view t) { text.append(t); }, false};
    }
};

// Hands out the readings in order, then keeps adding `step` to the last one.
Clock scriptedClock(std::vector<double> readings, double step, int* calls = nullptr) {
    // The position and last reading are shared, so copies of the returned clock continue one
    // sequence instead of each starting again.
    auto index = std::make_shared<std::size_t>(0);
    auto last = std::make_shared<double>(0.0);
    return [=]() mutable {
        if (calls) ++*calls;
        if (*index < readings.size()) return *last = readings[(*index)++];
        return *last += step;
    };
}

TEST(BusyCount, MakesBoundPlusOneStepsAndNoneForANegativeBound) {
    EXPECT_EQ(busyCount(0), 1.0);
    EXPECT_EQ(busyCount(1), 2.0);
    EXPECT_EQ(busyCount(100000), 100001.0);
    EXPECT_EQ(busyCount(-1), 0.0);
}

TEST(BusyCount, CountsPastTwoToTheTwentyFour) {
    // A float counter stops at 2^24: this count would never end, and ctest's timeout tells.
    constexpr BusyCounter twoToTheTwentyFour = 16777216.0;
    EXPECT_EQ(busyCount(twoToTheTwentyFour + 2), twoToTheTwentyFour + 3);
}

TEST(StepsPerFrame, OneSecondAcrossNineLoopsGives15000) {
    // 01:00:00.00 to 01:00:01.00, uneven readings in between.
    const std::vector<double> readings{3600.0,  3600.05, 3600.3, 3600.31, 3600.5,
                                       3600.62, 3600.7,  3600.8, 3600.99, 3601.0};
    // Ten readings bound nine loops, and only the first and last matter: 9 * 100000 steps in 1 s,
    // divided by 60, is 15000.
    EXPECT_EQ(stepsPerFrame(readings), 15000.0);
}

TEST(StepsPerFrame, UsesEveryLoopOfEveryRound) {
    // 27 loops of 5 ms each: 200 loops per second, 100000 steps each, per 1/60 s.
    std::vector<double> readings;
    for (int i = 0; i <= 27; ++i) readings.push_back(10.0 + 0.005 * i);
    EXPECT_EQ(stepsPerFrame(readings), std::floor(200.0 * 100000.0 / 60.0));
}

TEST(StepsPerFrame, ReadingsThatDoNotAdvanceGiveNoUsableCount) {
    struct Case {
        const char* name;
        std::vector<double> readings;
    };
    const Case cases[] = {
        {"still clock", std::vector<double>(10, 5.0)},
        {"clock went back", {86399.9, 86399.95, 0.0, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07}},
        {"one reading", {1.0}},
    };
    for (const Case& c : cases) {
        // The raw result may come from a zero span, a negative one or no loop at all; the guard
        // must still turn it into a finite whole number of at least 1.
        const double count = usableFrameDelayCount(stepsPerFrame(c.readings));
        EXPECT_TRUE(std::isfinite(count)) << c.name;
        EXPECT_GE(count, 1.0) << c.name;
        EXPECT_EQ(count, std::floor(count)) << c.name;
    }
}

TEST(CalibrateSpeed, PrintsTheMeasurementLineAndReturnsTheCount) {
    Transcript out;
    Console console = out.console();
    const double count = calibrateSpeed(
        console,
        scriptedClock(
            {3600.0, 3600.1, 3600.2, 3600.3, 3600.4, 3600.5, 3600.6, 3600.7, 3600.8, 3601.0}, 0.0));
    EXPECT_EQ(count, 15000.0);
    EXPECT_EQ(out.text, "Figuring out your CPU's speed... It is:  15000 \r\n");
}

TEST(CalibrateSpeed, RepeatsRoundsOfNineLoopsUntilTheReadingsSpanATenthOfASecond) {
    Transcript out;
    Console console = out.console();
    int calls = 0;
    // 5 ms per loop: rounds end at 45, 90 and 135 ms, so three rounds.
    const double count = calibrateSpeed(console, scriptedClock({20.0}, 0.005, &calls));
    // One reading to start and nine for each of three rounds: 1 + 27.
    EXPECT_EQ(calls, 28);
    // Repeatedly adding 0.005 is inexact, so the rounded-down count may miss 333333 by one.
    EXPECT_NEAR(count, 333333.0, 1.0);
}

TEST(CalibrateSpeed, AClockThatNeverAdvancesStillEndsWithAUsableCount) {
    Transcript out;
    Console console = out.console();
    int calls = 0;
    const double count =
        calibrateSpeed(console, scriptedClock({7.0}, 0.0, &calls), CalibrationLimits{0.1, 2});
    // The limit of two rounds ends the measurement here, since the span stays at zero: 1 + 2 * 9
    // readings.
    EXPECT_EQ(calls, 19);
    EXPECT_EQ(count, 1.0);
    EXPECT_EQ(out.text, "Figuring out your CPU's speed... It is:  1 \r\n");
}

}  // namespace

}  // namespace vrc7opl
