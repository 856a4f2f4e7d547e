#pragma once

#include <ctime>
#include <functional>

namespace vrc7opl {

// Seconds since the program started, on the monotonic clock, microsecond resolution or better.
// Every time in the system counts from this one origin.
double secondsSinceStart();

// A clock as the code reads it: production passes secondsSinceStart, tests a scripted one.
using Clock = std::function<double()>;

// Sleeps until `deadline` on secondsSinceStart's clock (an absolute time, so a late start of
// the sleep does not move its end). False when a signal cut it short.
bool sleepUntil(double deadline);

// Seconds as the relative timeout of a poll: 0 for a time already past.
timespec timeoutFor(double seconds);

// Asks the kernel to wake this thread's timed sleeps on time rather than gathering them up
// to 50 us late with others (the default timer slack): the frame wait spins less for it.
void tightenTimerSlack();

}  // namespace vrc7opl
