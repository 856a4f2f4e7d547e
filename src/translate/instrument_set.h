#pragma once

#include <optional>
#include <string_view>

namespace vrc7opl {

// Which instruments a run plays. `Original` is the translation the original player made on a
// card; `Chip` comes as close to the VRC7 itself as an OPL2 allows.
enum class InstrumentSet { Original, Chip };

// "original" or "chip"; nothing for any other name.
std::optional<InstrumentSet> parseInstrumentSet(std::string_view name);
const char* instrumentSetName(InstrumentSet set);

}  // namespace vrc7opl
