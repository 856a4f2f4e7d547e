/*
 * Turns a level's text into decibels or mute, and applies such a level to one chip's source on a
 * card.
 */
#include "card/source_level.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vrc7opl {

std::optional<SourceLevel> parseSourceLevel(std::string_view text) {
    if (text == "off") return SourceLevel{0, true};
    const std::string whole(text);
    // strtod would take leading blanks, "inf" and "nan" too.
    if (whole.empty() || whole.find_first_not_of("+-.0123456789") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double decibels = std::strtod(whole.c_str(), &end);
    // A parse that stops early is refused: "1-2" ends at the second sign, a lone "-" at the start.
    if (end != whole.c_str() + whole.size() || !(decibels >= lowestSourceDecibels) ||
        !(decibels <= highestSourceDecibels))
        return std::nullopt;
    return SourceLevel{decibels, false};
}

void setSourceLevel(EmulatedCard& card, SoundChip chip, SourceLevel level) {
    const auto row = std::ranges::find(card.table, chip, &CardSourceRow::chip);
    if (row == card.table.end()) return;
    // Decibels become an amplitude factor: -20 gives 0.1, 0 gives 1, 20 gives 10.
    const auto factor =
        level.muted ? 0.0F : static_cast<float>(std::pow(10.0, level.decibels / 20.0));
    // One factor for both sides keeps the row's left-to-right balance.
    setSourceGain(card, chip, {row->gain.left * factor, row->gain.right * factor});
}

}  // namespace vrc7opl
