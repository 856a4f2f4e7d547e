/*
 * Polls against a deadline fixed at entry, so a 100 ms wait interrupted after 30 ms resumes for
 * about 70.
 */
#include "platform/wait_writable.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace vrc7opl {

bool waitWritable(int fd, int timeoutMs) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(0, left)));
        // An error or hang-up also wakes poll; without POLLOUT it counts as not writable.
        if (ready > 0) return (entry.revents & POLLOUT) != 0;
        if (ready == 0 || errno != EINTR || left <= 0) return false;
    }
}

}  // namespace vrc7opl
