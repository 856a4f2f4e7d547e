#include "player/speed_calibration.h"

#include <cmath>
#include <vector>

namespace vrc7opl {

namespace {
constexpr int loopsPerRound = 9;
constexpr BusyCounter timedLoopBound = 100000;  // counts 0..100000: 100,001 steps
constexpr double stepsPerTimedLoop = 100000.0;  // not the 100,001 that run: as measured
}  // namespace

BusyCounter busyCount(BusyCounter bound) {
    // Both volatile: the counter is stored and the bound loaded at every step, so no build can
    // drop, shorten or reshape the loop.
    volatile BusyCounter limit = bound;
    volatile BusyCounter counter = 0.0;
    while (counter <= limit) counter = counter + 1.0;
    return counter;
}

double stepsPerFrame(std::span<const double> readings) {
    if (readings.size() < 2) return 0.0;
    // The original program's arithmetic, step for step: each difference added onto the sum
    // (not last minus first), then the mean's reciprocal, times the steps, per frame. Each step
    // rounds, and the floor turns a result a hair under a whole count into the one below, so
    // another order can print a calibration line one off for the same readings.
    double sum = 0.0;
    for (std::size_t i = 1; i < readings.size(); ++i) sum = (readings[i] - readings[i - 1]) + sum;
    const double loops = static_cast<double>(readings.size() - 1);
    const double mean = sum / loops;
    double rate = 1.0 / mean;
    rate = rate * stepsPerTimedLoop;
    rate = rate / framesPerSecond;
    return std::floor(rate);
}

double usableFrameDelayCount(double count) {
    return std::isfinite(count) && count >= 1.0 ? count : 1.0;
}

double calibrateSpeed(Console& console, const Clock& clock, const CalibrationLimits& limits) {
    printText(console, "Figuring out your CPU's speed... ");
    std::vector<double> readings;
    readings.push_back(clock());
    for (int round = 0; round < limits.maximumRounds; ++round) {
        for (int i = 0; i < loopsPerRound; ++i) {
            busyCount(timedLoopBound);
            readings.push_back(clock());
        }
        if (readings.back() - readings.front() >= limits.minimumSpan) break;
    }
    const double count = usableFrameDelayCount(stepsPerFrame(readings));
    printText(console, "It is: ");
    printNumberLine(console, count);
    return count;
}

}  // namespace vrc7opl
