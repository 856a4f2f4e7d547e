/*
 * Binds each instrument set to the functions that play its register writes, one per register
 * group, and finds a set's bindings through its table row.
 */
#include "translate/instrument_handlers.h"

#include "translate/chip_instruments.h"
#include "translate/frequency_key.h"
#include "translate/patches.h"

namespace vrc7opl {

namespace {
// The tables below are filled by position, so a group whose index moved would reach another
// group's handler.
static_assert(groupIndex(vrc7::customPatch) == 0 && groupIndex(vrc7::fnumLow) == 1 &&
              groupIndex(vrc7::fnumHighKey) == 2 && groupIndex(vrc7::instrumentVolume) == 3);

// Lets callers invoke afterStartUpSweep without a null check.
void addNothing(OplPort&) {}
}  // namespace

const InstrumentHandlers originalHandlers{
    {onCustomPatchWrite, onFnumLowWrite, onFnumHighWrite, onInstrumentVolumeWrite},
    addNothing,
};

const InstrumentHandlers chipHandlers{
    {onVrc7Write<onChipCustomPatchWrite>, onVrc7Write<onChipFnumLowWrite>,
     onVrc7Write<onChipFnumHighWrite>, onVrc7Write<onChipInstrumentVolumeWrite>},
    enableWaveformSelect,
};

const InstrumentHandlers& handlersFor(InstrumentSet set) { return *instrumentSetRow(set).handlers; }

}  // namespace vrc7opl
