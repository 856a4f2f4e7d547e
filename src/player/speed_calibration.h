#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "platform/clock.h"
#include "platform/console.h"

namespace vrc7opl {

// The counting loop's counter and bound: whole numbers far beyond any count a machine reaches
// (a 32-bit float stops growing at 2^24, and the loop would never end).
using BusyCounter = double;

// The counting loop: counter 0, one step per +1, while counter <= bound. A whole bound N >= 0
// makes N + 1 steps; a negative bound makes none. Returns where the counter ended. Every step
// is kept: calibration and the frame wait run this very loop, so a step costs the same in both.
BusyCounter busyCount(BusyCounter bound);

// Frames per second of the dumps' video frames.
inline constexpr double framesPerSecond = 60.0;

struct CalibrationLimits {
    // Rounds go on until the readings span this much, so the clock's own step does not matter.
    double minimumSpan = 0.1;
    // A clock that does not advance cannot stall the start.
    int maximumRounds = 2000;
};

// Loop steps per frame from the readings around the timed loops (t0 before the first loop, one
// reading after each loop): the sum of the differences, the mean per loop, loops per second,
// times 100000, per frame, rounded down. Not finite or not positive when the readings do not
// advance; see usableFrameDelayCount.
double stepsPerFrame(std::span<const double> readings);

// The count itself when it is whole-able and at least 1, else 1: the frame wait is paced by the
// clock, so a count of 1 only makes it read the clock more often.
double usableFrameDelayCount(double count);

// Prints "Figuring out your CPU's speed... ", times rounds of nine loops, prints "It is: " and
// the count as a number line, and returns the count (frameDelayCount).
double calibrateSpeed(Console& console, const Clock& clock, const CalibrationLimits& limits = {});

}  // namespace vrc7opl
