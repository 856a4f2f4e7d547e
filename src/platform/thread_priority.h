#pragma once

#include <sys/resource.h>

namespace vrc7opl {

// How the calling thread came to be scheduled.
enum class SoundThreadPriority { RealTime, Raised, Unchanged };

// Asks the system to run the calling thread ahead of ordinary programs, as sound servers run
// theirs: a low real-time round-robin priority where the user may have one (root, or an
// RLIMIT_RTPRIO such as the audio group's), else the best nice level RLIMIT_NICE allows. A
// thread that feeds the sound device then keeps its few milliseconds of cushion even while
// every core is busy with other work. Does nothing where neither is allowed.
SoundThreadPriority preferCallingThreadForSound();

// What to ask for, from who asks and their limits: a real-time priority (0: none) and a
// nice level (0: none) to fall back on.
struct SoundPriorityPlan {
    int realTimePriority;
    int nice;
    bool operator==(const SoundPriorityPlan&) const = default;
};
SoundPriorityPlan planSoundPriority(bool root, rlim_t realTimeLimit, rlim_t niceLimit);

}  // namespace vrc7opl
