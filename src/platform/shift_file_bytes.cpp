/*
 * Shifts a byte range towards the end of a file in place, through one 64 KiB buffer.
 */
#include "platform/shift_file_bytes.h"

#include <sys/types.h>

#include <algorithm>
#include <vector>

namespace vrc7opl {

bool shiftFileBytes(std::FILE* file, std::uint64_t from, std::uint64_t count, std::uint64_t by) {
    constexpr std::uint64_t blockSize = 64 * 1024;
    std::vector<unsigned char> block(blockSize);
    // Going backwards keeps overlapping source bytes unread until copied. For 150,000 bytes the
    // blocks start at offsets 84,464, 18,928 and 0 from the start, the last one 18,928 bytes long.
    for (std::uint64_t left = count; left > 0;) {
        const std::uint64_t length = std::min(left, blockSize);
        left -= length;
        const auto at = static_cast<off_t>(from + left);
        if (::fseeko(file, at, SEEK_SET) != 0 ||
            std::fread(block.data(), 1, length, file) != length ||
            ::fseeko(file, at + static_cast<off_t>(by), SEEK_SET) != 0 ||
            std::fwrite(block.data(), 1, length, file) != length)
            return false;
    }
    return std::fflush(file) == 0;
}

}  // namespace vrc7opl
