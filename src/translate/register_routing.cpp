#include "translate/register_routing.h"

#include "hardware/registers.h"
#include "translate/chip_translations.h"
#include "translate/instrument_handlers.h"

namespace vrc7opl {

void routeVrc7Write(TranslationState& state, OplPort& port, std::uint8_t reg, std::uint8_t value) {
    const auto group = vrc7::groupOf(reg);
    const auto slot = vrc7::channelOf(reg);
    // Outside the custom patch the low bits name a channel; the VRC7 has no channel 6 or 7, so
    // their writes make no sound and leave no state.
    if (group != vrc7::customPatch && slot >= vrc7::channelCount) return;
    handlersFor(state.instruments).byGroup[groupIndex(group)](state, port, slot, value);
}

void routeRegisterWrite(TranslationState& state, OplPort& port, std::uint8_t reg,
                        std::uint8_t value) {
    routeChipWrite(state, port, state.chip, reg, value);
}

}  // namespace vrc7opl
