#pragma once

#include <ctime>

namespace vrc7opl {

// The calling thread's CPU time in seconds, for costs per second of music.
inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace vrc7opl
