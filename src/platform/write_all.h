#pragma once

#include <cstddef>
#include <string_view>

namespace vrc7opl {

// Writes all `size` bytes to `fd`, again after a signal or a short write. False, with errno
// set, when the system refused some (a full disk, a closed pipe, a hung-up terminal).
bool writeAll(int fd, const void* bytes, std::size_t size);
inline bool writeAll(int fd, std::string_view text) {
    return writeAll(fd, text.data(), text.size());
}

}  // namespace vrc7opl
