/*
 * Checks how the raw command line becomes a dump name in two forms, one upper-cased for showing
 * and one in its typed case for opening, and which names are long enough to accept. The whole line
 * is one name: blanks inside it do not split it.
 */
#include "player/dump_name.h"

#include <gtest/gtest.h>

namespace vrc7opl {

namespace {

TEST(PrepareDumpName, DropsLeadingSpacesAndUpperCasesOnlyTheShownName) {
    struct Case {
        const char* commandLine;
        const char* shown;
        const char* opened;
    };
    // The opened form must keep its case, since file names on Linux are case-sensitive.
    const Case cases[] = {
        {"song.txt", "SONG.TXT", "song.txt"},
        {"   song.txt", "SONG.TXT", "song.txt"},
        {"song.txt extra", "SONG.TXT EXTRA", "song.txt extra"},
        {"song.txt  ", "SONG.TXT  ", "song.txt  "},
        {"\tsong", "\tSONG", "\tsong"},  // only spaces are dropped
        {"dir/Mix-9_z.txt", "DIR/MIX-9_Z.TXT", "dir/Mix-9_z.txt"},
        {"\xc3\xa4\xc3\xb6u.txt", "\xc3\xa4\xc3\xb6U.TXT", "\xc3\xa4\xc3\xb6u.txt"},  // a..z only
        {"", "", ""},
        {"     ", "", ""},
    };
    for (const Case& c : cases) {
        const DumpName name = prepareDumpName(c.commandLine);
        EXPECT_EQ(name.shown, c.shown) << '"' << c.commandLine << '"';
        EXPECT_EQ(name.opened, c.opened) << '"' << c.commandLine << '"';
    }
}

TEST(IsAcceptedName, RefusesFewerThanFiveCharactersAfterTheLeadingSpaces) {
    EXPECT_FALSE(isAcceptedName(prepareDumpName("")));
    EXPECT_FALSE(isAcceptedName(prepareDumpName("A.B")));
    // Ten characters are typed, but the six leading spaces are dropped first and only four count.
    EXPECT_FALSE(isAcceptedName(prepareDumpName("      abcd")));
    EXPECT_TRUE(isAcceptedName(prepareDumpName("abcde")));
    EXPECT_TRUE(isAcceptedName(prepareDumpName("a b c")));
    EXPECT_TRUE(isAcceptedName(prepareDumpName("ab   ")));  // trailing blanks count
}
}  // namespace

}  // namespace vrc7opl
