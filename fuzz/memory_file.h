#pragma once

// What both readers' fuzzers share: a failed check that stops the run, and a file in memory
// behind FileCalls whose reads can be made unsteady.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/file_calls.h"

namespace vrc7opl::fuzz {

inline void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "vrc7opl: fuzz check failed: %s\n", what);
    std::abort();
}

struct MemoryFile {
    std::string_view bytes;
    std::size_t position = 0;
    // When set, reads vary in size, some are cut by a signal and the stop check says stop now
    // and then.
    bool unsteady = false;
    std::uint32_t state = 1;
    std::uint32_t roll() {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    }
};

inline FileCalls memoryCalls(MemoryFile& file) {
    FileCalls calls;
    calls.openReadOnly = [](const char*) { return 3; };
    calls.close = [](int) { return 0; };
    calls.isDirectory = [](const char*) { return true; };
    calls.read = [&file](int, void* buffer, size_t size) -> ssize_t {
        std::size_t count = std::min(size, file.bytes.size() - file.position);
        if (file.unsteady) {
            if (file.roll() % 5 == 0) {
                errno = EINTR;
                return -1;
            }
            count = std::min<std::size_t>(count, 1 + file.roll() % 23);
        }
        std::memcpy(buffer, file.bytes.data() + file.position, count);
        file.position += count;
        return static_cast<ssize_t>(count);
    };
    calls.seek = [&file](int, off_t offset, int whence) -> off_t {
        if (whence == SEEK_SET) file.position = std::min<std::size_t>(offset, file.bytes.size());
        return static_cast<off_t>(file.position);
    };
    return calls;
}

}  // namespace vrc7opl::fuzz
