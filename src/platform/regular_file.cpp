/*
 * Follows links with stat; a path that cannot be examined counts as not regular.
 */
#include "platform/regular_file.h"

#include <sys/stat.h>

namespace vrc7opl {

bool isRegularFile(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace vrc7opl
