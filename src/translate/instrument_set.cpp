/*
 * Holds one constant row per instrument set and answers from it for the set's handlers, name and
 * help lines. Lookup by value indexes the rows directly, so their order must follow the enum,
 * which is checked at compile time; parsing and the text builders walk them in that same order.
 */
#include "translate/instrument_set.h"

#include <array>

#include "translate/instrument_handlers.h"

namespace vrc7opl {

namespace {
constexpr std::array rows{
    InstrumentSetRow{InstrumentSet::Original, "original", &originalHandlers,
                     "as the original player plays them",
                     "as the original player sounded on a card"},
    InstrumentSetRow{InstrumentSet::Chip, "chip", &chipHandlers,
                     "the VRC7's own built-in instruments",
                     "as close to the VRC7's own instruments as an OPL2 allows"},
};

constexpr bool rowsInEnumOrder() {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (static_cast<std::size_t>(rows[i].set) != i) return false;
    return true;
}
static_assert(rowsInEnumOrder(), "instrumentSetRow looks a set up by its value");
}  // namespace

std::span<const InstrumentSetRow> instrumentSets() { return rows; }

// There is no range check: `set` must be an enumerator that has a row.
const InstrumentSetRow& instrumentSetRow(InstrumentSet set) {
    return rows[static_cast<std::size_t>(set)];
}

// The match is exact and case-sensitive, so "Chip" yields nothing.
std::optional<InstrumentSet> parseInstrumentSet(std::string_view name) {
    for (const InstrumentSetRow& row : rows)
        if (row.name == name) return row.set;
    return {};
}

std::string_view instrumentSetName(InstrumentSet set) { return instrumentSetRow(set).name; }

std::string instrumentSetNames() {
    std::string names;
    for (const InstrumentSetRow& row : rows) {
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

std::string instrumentSetHelp(std::string_view InstrumentSetRow::*text, std::string_view lead,
                              std::string_view indent, std::string_view separator) {
    std::string help;
    for (const InstrumentSetRow& row : rows) {
        // The first row is told by its address, so the loop must bind by reference; a copy would
        // never match.
        const bool first = &row == &rows.front();
        if (!first) help.append(separator).append("\n");
        help.append(first ? lead : indent).append(row.name).append(": ").append(row.*text);
    }
    return help + "\n";
}

}  // namespace vrc7opl
