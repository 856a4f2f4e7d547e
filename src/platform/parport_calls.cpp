/*
 * Binds the ParportCalls slots, in field order, to the ppdev driver through open, ioctl and close,
 * leaving errno as the system call set it.
 */
#include "platform/parport_calls.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vrc7opl {

namespace {
int writeRegister(int fd, unsigned long request, std::uint8_t value) {
    // The driver reads the byte through a pointer, so the value needs an address.
    unsigned char byte = value;
    return ::ioctl(fd, request, &byte);
}
}  // namespace

ParportCalls systemParportCalls() {
    return {[](const char* path) { return ::open(path, O_RDWR | O_CLOEXEC); },
            [](int fd) { return ::ioctl(fd, PPCLAIM); },
            [](int fd) { return ::ioctl(fd, PPRELEASE); },
            [](int fd, std::uint8_t value) { return writeRegister(fd, PPWDATA, value); },
            [](int fd, std::uint8_t value) { return writeRegister(fd, PPWCONTROL, value); },
            [](int fd) { return ::close(fd); }};
}

}  // namespace vrc7opl
