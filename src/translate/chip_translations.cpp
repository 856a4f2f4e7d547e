#include "translate/chip_translations.h"

#include <array>

#include "translate/instrument_handlers.h"
#include "translate/register_routing.h"
#include "translate/ym2413.h"

namespace vrc7opl {

namespace {
constexpr std::array<ChipTranslation, 2> translations{{
    {SoundChip::Vrc7, [](TranslationState& state, std::uint32_t) { state.chip = SoundChip::Vrc7; },
     [](const TranslationState& state, OplPort& port) {
         handlersFor(state.instruments).afterStartUpSweep(port);
     },
     routeVrc7Write},
    // A YM2413 plays with the chip set's rules, whatever the set.
    {SoundChip::Ym2413, playAsYm2413,
     [](const TranslationState&, OplPort& port) {
         handlersFor(InstrumentSet::Chip).afterStartUpSweep(port);
     },
     routeYm2413Write},
}};
}  // namespace

const ChipTranslation* chipTranslation(SoundChip chip) {
    for (const ChipTranslation& row : translations)
        if (row.chip == chip) return &row;
    return nullptr;
}

bool beginChip(TranslationState& state, SoundChip chip, std::uint32_t clock) {
    const ChipTranslation* row = chipTranslation(chip);
    if (row) row->begin(state, clock);
    return row != nullptr;
}

bool routeChipWrite(TranslationState& state, OplPort& port, SoundChip chip, std::uint8_t reg,
                    std::uint8_t value) {
    const ChipTranslation* row = chipTranslation(chip);
    if (row) row->route(state, port, reg, value);
    return row != nullptr;
}

void afterStartUpSweep(const TranslationState& state, OplPort& port) {
    if (const ChipTranslation* row = chipTranslation(state.chip))
        row->afterStartUpSweep(state, port);
}

}  // namespace vrc7opl
