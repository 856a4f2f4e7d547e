// The instrument sets' table: every row is a set the names, the refusals and the translation
// all reach.
#include "translate/instrument_set.h"

#include <gtest/gtest.h>

#include <string>

#include "translate/instrument_handlers.h"

namespace vrc7opl {

namespace {
TEST(InstrumentSet, EveryRowIsReachedByItsNameAndPlaysItsHandlers) {
    // An ASSERT, since front() on an empty table would be undefined.
    ASSERT_FALSE(instrumentSets().empty());
    EXPECT_EQ(instrumentSets().front().set, InstrumentSet{}) << "the first row is a dump's";
    std::string names;
    for (const InstrumentSetRow& row : instrumentSets()) {
        EXPECT_EQ(parseInstrumentSet(row.name), row.set) << row.name;
        EXPECT_EQ(instrumentSetName(row.set), row.name);
        // Compares addresses: the lookup must return the row's own handlers, not an equal copy.
        EXPECT_EQ(&handlersFor(row.set), row.handlers) << row.name;
        EXPECT_FALSE(row.playerHelp.empty() || row.renderHelp.empty()) << row.name;
        names += (names.empty() ? "" : ", ") + std::string(row.name);
    }
    EXPECT_EQ(instrumentSetNames(), names);
    // Names match exactly: a change of case, a trailing space or an extra letter is refused, and
    // so is an empty name.
    for (const char* name : {"", "Chip", "ORIGINAL", "chip ", "rom", "chips"})
        EXPECT_FALSE(parseInstrumentSet(name).has_value()) << "'" << name << "'";
}

// The first row takes the lead-in and later rows the indent; the separator follows each row but
// the last.
TEST(InstrumentSet, HelpHasALinePerRow) {
    EXPECT_EQ(instrumentSetHelp(&InstrumentSetRow::playerHelp, "  X  ", "     ", ";"),
              "  X  original: as the original player plays them;\n"
              "     chip: the VRC7's own built-in instruments\n");
}
}  // namespace

}  // namespace vrc7opl
