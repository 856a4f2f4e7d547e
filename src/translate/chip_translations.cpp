#include "translate/chip_translations.h"

#include <array>

#include "translate/instrument_handlers.h"
#include "translate/register_routing.h"
#include "translate/ym2413.h"

namespace vrc7opl {

namespace {
// $4015: every channel's enable bit off, the DMC's too.
constexpr std::uint8_t apuStatus = 0x15;
// The reader's pseudo register of the console's region (NTSC or PAL), before the song's writes.
constexpr std::uint8_t apuRegion = 0x21;

constexpr std::array<ChipTranslation, 3> translations{{
    {SoundChip::Vrc7, [](TranslationState& state, std::uint32_t) { state.chip = SoundChip::Vrc7; },
     [](const TranslationState& state, OplPort& port) {
         handlersFor(state.instruments).afterStartUpSweep(port);
     },
     routeVrc7Write, nullptr, nullptr},
    // A YM2413 plays with the chip set's rules, whatever the set.
    {SoundChip::Ym2413, playAsYm2413,
     [](const TranslationState&, OplPort& port) {
         handlersFor(InstrumentSet::Chip).afterStartUpSweep(port);
     },
     routeYm2413Write, nullptr, nullptr},
    // The 2A03's sound is no OPL's: the card plays its writes with a source of its own, and an
    // output without one drops them.
    {SoundChip::Apu2a03, nullptr, nullptr,
     [](TranslationState&, OplPort& port, std::uint8_t reg, std::uint8_t value) {
         port.bus().writeSource(SoundChip::Apu2a03, reg, value);
     },
     [](OplPort& port) { port.bus().writeSource(SoundChip::Apu2a03, apuStatus, 0); },
     [](std::uint8_t reg) { return reg != apuRegion; }},
}};
}  // namespace

const ChipTranslation* chipTranslation(SoundChip chip) {
    for (const ChipTranslation& row : translations)
        if (row.chip == chip) return &row;
    return nullptr;
}

bool playsOnOpl(SoundChip chip) {
    const ChipTranslation* row = chipTranslation(chip);
    return row && row->begin;
}

bool beginChip(TranslationState& state, SoundChip chip, std::uint32_t clock) {
    if (!playsOnOpl(chip)) return false;
    chipTranslation(chip)->begin(state, clock);
    return true;
}

bool isMusicWrite(SoundChip chip, std::uint8_t reg) {
    const ChipTranslation* row = chipTranslation(chip);
    return row && (!row->isMusic || row->isMusic(reg));
}

bool routeChipWrite(TranslationState& state, OplPort& port, SoundChip chip, std::uint8_t reg,
                    std::uint8_t value) {
    const ChipTranslation* row = chipTranslation(chip);
    if (row) row->route(state, port, reg, value);
    return row != nullptr;
}

void afterStartUpSweep(const TranslationState& state, OplPort& port) {
    const ChipTranslation* row = chipTranslation(state.chip);
    if (row && row->afterStartUpSweep) row->afterStartUpSweep(state, port);
}

void silenceChip(SoundChip chip, OplPort& port) {
    const ChipTranslation* row = chipTranslation(chip);
    if (row && row->silence) row->silence(port);
}

}  // namespace vrc7opl
