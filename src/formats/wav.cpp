/*
 * Builds WAV headers in zero-filled byte vectors. A caller picks a layout from the expected
 * length, and since the header's size depends on the layout alone, the header can be built again
 * for the true length without moving the samples. Both layouts share the writer of the format and
 * data chunks, which sit 36 bytes later when space is kept for ds64. The streaming header is the
 * plain one with both sizes overwritten when they cannot be given.
 */
#include "formats/wav.h"

#include <algorithm>
#include <cstring>

#include "formats/bytes.h"

namespace vrc7opl {

namespace {
// Doubles as the largest value a 32-bit size can hold and as the marker for a size not given
// there.
constexpr std::uint32_t unknownSize = 0xFFFFFFFF;
constexpr std::size_t plainSize = 44;
// ds64 holds the RIFF size, the data size and the frame count (8 bytes each) and the length of
// a table this writer leaves empty.
constexpr std::size_t ds64Size = 28;
// 44 + 8 + 28 = 80 bytes; the 8 are the reserved chunk's own name and length.
constexpr std::size_t rf64ReadySize = plainSize + 8 + ds64Size;

void putLe64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
    putLe32(bytes, at, static_cast<std::uint32_t>(value));
    putLe32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

void putText(std::vector<std::uint8_t>& bytes, std::size_t at, const char* four) {
    std::memcpy(bytes.data() + at, four, 4);
}

// The "fmt " and "data" chunks' headers, from `at`.
void putFormatAndData(std::vector<std::uint8_t>& bytes, std::size_t at, int rate,
                      std::uint32_t dataSize) {
    putText(bytes, at, "fmt ");
    putLe32(bytes, at + 4, 16);
    putLe16(bytes, at + 8, 1);   // PCM
    putLe16(bytes, at + 10, 2);  // channels
    putLe32(bytes, at + 12, static_cast<std::uint32_t>(rate));
    putLe32(bytes, at + 16, static_cast<std::uint32_t>(rate) * wavBytesPerFrame);
    putLe16(bytes, at + 20, wavBytesPerFrame);
    putLe16(bytes, at + 22, 16);  // bits per sample
    putText(bytes, at + 24, "data");
    putLe32(bytes, at + 28, dataSize);
}

std::vector<std::uint8_t> plainHeader(int rate, std::uint64_t frames) {
    std::vector<std::uint8_t> bytes(plainSize);
    // Capped at 0xFFFFFFFF - 36, so that the RIFF size below, which adds those 36 header bytes,
    // cannot wrap.
    const std::uint64_t data =
        std::min<std::uint64_t>(frames * wavBytesPerFrame, unknownSize - (plainSize - 8));
    putText(bytes, 0, "RIFF");
    putLe32(bytes, 4, static_cast<std::uint32_t>(data + plainSize - 8));
    putText(bytes, 8, "WAVE");
    putFormatAndData(bytes, 12, rate, static_cast<std::uint32_t>(data));
    return bytes;
}
}  // namespace

WavLayout wavLayoutFor(std::optional<std::uint64_t> frames) {
    // The limit is 4294967259 / 4 = 1073741814 frames. An unknown length takes the layout that can
    // still grow.
    const bool fits = frames && *frames <= (unknownSize - (plainSize - 8)) / wavBytesPerFrame;
    return fits ? WavLayout::Plain : WavLayout::Rf64Ready;
}

std::size_t wavHeaderSize(WavLayout layout) {
    return layout == WavLayout::Plain ? plainSize : rf64ReadySize;
}

std::vector<std::uint8_t> wavFileHeader(WavLayout layout, int rate, std::uint64_t frames) {
    if (layout == WavLayout::Plain) return plainHeader(rate, frames);
    std::vector<std::uint8_t> bytes(rf64ReadySize);
    const std::uint64_t data = frames * wavBytesPerFrame;
    // A RIFF size leaves out its first 8 bytes, so this is the data plus 72.
    const std::uint64_t riff = data + rf64ReadySize - 8;
    const bool fits = riff <= unknownSize;
    putText(bytes, 0, fits ? "RIFF" : "RF64");
    putLe32(bytes, 4, fits ? static_cast<std::uint32_t>(riff) : unknownSize);
    putText(bytes, 8, "WAVE");
    putText(bytes, 12, fits ? "JUNK" : "ds64");
    putLe32(bytes, 16, ds64Size);
    // While the sizes fit, the 28 reserved bytes stay zero as the vector made them.
    if (!fits) {
        putLe64(bytes, 20, riff);
        putLe64(bytes, 28, data);
        putLe64(bytes, 36, frames);
    }
    putFormatAndData(bytes, 48, rate, fits ? static_cast<std::uint32_t>(data) : unknownSize);
    return bytes;
}

std::array<std::uint8_t, 44> wavHeader(int rate, std::optional<std::int64_t> frames) {
    // A negative count is treated like an unknown one.
    const bool fits = frames && *frames >= 0 &&
                      wavLayoutFor(static_cast<std::uint64_t>(*frames)) == WavLayout::Plain;
    std::vector<std::uint8_t> bytes =
        plainHeader(rate, fits ? static_cast<std::uint64_t>(*frames) : 0);
    if (!fits) {
        // Offsets 4 and 40 are the RIFF and data sizes of the plain header.
        putLe32(bytes, 4, unknownSize);
        putLe32(bytes, 40, unknownSize);
    }
    std::array<std::uint8_t, 44> header{};
    std::copy(bytes.begin(), bytes.end(), header.begin());
    return header;
}

}  // namespace vrc7opl
