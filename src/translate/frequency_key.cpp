#include "translate/frequency_key.h"

namespace vrc7opl {

void onFnumLowWrite(TranslationState& state, OplPort& port, std::uint8_t channel,
                    std::uint8_t value) {
    ChannelShadowEntry& ch = state.shadow[channel];
    ch.fnumLow = value;
    // The OPL F-number is the VRC7's doubled; bit 7 moves on to the 0xB0 value.
    port.writeChannelRegister(static_cast<std::uint8_t>((value * 2) & 0xFE), opl::fnumLow, channel);
    port.writeChannelRegister(bValue(ch.fnumLow, ch.fnumHigh), opl::keyBlockFnumHigh, channel);
}

void onFnumHighWrite(TranslationState& state, OplPort& port, std::uint8_t channel,
                     std::uint8_t value) {
    ChannelShadowEntry& ch = state.shadow[channel];
    ch.fnumHigh = value;
    port.writeChannelRegister(bValue(ch.fnumLow, ch.fnumHigh), opl::keyBlockFnumHigh, channel);
}

}  // namespace vrc7opl
