#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vrc7opl {

// The pieces of a YM3812 VGM file, version 1.51: a 0x80-byte header, the commands, the end
// command, then an optional GD3 tag. All fields little-endian; every offset counts from the
// field's own position.

constexpr std::size_t vgmHeaderSize = 0x80;
constexpr int vgmSampleRate = 44100;            // the unit of every wait
constexpr std::uint32_t ym3812Clock = 3579545;  // the OPL2 on an NTSC-crystal card
constexpr std::uint8_t vgmYm3812Write = 0x5A;   // 0x5A aa dd
constexpr std::uint8_t vgmEndOfData = 0x66;

// What the header says about the rest of the file.
struct VgmLayout {
    std::uint32_t totalSamples = 0;
    std::uint32_t dataBytes = 0;  // the commands after the header, the end command included
    std::uint32_t gd3Bytes = 0;   // 0: no tag
};

std::array<std::uint8_t, vgmHeaderSize> packVgmHeader(const VgmLayout& layout);

// Appends the commands that wait `samples` samples: 0x62 (735), 0x63 (882), 0x7n (1-16) or
// 0x61 nnnn. A wait beyond 65,535 is split into even parts, so that no part is short: players
// that skip very short waits lose nothing.
void appendVgmWait(std::vector<std::uint8_t>& out, std::uint64_t samples);

}  // namespace vrc7opl
