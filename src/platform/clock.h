#pragma once

#include <functional>

namespace vrc7opl {

// Seconds since the program started, on the monotonic clock, microsecond resolution or better.
// Every time in the system counts from this one origin.
double secondsSinceStart();

// A clock as the code reads it: production passes secondsSinceStart, tests a scripted one.
using Clock = std::function<double()>;

}  // namespace vrc7opl
