#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <functional>

namespace vrc7opl {

// The calls on a serial line, replaceable in tests. POSIX conventions: -1 and errno on failure.
struct SerialCalls {
    // Opens read-write without becoming the controlling terminal and without waiting for the
    // modem's carrier.
    std::function<int(const char* path)> open;
    std::function<bool(int fd)> isTerminal;
    std::function<int(int fd, termios& attributes)> getAttributes;
    // Applied at once (TCSANOW).
    std::function<int(int fd, const termios& attributes)> setAttributes;
    std::function<ssize_t(int fd, const void* bytes, std::size_t size)> write;
    // tcdrain(3): returns when everything written has left.
    std::function<int(int fd)> drain;
    std::function<int(int fd)> close;
    // Waits at most `timeoutMs` for the line to take more bytes; true when it will. Empty: it
    // always will.
    std::function<bool(int fd, int timeoutMs)> waitWritable = {};
    // Sleeps about `seconds`; a signal may cut it short. Empty: waits spin on the clock.
    std::function<void(double seconds)> sleep = {};
};

SerialCalls systemSerialCalls();

}  // namespace vrc7opl
