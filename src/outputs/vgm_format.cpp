/*
 * Packs the VGM header and encodes waits as commands; both write numbers low byte first, and the
 * header's offsets count from their own field, not from the start of the file.
 */
#include "outputs/vgm_format.h"

namespace vrc7opl {

namespace {
constexpr std::uint32_t vgmVersion151 = 0x151;
constexpr std::size_t eofOffsetField = 0x04;
constexpr std::size_t versionField = 0x08;
constexpr std::size_t gd3OffsetField = 0x14;
constexpr std::size_t totalSamplesField = 0x18;
constexpr std::size_t dataOffsetField = 0x34;
constexpr std::size_t ym3812ClockField = 0x50;

constexpr std::uint8_t waitNnnn = 0x61;
constexpr std::uint8_t waitNtscFrame = 0x62;
constexpr std::uint8_t waitPalFrame = 0x63;
constexpr std::uint8_t waitShort = 0x70;  // 0x7n waits n + 1
constexpr std::uint64_t ntscFrameSamples = 735;
constexpr std::uint64_t palFrameSamples = 882;
constexpr std::uint64_t shortWaitMax = 16;
constexpr std::uint64_t longWaitMax = 0xFFFF;

// Low byte first: 0x151 becomes 51 01 00 00.
void put32(std::array<std::uint8_t, vgmHeaderSize>& header, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// `samples` must be 1 to 65535. The one-byte forms are tried first: 735 gives 62, 16 gives 7F,
// while 1000 (0x3E8) takes three bytes, 61 E8 03.
void appendOneWait(std::vector<std::uint8_t>& out, std::uint64_t samples) {
    if (samples == ntscFrameSamples) {
        out.push_back(waitNtscFrame);
    } else if (samples == palFrameSamples) {
        out.push_back(waitPalFrame);
    } else if (samples <= shortWaitMax) {
        out.push_back(static_cast<std::uint8_t>(waitShort + samples - 1));
    } else {
        out.push_back(waitNnnn);
        out.push_back(static_cast<std::uint8_t>(samples & 0xFF));
        out.push_back(static_cast<std::uint8_t>(samples >> 8));
    }
}
}  // namespace

std::array<std::uint8_t, vgmHeaderSize> packVgmHeader(const VgmLayout& layout) {
    std::array<std::uint8_t, vgmHeaderSize> header{'V', 'g', 'm', ' '};
    const std::uint32_t fileSize =
        static_cast<std::uint32_t>(vgmHeaderSize) + layout.dataBytes + layout.gd3Bytes;
    put32(header, eofOffsetField, fileSize - eofOffsetField);
    put32(header, versionField, vgmVersion151);
    // Without a tag the field stays 0, which in VGM means there is none.
    if (layout.gd3Bytes != 0)
        put32(header, gd3OffsetField,
              static_cast<std::uint32_t>(vgmHeaderSize) + layout.dataBytes - gd3OffsetField);
    put32(header, totalSamplesField, layout.totalSamples);
    put32(header, dataOffsetField, static_cast<std::uint32_t>(vgmHeaderSize - dataOffsetField));
    put32(header, ym3812ClockField, ym3812Clock);
    return header;
}

void appendVgmWait(std::vector<std::uint8_t>& out, std::uint64_t samples) {
    if (samples == 0) return;
    // Rounds up, so no part is over 65535, then shares the samples out evenly; the first `samples
    // % parts` parts take one more. 65537 gives two parts, 32769 and 32768, and the sum is exact.
    const std::uint64_t parts = (samples + longWaitMax - 1) / longWaitMax;
    for (std::uint64_t i = 0; i < parts; ++i)
        appendOneWait(out, samples / parts + (i < samples % parts ? 1 : 0));
}

}  // namespace vrc7opl
