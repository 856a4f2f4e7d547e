#pragma once

#include <cstdint>
#include <cstdio>

namespace vrc7opl {

// Moves the `count` bytes at `from` in a seekable file `by` bytes further on, last block first,
// so that a header written before them can grow. The bytes left behind keep what they held.
// False when a read, a write or a seek failed (errno says why).
bool shiftFileBytes(std::FILE* file, std::uint64_t from, std::uint64_t count, std::uint64_t by);

}  // namespace vrc7opl
