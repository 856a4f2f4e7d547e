#pragma once

#include <functional>

#include "platform/clock.h"

namespace vrc7opl {

// The clock that the real chips' write timing is measured on, and the busy wait that fills up
// a wait to its minimum (a few microseconds: far below what a sleep can hit).
struct SpinClock {
    Clock now;
    // Returns once now() has reached `deadline`; at once when it already has.
    std::function<void(double deadline)> spinUntil;
};

SpinClock systemSpinClock();

}  // namespace vrc7opl
