#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "formats/vgm.h"

namespace vrc7opl {

// The VGM this tool writes: version 1.51 for the VRC7 at its own clock, the data from 0x80,
// one 0x62 per frame, then the end command and the GD3 tag if there is one.
inline constexpr std::size_t vrc7VgmHeaderSize = 0x80;

// The header for `dataLength` bytes of commands (the end command included), `frames` frames
// and a GD3 tag of `gd3Length` bytes (0: none).
std::array<std::uint8_t, vrc7VgmHeaderSize> vrc7VgmHeader(std::uint64_t dataLength,
                                                          std::uint64_t frames,
                                                          std::size_t gd3Length);

// Writes such a VGM into an open file front to back, then its header.
struct Vrc7VgmWriter {
    std::FILE* file = nullptr;
    std::uint64_t dataLength = 0;
    std::uint64_t frames = 0;

    bool begin();
    bool registerWrite(std::uint8_t reg, std::uint8_t value);
    bool frame();
    // The end command, the tag, then the header with the lengths filled in.
    bool end(const std::optional<Gd3Tag>& gd3);
};

}  // namespace vrc7opl
