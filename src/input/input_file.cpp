#include "input/input_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/open_failure.h"

namespace vrc7opl {

std::variant<int, Failure> openInputFile(const FileCalls& calls, const std::string& fileName) {
    // The OS would see only the bytes before a NUL, which would be another name.
    if (fileName.find('\0') != std::string::npos) return Failure{"Bad file name", 1, EINVAL};
    const int fd = calls.openReadOnly(fileName.c_str());
    if (fd >= 0) return fd;
    const int error = errno;
    bool directoryMissing = false;
    if (error == ENOENT && calls.isDirectory) {
        const std::string directory(directoryPart(fileName));
        directoryMissing = !directory.empty() && !calls.isDirectory(directory.c_str());
    }
    return Failure{std::string(openFailureReason(error, directoryMissing)), 1, error};
}

FileCalls resumedFileCalls(const FileCalls& calls, int fd, std::vector<std::uint8_t> prefix) {
    struct Prefix {
        std::vector<std::uint8_t> bytes;
        std::size_t served = 0;
    };
    auto state = std::make_shared<Prefix>(Prefix{std::move(prefix)});
    FileCalls resumed = calls;
    resumed.openReadOnly = [fd](const char*) { return fd; };
    resumed.read = [state, read = calls.read](int file, void* buffer, size_t size) -> ssize_t {
        const std::size_t left = state->bytes.size() - state->served;
        if (left == 0) return read(file, buffer, size);
        const std::size_t count = std::min(left, size);
        std::memcpy(buffer, state->bytes.data() + state->served, count);
        state->served += count;
        return static_cast<ssize_t>(count);
    };
    if (calls.seek) {
        resumed.seek = [state, seek = calls.seek](int file, off_t offset, int whence) -> off_t {
            const off_t at = seek(file, offset, whence);
            // The descriptor stands past the prefix; once it has moved, the prefix is done.
            if (at >= 0 && whence == SEEK_SET) state->served = state->bytes.size();
            return at;
        };
    }
    return resumed;
}

}  // namespace vrc7opl
