#pragma once

#include <cstdint>
#include <functional>

namespace vrc7opl {

// The x86 I/O port instructions and the permission to use them, replaceable in tests.
struct PortIoCalls {
    // ioperm(2): 0, or -1 and errno. `on` false gives the ports back.
    std::function<int(unsigned long first, unsigned long count, bool on)> permit;
    std::function<std::uint8_t(std::uint16_t port)> in;
    std::function<void(std::uint16_t port, std::uint8_t value)> out;
};

// On a machine without I/O ports, permit() fails with ENOSYS.
PortIoCalls systemPortIoCalls();

}  // namespace vrc7opl
