#pragma once

#include <cstdint>

#include "hardware/opl_port.h"
#include "translate/translation_state.h"

namespace vrc7opl {

// The OPL's 0xA0 and 0xB0 values (F-number bits 0-7; bits 8-9, block and key) for a channel.
struct OplFrequency {
    std::uint8_t fnumLow = 0;
    std::uint8_t keyBlockFnumHigh = 0;
    bool operator==(const OplFrequency&) const = default;
};

// The OPL 0xB0 value: fnumHigh up one bit with its bit 7 dropped, plus bit 7 of fnumLow.
constexpr std::uint8_t bValue(std::uint8_t fnumLow, std::uint8_t fnumHigh) {
    return static_cast<std::uint8_t>(((fnumHigh * 2) & 0xFE) + fnumLow / 128);
}

// VRC7 0x10 + channel (0..5), in both instrument sets: F-number bits 0-7. Writes OPL
// 0xA0 + channel, then 0xB0 + channel.
void onFnumLowWrite(TranslationState& state, OplPort& port, std::uint8_t channel,
                    std::uint8_t value);

// VRC7 0x20 + channel (0..5), in the original set: F-number bit 8, block, key on, sustain.
// Writes OPL 0xB0 + channel.
void onFnumHighWrite(TranslationState& state, OplPort& port, std::uint8_t channel,
                     std::uint8_t value);

}  // namespace vrc7opl
