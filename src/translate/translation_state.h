#pragma once

#include <array>
#include <cstdint>

#include "hardware/registers.h"

namespace vrc7opl {

// The last VRC7 values that later writes need, per channel.
struct ChannelShadowEntry {
    std::uint8_t fnumLow = 0;     // VRC7 0x10 + channel, as written
    std::uint8_t fnumHigh = 0;    // VRC7 0x20 + channel, all 8 bits as written
    std::uint8_t carrierKsl = 0;  // byte 3 & 0xC0 of the patch last loaded
    bool operator==(const ChannelShadowEntry&) const = default;
};
using ChannelShadow = std::array<ChannelShadowEntry, vrc7::channelCount>;

// Eight bytes in the layout of VRC7 registers 0x00..0x07.
using Patch = std::array<std::uint8_t, 8>;
// Row 0 is the custom patch; rows 14 and 15 the fixed ones; rows 1..13 are never read.
using PatchTable = std::array<Patch, 16>;

// Everything the translation keeps for one run; all zero at start.
struct TranslationState {
    ChannelShadow shadow{};
    PatchTable patches{};
};

}  // namespace vrc7opl
