#pragma once

// The handlers each instrument set plays the VRC7's writes with. The set's row names them, so
// that no handler asks which set the run plays.

#include <array>
#include <cstddef>
#include <cstdint>

#include "hardware/opl_port.h"
#include "hardware/registers.h"
#include "translate/instrument_set.h"
#include "translate/translation_state.h"

namespace vrc7opl {

// One register group's handler: `slot` is the register's low three bits, a byte of the custom
// patch in group 0x00 and a channel (0..5 only, the routing drops the rest) in the others.
using RegisterWriteHandler = void (*)(TranslationState& state, OplPort& port, std::uint8_t slot,
                                      std::uint8_t value);

// A register group's place in InstrumentHandlers::byGroup.
constexpr std::size_t groupIndex(std::uint8_t group) { return group >> 4; }

struct InstrumentHandlers {
    // The custom patch, F-number low, F-number high and key, instrument and volume.
    std::array<RegisterWriteHandler, 4> byGroup;
    // What the set adds to the chip right after the start-up sweep.
    void (*afterStartUpSweep)(OplPort& port);
};

// The two sets' handlers, which the instrument set table names.
extern const InstrumentHandlers originalHandlers;
extern const InstrumentHandlers chipHandlers;

// The set's handlers, from its row of instrumentSets().
const InstrumentHandlers& handlersFor(InstrumentSet set);

}  // namespace vrc7opl
