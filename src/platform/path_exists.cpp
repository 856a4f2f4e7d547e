/*
 * Asks lstat about the entry itself; a failure for whatever reason reads as absent.
 */
#include "platform/path_exists.h"

#include <sys/stat.h>

namespace vrc7opl {

bool pathExists(const char* path) {
    struct stat info {};
    return ::lstat(path, &info) == 0;
}

}  // namespace vrc7opl
