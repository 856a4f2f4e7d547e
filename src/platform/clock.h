#pragma once

namespace vrc7opl {

// Seconds on the monotonic clock, microsecond resolution or better.
double monotonicSeconds();

// Seconds since the program started, on the same clock.
double secondsSinceStart();

}  // namespace vrc7opl
