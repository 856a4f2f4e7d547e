#include "platform/spin_clock.h"

#include "platform/clock.h"

namespace vrc7opl {

SpinClock systemSpinClock() {
    return {monotonicSeconds, [](double deadline) {
                while (monotonicSeconds() < deadline) {
                }
            }};
}

}  // namespace vrc7opl
