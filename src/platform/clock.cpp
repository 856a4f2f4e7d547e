#include "platform/clock.h"

#include <ctime>

namespace vrc7opl {

namespace {
double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Taken during static initialisation, before main runs.
const double programStart = monotonicSeconds();
}  // namespace

double secondsSinceStart() { return monotonicSeconds() - programStart; }

}  // namespace vrc7opl
