/*
 * Creates a uniquely named file beside the target and uses a non-empty path_ to mean that the
 * destructor must still remove it.
 */
#include "platform/temporary_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vrc7opl {

TemporaryOutput::TemporaryOutput(const std::string& path) : path_(path + ".XXXXXX") {
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) {
        path_.clear();
        return;
    }
    // mkstemp makes the file private; the finished file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
}

TemporaryOutput::~TemporaryOutput() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool TemporaryOutput::commitAs(const std::string& finalPath) {
    // rename replaces an existing finalPath in one step. On failure path_ stays set, so the file
    // is still removed.
    if (::rename(path_.c_str(), finalPath.c_str()) != 0) return false;
    path_.clear();
    return true;
}

}  // namespace vrc7opl
