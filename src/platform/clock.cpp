/*
 * Measures time from one program-wide origin and turns such times back into the timespec values
 * the kernel's waits take.
 */
#include "platform/clock.h"

#include <sys/prctl.h>

#include <cmath>
#include <ctime>

namespace vrc7opl {

namespace {
double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

timespec asTimespec(double seconds) {
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(whole);
    ts.tv_nsec = static_cast<long>(fraction * 1e9);
    // The product can round up to a full 1e9, and the kernel refuses a tv_nsec above 999,999,999,
    // so the excess is carried into the seconds.
    if (ts.tv_nsec >= 1000000000L) {
        ++ts.tv_sec;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// Taken during static initialisation, before main runs.
const double programStart = monotonicSeconds();
}  // namespace

double secondsSinceStart() { return monotonicSeconds() - programStart; }

bool sleepUntil(double deadline) {
    // The kernel compares against the raw monotonic clock, so the origin is added back.
    const timespec until = asTimespec(programStart + deadline);
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == 0;
}

timespec timeoutFor(double seconds) { return asTimespec(seconds > 0 ? seconds : 0); }

void tightenTimerSlack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

}  // namespace vrc7opl
