#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace vrc7opl {

namespace {
TEST(ThreadPriority, ThePlanKeepsWithinTheUsersLimits) {
    const struct {
        bool root;
        rlim_t realTime;
        rlim_t nice;
        SoundPriorityPlan plan;
    } cases[] = {
        {true, 0, 0, {10, -10}},   // root: limits do not bind
        {false, 0, 0, {0, 0}},     // the usual user: nothing to ask
        {false, 95, 0, {10, 0}},   // the audio group's rtprio
        {false, 5, 0, {5, 0}},     // a lower one is kept to
        {false, 0, 25, {0, -5}},   // nice down to 20 - 25
        {false, 0, 40, {0, -10}},  // no further than -10
        {false, 0, 15, {0, 0}},    // a limit that allows no raise
        {false, RLIM_INFINITY, RLIM_INFINITY, {10, -10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(planSoundPriority(c.root, c.realTime, c.nice), c.plan)
            << c.root << " " << c.realTime << " " << c.nice;
}

// Whatever the machine allows, the answer says what the thread now is, and the thread that
// asked is the only one changed.
TEST(ThreadPriority, TheAnswerIsWhatTheThreadBecame) {
    const int callerPolicy = sched_getscheduler(0);
    const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    std::thread([] {
        const int niceBefore = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        const SoundThreadPriority got = preferCallingThreadForSound();
        int policy = 0;
        sched_param param{};
        ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &param), 0);
        const int niceAfter = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        switch (got) {
            case SoundThreadPriority::RealTime:
                EXPECT_EQ(policy, SCHED_RR);
                EXPECT_GT(param.sched_priority, 0);
                break;
            case SoundThreadPriority::Raised:
                EXPECT_EQ(policy, SCHED_OTHER);
                EXPECT_LT(niceAfter, niceBefore);
                break;
            case SoundThreadPriority::Unchanged:
                EXPECT_EQ(policy, SCHED_OTHER);
                EXPECT_EQ(niceAfter, niceBefore);
                break;
        }
    }).join();
    EXPECT_EQ(sched_getscheduler(0), callerPolicy);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), callerNice);
}
}  // namespace

}  // namespace vrc7opl
