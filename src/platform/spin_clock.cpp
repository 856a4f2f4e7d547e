/*
 * Pairs secondsSinceStart with a loop that rereads it, without sleeping, until the deadline.
 */
#include "platform/spin_clock.h"

namespace vrc7opl {

SpinClock systemSpinClock() {
    return {secondsSinceStart, [](double deadline) {
                while (secondsSinceStart() < deadline) {
                }
            }};
}

}  // namespace vrc7opl
