#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace vrc7opl {

namespace {
// Low among real-time priorities: above every ordinary program, below the system's own
// real-time threads and any sound server's.
constexpr int realTimePriority = 10;
constexpr int raisedNice = -10;

int allowedLimit(int resource, rlim_t fallback) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return static_cast<int>(fallback);
    if (limit.rlim_cur == RLIM_INFINITY) return static_cast<int>(fallback);
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, fallback));
}
}  // namespace

SoundThreadPriority preferCallingThreadForSound() {
    const bool root = geteuid() == 0;
    const int rtLimit = root ? realTimePriority : allowedLimit(RLIMIT_RTPRIO, realTimePriority);
    if (rtLimit > 0) {
        sched_param param{};
        param.sched_priority = rtLimit;
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0)
            return SoundThreadPriority::RealTime;
    }
    // RLIMIT_NICE allows nice values down to 20 - limit.
    const int lowestNice = root ? raisedNice : 20 - allowedLimit(RLIMIT_NICE, 20);
    const int nice = std::max(lowestNice, raisedNice);
    if (nice < 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0)
        return SoundThreadPriority::Raised;
    return SoundThreadPriority::Unchanged;
}

}  // namespace vrc7opl
