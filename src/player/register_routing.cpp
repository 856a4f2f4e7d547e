/*
 * Splits a register number into a group and a low index, and hands the value to the one
 * translation handler for that group.
 */
#include "player/register_routing.h"

#include "translate/frequency_key.h"
#include "translate/patches.h"

namespace vrc7opl {

void routeRegisterWrite(TranslationState& state, OplPort& port, std::uint8_t reg,
                        std::uint8_t value) {
    const auto channel = static_cast<std::uint8_t>(reg & 7);
    // Bits 3, 6 and 7 take no part: 0x35 reaches the default case with index 5, and 0x48 lands
    // where 0x00 does.
    switch (reg & 0x30) {
        case 0x00:
            onCustomPatchWrite(state, port, channel, value);
            break;
        case 0x10:
            onFnumLowWrite(state, port, channel, value);
            break;
        case 0x20:
            onFnumHighWrite(state, port, channel, value);
            break;
        default:
            onInstrumentVolumeWrite(state, port, channel, value);
            break;
    }
}

}  // namespace vrc7opl
