#pragma once

#include <pthread.h>
#include <signal.h>

namespace vrc7opl {

// While one lives, the calling thread blocks every signal, and so does every thread it starts
// (a new thread inherits the mask). The card's helper threads are started under one, so that
// SIGINT, SIGTERM and SIGHUP always reach the player's own thread.
struct SignalsBlockedForNewThreads {
    SignalsBlockedForNewThreads() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
    }
    ~SignalsBlockedForNewThreads() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    SignalsBlockedForNewThreads(const SignalsBlockedForNewThreads&) = delete;
    SignalsBlockedForNewThreads& operator=(const SignalsBlockedForNewThreads&) = delete;

    sigset_t previous;
};

}  // namespace vrc7opl
