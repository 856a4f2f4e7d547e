/*
 * Repeats write(2) from where the last call stopped until the buffer is empty.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vrc7opl {

bool writeAll(int fd, const void* bytes, std::size_t size) {
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t done = ::write(fd, next, size);
        if (done < 0 && errno == EINTR) continue;
        // A result of 0 also fails, so a descriptor that takes nothing cannot loop forever.
        if (done <= 0) return false;
        next += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

}  // namespace vrc7opl
