#include "translate/register_routing.h"

#include "hardware/registers.h"
#include "translate/frequency_key.h"
#include "translate/patches.h"

namespace vrc7opl {

void routeRegisterWrite(TranslationState& state, OplPort& port, std::uint8_t reg,
                        std::uint8_t value) {
    const auto channel = vrc7::channelOf(reg);
    switch (vrc7::groupOf(reg)) {
        case vrc7::customPatch:
            onCustomPatchWrite(state, port, channel, value);
            break;
        case vrc7::fnumLow:
            onFnumLowWrite(state, port, channel, value);
            break;
        case vrc7::fnumHighKey:
            onFnumHighWrite(state, port, channel, value);
            break;
        default:
            onInstrumentVolumeWrite(state, port, channel, value);
            break;
    }
}

}  // namespace vrc7opl
