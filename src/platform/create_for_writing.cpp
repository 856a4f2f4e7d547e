/*
 * Repeats the open until it gives a descriptor, a real error or a stop signal.
 */
#include "platform/create_for_writing.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/signals.h"

namespace vrc7opl {

std::variant<int, Failure> createForWriting(const std::string& path) {
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        // Copied at once, since later calls may overwrite errno.
        const int error = errno;
        if (error != EINTR) return Failure{std::strerror(error), exit_status::failed, error};
        // Without a pending stop signal the loop goes round and opens again.
        if (const int signo = pendingStopSignal(); signo != 0) {
            Failure stopped = Failure::interrupted();
            stopped.exitStatus = exit_status::terminatedBy(signo);
            return stopped;
        }
    }
}

}  // namespace vrc7opl
