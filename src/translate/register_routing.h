#pragma once

#include <cstdint>

#include "hardware/opl_port.h"
#include "translate/translation_state.h"

namespace vrc7opl {

// Hands one VRC7 register write to the run's instrument set's handler for its register group
// (r & 0x30), with the channel number r & 7; bits 3, 6 and 7 of r play no part. A write for
// channel 6 or 7 goes nowhere.
void routeVrc7Write(TranslationState& state, OplPort& port, std::uint8_t reg, std::uint8_t value);

// One register write of the run's chip (state.chip), through its row of chip_translations.h: a
// VRC7's as above, a YM2413 song's through its own routing (translate/ym2413.h).
void routeRegisterWrite(TranslationState& state, OplPort& port, std::uint8_t reg,
                        std::uint8_t value);

}  // namespace vrc7opl
