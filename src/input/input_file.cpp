/*
 * Opens an input by name and turns a refusal into a Failure carrying the errno and a reason text.
 * On success the caller owns the descriptor.
 */
#include "input/input_file.h"

#include <cerrno>

#include "input/failure_modules.h"
#include "platform/open_failure.h"

namespace vrc7opl {

std::variant<int, Failure> openInputFile(const FileCalls& calls, const std::string& fileName) {
    // The OS would see only the bytes before a NUL, which would be another name.
    if (fileName.find('\0') != std::string::npos)
        return Failure{"Bad file name", exit_status::failed, EINVAL, 0, openFailureModule};
    const int fd = calls.openReadOnly(fileName.c_str());
    if (fd >= 0) return fd;
    // Kept before isDirectory runs, as that call may change errno.
    const int error = errno;
    bool directoryMissing = false;
    // ENOENT alone does not say whether the file or its directory is missing. Without an
    // isDirectory call, or with no directory in the name, the directory is not blamed.
    if (error == ENOENT && calls.isDirectory) {
        const std::string directory(directoryPart(fileName));
        directoryMissing = !directory.empty() && !calls.isDirectory(directory.c_str());
    }
    return Failure{std::string(openFailureReason(error, directoryMissing)), exit_status::failed,
                   error, 0, openFailureModule};
}

}  // namespace vrc7opl
