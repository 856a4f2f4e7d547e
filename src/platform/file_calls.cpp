/*
 * Fills the call table with the system's read, close and lseek directly, and with two small
 * wrappers around open and stat.
 */
#include "platform/file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vrc7opl {

namespace {
int openExistingReadOnly(const char* path) {
    int fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Linux opens a directory read-only without complaint; it is no dump.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        // Set after the close, which may itself change errno, so that the caller reads EISDIR.
        errno = EISDIR;
        return -1;
    }
    return fd;
}

bool isExistingDirectory(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace

FileCalls systemFileCalls() {
    return FileCalls{openExistingReadOnly, ::read, ::close, ::lseek, isExistingDirectory};
}

}  // namespace vrc7opl
