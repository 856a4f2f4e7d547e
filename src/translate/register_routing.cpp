#include "translate/register_routing.h"

#include "hardware/registers.h"
#include "translate/instrument_handlers.h"
#include "translate/ym2413.h"

namespace vrc7opl {

void routeRegisterWrite(TranslationState& state, OplPort& port, std::uint8_t reg,
                        std::uint8_t value) {
    if (state.chip == ChipKind::Ym2413) return routeYm2413Write(state, port, reg, value);
    const auto group = vrc7::groupOf(reg);
    const auto slot = vrc7::channelOf(reg);
    // Outside the custom patch the low bits name a channel; the VRC7 has no channel 6 or 7, so
    // their writes make no sound and leave no state.
    if (group != vrc7::customPatch && slot >= vrc7::channelCount) return;
    handlersFor(state.instruments).byGroup[groupIndex(group)](state, port, slot, value);
}

}  // namespace vrc7opl
