#include "input/open_input.h"

#include <algorithm>
#include <cerrno>

#include "input/failure_modules.h"
#include "input/input_file.h"
#include "input/input_formats.h"
#include "platform/open_failure.h"

namespace vrc7opl {

namespace {
struct FirstBytes {
    std::vector<std::uint8_t> bytes;
    bool fileEnded = false;  // the file is shorter than `wanted`
};

// The first bytes of the file open at `fd`, at least `wanted` unless the file is shorter.
std::variant<FirstBytes, Failure> readFirstBytes(const FileCalls& files, int fd, std::size_t wanted,
                                                 const InputOptions& options) {
    // The first read is the readers' first block read: the stop check is asked before it, as
    // before every other.
    if (options.stopCheck && options.stopCheck()) return Failure::interrupted();
    std::vector<std::uint8_t> first(firstReadSize);
    std::size_t length = 0;
    while (length < wanted) {
        const ssize_t got = files.read(fd, first.data() + length, first.size() - length);
        if (got > 0) {
            length += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) break;
        const int error = errno;
        const bool stop = options.stopCheck && options.stopCheck();
        if (error == EINTR && !stop) continue;
        if (error == EINTR) return Failure::interrupted();
        return Failure{std::string(readFailureReason(error)), exit_status::failed, error, length,
                       readFailureModule};
    }
    first.resize(length);
    return FirstBytes{std::move(first), length < wanted};
}

// The longest magic of any format: what the first read must have to tell them apart.
std::size_t formatBytes() {
    std::size_t longest = 0;
    for (const InputFormatRow& row : inputFormats()) longest = std::max(longest, row.magicLength);
    return longest;
}
}  // namespace

std::variant<std::unique_ptr<Input>, Failure> openInput(const std::string& path, FileCalls files,
                                                        InputOptions options) {
    auto opened = openInputFile(files, path);
    if (auto* failure = std::get_if<Failure>(&opened)) return std::move(*failure);
    const int fd = std::get<int>(opened);
    auto first = readFirstBytes(files, fd, formatBytes(), options);
    if (auto* failure = std::get_if<Failure>(&first)) {
        files.close(fd);
        return std::move(*failure);
    }
    auto [bytes, fileEnded] = std::get<FirstBytes>(std::move(first));
    const InputFormatRow& format = sniffInputFormat(bytes);
    return format.open({std::move(files), fd, std::move(bytes), fileEnded, std::move(options)});
}

}  // namespace vrc7opl
