/*
 * Collects a capture's bytes through a stdio buffer and counts them in size_, from which a caller
 * can work out its header. The order is append, growHeader if the header outgrew its place, then
 * finish, which overwrites the start and closes the file. After a first failure, append, flush and
 * growHeader do nothing.
 */
#include "outputs/capture_file.h"

#include <cerrno>
#include <cstring>

#include "platform/shift_file_bytes.h"

namespace vrc7opl {

namespace {
constexpr std::size_t bufferSize = 1 << 16;
}

CaptureFile::CaptureFile(std::FILE* file) : file_(file) {
    std::setvbuf(file_, nullptr, _IOFBF, bufferSize);
}

CaptureFile::~CaptureFile() {
    if (file_) std::fclose(file_);
}

void CaptureFile::append(const std::uint8_t* bytes, std::size_t count) {
    if (failure_ || !file_ || count == 0) return;
    if (std::fwrite(bytes, 1, count, file_) != count) return noteError();
    size_ += count;
}

void CaptureFile::flush() {
    if (failure_ || !file_) return;
    if (std::fflush(file_) != 0) noteError();
}

void CaptureFile::growHeader(std::size_t placeholder, std::size_t header) {
    if (failure_ || !file_ || header <= placeholder) return;
    // Buffered bytes must be in the file before it is shifted. With placeholder 64, header 100 and
    // size_ 1000, 936 bytes move on by 36 and size_ becomes 1036.
    if (std::fflush(file_) != 0 ||
        !shiftFileBytes(file_, placeholder, size_ - placeholder, header - placeholder))
        return noteError();
    size_ += header - placeholder;
}

void CaptureFile::finish(const std::uint8_t* header, std::size_t count) {
    if (!file_) return;
    if (!failure_ && (std::fseek(file_, 0, SEEK_SET) != 0 ||
                      std::fwrite(header, 1, count, file_) != count || std::fflush(file_) != 0))
        noteError();
    // A write the system could not keep shows at the close at the latest.
    if (std::fclose(file_) != 0 && !failure_) noteError();
    // Null keeps the destructor from closing the file a second time.
    file_ = nullptr;
}

void CaptureFile::fail(std::string reason) {
    if (!failure_) failure_ = Failure{std::move(reason)};
}

void CaptureFile::noteError() { fail(std::strerror(errno != 0 ? errno : EIO)); }

}  // namespace vrc7opl
