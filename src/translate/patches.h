#pragma once

#include <cstdint>

#include "hardware/opl_port.h"
#include "translate/translation_state.h"

namespace vrc7opl {

// Sets the fixed patches 14 and 15; leaves the custom patch (row 0) as it is.
void initPatchTable(PatchTable& patches);

// The original set's handlers (src/translate/instrument_handlers.cpp names each set's).

// VRC7 0x00..0x07: one byte of the custom patch, stored; nothing goes to the chip until an
// instrument write loads it.
void onCustomPatchWrite(TranslationState& state, OplPort& port, std::uint8_t index,
                        std::uint8_t value);

// VRC7 0x30 + channel (0..5): instrument (bits 4-7) and volume (bits 0-3). Loads the patch with
// the channel keyed off, then sets the carrier's level: 13 OPL writes.
void onInstrumentVolumeWrite(TranslationState& state, OplPort& port, std::uint8_t channel,
                             std::uint8_t value);

// In the original set instruments 0..13 play the custom patch; 14 and 15 their own.
constexpr std::uint8_t selectPatch(std::uint8_t instrument) {
    return instrument <= 13 ? 0 : instrument;
}

// Programs both operators of `channel` from PatchTable[patch]: 12 writes, the first a key off.
void loadPatch(TranslationState& state, OplPort& port, std::uint8_t patch, std::uint8_t channel);

}  // namespace vrc7opl
