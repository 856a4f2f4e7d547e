/*
 * Converts between instrument sets and their names; the match is exact, so "Chip" with a capital
 * gives nothing.
 */
#include "translate/instrument_set.h"

namespace vrc7opl {

std::optional<InstrumentSet> parseInstrumentSet(std::string_view name) {
    if (name == "original") return InstrumentSet::Original;
    if (name == "chip") return InstrumentSet::Chip;
    return {};
}

const char* instrumentSetName(InstrumentSet set) {
    return set == InstrumentSet::Chip ? "chip" : "original";
}

}  // namespace vrc7opl
