#pragma once

#include <optional>
#include <string_view>

#include "card/emulated_card.h"
#include "hardware/sound_chip.h"

namespace vrc7opl {

// A card source's level against its row's gain (the default balance): `decibels` louder, or
// muted. VRC7OPL_APU_GAIN and the renderer's --apu-gain set the 2A03's.
struct SourceLevel {
    double decibels = 0;
    bool muted = false;
    bool operator==(const SourceLevel&) const = default;
};

inline constexpr double lowestSourceDecibels = -60;
inline constexpr double highestSourceDecibels = 20;
// What the refusals list: "a number of dB from -60 to 20, or off".
inline constexpr std::string_view sourceLevelAccepted = "a number of dB from -60 to 20, or off";

// "off", or a decimal number of dB from -60 to 20, the whole of `text`; nothing for any other.
std::optional<SourceLevel> parseSourceLevel(std::string_view text);

// Mixes `chip`'s source at `level` from now on.
void setSourceLevel(EmulatedCard& card, SoundChip chip, SourceLevel level);

}  // namespace vrc7opl
