#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/failure.h"

namespace vrc7opl {

// The file a capture bus writes: bytes appended in order through a buffer, then the header at
// the file's start written over once the totals are known. Keeps the first failure, and
// takes no more bytes after it.
class CaptureFile {
  public:
    // Takes ownership of a file open for writing at its start; it must be seekable.
    explicit CaptureFile(std::FILE* file);
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    void append(const std::uint8_t* bytes, std::size_t count);
    // Bytes appended so far, the header's place included.
    std::uint64_t size() const { return size_; }
    void flush();
    // The bytes after the first `placeholder` move on, so that a header of `header` bytes fits
    // before them (the file must be open for reading too).
    void growHeader(std::size_t placeholder, std::size_t header);
    // Writes `header` over the first bytes and closes the file; nothing more is taken.
    void finish(const std::uint8_t* header, std::size_t count);
    // The first failure: one of the file's, or one a bus reports through fail().
    const std::optional<Failure>& failure() const { return failure_; }
    void fail(std::string reason);

  private:
    void noteError();
    std::FILE* file_;
    std::uint64_t size_ = 0;
    std::optional<Failure> failure_;
};

}  // namespace vrc7opl
