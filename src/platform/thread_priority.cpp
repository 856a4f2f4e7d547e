#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace vrc7opl {

namespace {
// Low among real-time priorities: above every ordinary program, below the system's own
// real-time threads and any sound server's.
constexpr int realTimePriority = 10;
constexpr int raisedNice = -10;

rlim_t currentLimit(int resource) {
    rlimit limit{};
    return getrlimit(resource, &limit) == 0 ? limit.rlim_cur : 0;
}
}  // namespace

SoundPriorityPlan planSoundPriority(bool root, rlim_t realTimeLimit, rlim_t niceLimit) {
    if (root) return {realTimePriority, raisedNice};
    // RLIM_INFINITY is the largest rlim_t, so it allows the most, as it should.
    const auto priority = static_cast<int>(std::min<rlim_t>(realTimeLimit, realTimePriority));
    // A nice limit of L allows nice levels down to 20 - L.
    const auto niceRoom = static_cast<int>(std::min<rlim_t>(niceLimit, 20 - raisedNice));
    return {priority, std::min(0, std::max(raisedNice, 20 - niceRoom))};
}

SoundThreadPriority preferCallingThreadForSound() {
    const SoundPriorityPlan plan =
        planSoundPriority(geteuid() == 0, currentLimit(RLIMIT_RTPRIO), currentLimit(RLIMIT_NICE));
    if (plan.realTimePriority > 0) {
        sched_param param{};
        param.sched_priority = plan.realTimePriority;
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0)
            return SoundThreadPriority::RealTime;
    }
    if (plan.nice < 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), plan.nice) == 0)
        return SoundThreadPriority::Raised;
    return SoundThreadPriority::Unchanged;
}

}  // namespace vrc7opl
