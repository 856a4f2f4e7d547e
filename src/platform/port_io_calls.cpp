/*
 * Fills PortIoCalls with ioperm, inb and outb on x86, and elsewhere with substitutes that refuse
 * permission, read 0xFF and drop writes.
 */
#include "platform/port_io_calls.h"

#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace vrc7opl {

#if defined(__x86_64__) || defined(__i386__)
PortIoCalls systemPortIoCalls() {
    return {[](unsigned long first, unsigned long count, bool on) {
                // The grant belongs to the calling thread, so the thread that uses the ports must
                // hold it.
                return ::ioperm(first, count, on ? 1 : 0);
            },
            [](std::uint16_t port) { return static_cast<std::uint8_t>(::inb(port)); },
            [](std::uint16_t port, std::uint8_t value) { ::outb(value, port); }};
}
#else
PortIoCalls systemPortIoCalls() {
    return {[](unsigned long, unsigned long, bool) {
                errno = ENOSYS;
                return -1;
            },
            [](std::uint16_t) { return std::uint8_t{0xFF}; }, [](std::uint16_t, std::uint8_t) {}};
}
#endif

}  // namespace vrc7opl
