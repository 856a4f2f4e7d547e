#pragma once

#include <cstdint>
#include <functional>

namespace vrc7opl {

// The calls on a parallel port through ppdev (/dev/parportN), replaceable in tests. Each
// returns 0 (open: a descriptor), or -1 and errno.
struct ParportCalls {
    std::function<int(const char* path)> open;
    std::function<int(int fd)> claim;                             // PPCLAIM
    std::function<int(int fd)> release;                           // PPRELEASE
    std::function<int(int fd, std::uint8_t value)> writeData;     // PPWDATA
    std::function<int(int fd, std::uint8_t value)> writeControl;  // PPWCONTROL
    std::function<int(int fd)> close;
};

ParportCalls systemParportCalls();

}  // namespace vrc7opl
