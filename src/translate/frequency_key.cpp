#include "translate/frequency_key.h"

#include "translate/chip_instruments.h"

namespace vrc7opl {

namespace {
constexpr std::uint8_t fnumLowBase = 0xA0;
constexpr std::uint8_t keyBlockBase = 0xB0;
}  // namespace

void onFnumLowWrite(TranslationState& state, OplPort& port, std::uint8_t channel,
                    std::uint8_t value) {
    if (channel >= vrc7ChannelCount) return;  // no such VRC7 channel: no sound
    ChannelShadowEntry& ch = state.shadow[channel];
    ch.fnumLow = value;
    // The OPL F-number is the VRC7's doubled; bit 7 moves on to the 0xB0 value.
    port.writeChannelRegister(static_cast<std::uint8_t>((value * 2) & 0xFE), fnumLowBase, channel);
    port.writeChannelRegister(bValue(ch.fnumLow, ch.fnumHigh), keyBlockBase, channel);
}

void onFnumHighWrite(TranslationState& state, OplPort& port, std::uint8_t channel,
                     std::uint8_t value) {
    if (state.instruments == InstrumentSet::Chip)
        return onChipFnumHighWrite(state, port, channel, value);
    if (channel >= vrc7ChannelCount) return;
    ChannelShadowEntry& ch = state.shadow[channel];
    ch.fnumHigh = value;
    port.writeChannelRegister(bValue(ch.fnumLow, ch.fnumHigh), keyBlockBase, channel);
}

}  // namespace vrc7opl
