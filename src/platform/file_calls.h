#pragma once

#include <sys/types.h>

// The OS calls the dump reader makes, replaceable in tests. They follow the POSIX
// conventions: -1 and errno on failure.
struct FileCalls {
    int (*openReadOnly)(const char* path) = nullptr;
    ssize_t (*read)(int fd, void* buffer, size_t size) = nullptr;
    int (*close)(int fd) = nullptr;
};

FileCalls systemFileCalls();
