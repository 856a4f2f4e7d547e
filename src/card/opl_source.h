#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "card/card_source.h"

namespace vrc7opl {

// The chip emulators of the AdPlug library that can stand in for the card's chip.
enum class OplCore {
    Nuked,  // CNemuopl: Nuked OPL3, cycle-accurate YMF262 in its OPL2 mode; the card's own
    Mame,   // CEmuopl: MAME's fmopl YM3812
    Ken,    // CKemuopl: Ken Silverman's emulator; one instance per process (global state)
    Woody,  // CWemuopl: DOSBox's OPL emulator
};

// "nuked", "mame", "ken", "woody", in any case; nullopt for any other name.
std::optional<OplCore> parseOplCore(std::string_view name);
const char* oplCoreName(OplCore core);

// The card's OPL2 as a source, fresh from reset with all registers 0. Its register number is
// bank << 8 | register; the OPL2 has one set, so writes to any other bank are dropped.
std::unique_ptr<CardSource> makeOplSource(OplCore core);

// The factor that brings a core to the default core's level.
float oplCoreLevel(OplCore core);

}  // namespace vrc7opl
