#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace vrc7opl {

// The OS calls the dump reader makes, replaceable in tests (an in-memory file, an injected
// errno). They follow the POSIX conventions: -1 and errno on failure.
struct FileCalls {
    // Opens an existing file read-only, never creating it; a directory is refused with EISDIR.
    std::function<int(const char* path)> openReadOnly;
    std::function<ssize_t(int fd, void* buffer, size_t size)> read;
    std::function<int(int fd)> close;
    // lseek; may be left empty, as for a pipe, when the reader never goes back.
    std::function<off_t(int fd, off_t offset, int whence)> seek;
    // Whether the path names an existing directory; tells a missing directory on the path
    // from a missing file, which the OS reports alike.
    std::function<bool(const char* path)> isDirectory;
};

FileCalls systemFileCalls();

}  // namespace vrc7opl
