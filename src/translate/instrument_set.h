#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrc7opl {

// Which instruments a run plays. `Original` is the translation the original player made on a
// card; `Chip` comes as close to the VRC7 itself as an OPL2 allows.
enum class InstrumentSet { Original, Chip };

struct InstrumentHandlers;  // translate/instrument_handlers.h

// One instrument set: everything the options, the help texts and the translation know of it.
// A new set is a row of instrumentSets() and its handlers.
struct InstrumentSetRow {
    InstrumentSet set;
    std::string_view name;  // as VRC7OPL_INSTRUMENTS and --instruments take it
    const InstrumentHandlers* handlers;
    std::string_view playerHelp;  // its line in the player's --help
    std::string_view renderHelp;  // its line in the renderer's --help
};

// Every set, in the order the help texts list them; the first is a register dump's default
// (the input's format chooses: see player/playback.h), and row i is the set whose value is i.
std::span<const InstrumentSetRow> instrumentSets();
const InstrumentSetRow& instrumentSetRow(InstrumentSet set);

// A row's name; nothing for any other name.
std::optional<InstrumentSet> parseInstrumentSet(std::string_view name);
std::string_view instrumentSetName(InstrumentSet set);
// The names, as the refusals list them: "original, chip".
std::string instrumentSetNames();

// The help text's lines of the sets, "NAME: TEXT" with `text` choosing the row's field, the first
// after `lead` and the others after `indent`, each but the last ended by `separator` before its
// line end.
std::string instrumentSetHelp(std::string_view InstrumentSetRow::*text, std::string_view lead,
                              std::string_view indent, std::string_view separator = "");

}  // namespace vrc7opl
