/*
 * Binds the SerialCalls slots to the POSIX calls on a terminal line, with openLine and
 * waitWritable supplying the steps that take more than one call.
 */
#include "platform/serial_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "platform/wait_writable.h"

namespace vrc7opl {

namespace {
int openLine(const char* path) {
    // O_NONBLOCK only for the open itself, which would otherwise wait for a carrier.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fd;
    const int flags = ::fcntl(fd, F_GETFL);
    // With the flag cleared, a later write waits for room instead of failing with EAGAIN. The open
    // still succeeds if the flags cannot be changed.
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}
}  // namespace

SerialCalls systemSerialCalls() {
    return {openLine,
            [](int fd) { return ::isatty(fd) == 1; },
            [](int fd, termios& attributes) { return ::tcgetattr(fd, &attributes); },
            [](int fd, const termios& attributes) { return ::tcsetattr(fd, TCSANOW, &attributes); },
            [](int fd, const void* bytes, std::size_t size) { return ::write(fd, bytes, size); },
            [](int fd) { return ::tcdrain(fd); },
            [](int fd) { return ::close(fd); },
            waitWritable,
            [](double seconds) {
                const auto whole = static_cast<time_t>(seconds);
                // 1.5 seconds becomes 1 s and 500000000 ns; nanosleep requires the second part to
                // stay below 1e9.
                const timespec span{whole, static_cast<long>((seconds - whole) * 1e9)};
                ::nanosleep(&span, nullptr);
            }};
}

}  // namespace vrc7opl
