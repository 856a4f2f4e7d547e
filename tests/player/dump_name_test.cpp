#include "player/dump_name.h"

#include <gtest/gtest.h>

#include "player/failure_report.h"

namespace vrc7opl {

namespace {

TEST(PrepareDumpName, DropsLeadingSpacesAndUpperCasesOnlyTheShownName) {
    struct Case {
        const char* commandLine;
        const char* shown;
        const char* opened;
    };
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
    EXPECT_FALSE(isAcceptedName(prepareDumpName("      abcd")));
    EXPECT_TRUE(isAcceptedName(prepareDumpName("abcde")));
    EXPECT_TRUE(isAcceptedName(prepareDumpName("a b c")));
    EXPECT_TRUE(isAcceptedName(prepareDumpName("ab   ")));  // trailing blanks count
}

TEST(FailureReportLine, NamesTheReasonModuleAndByteOffset) {
    EXPECT_EQ(failureReportLine("File not found", openFailureModule, 0),
              "File not found in module DUMPOPEN at address 0000:0000");
    EXPECT_EQ(failureReportLine("Path/File access error", readFailureModule, 0x12A00),
              "Path/File access error in module DUMPREAD at address 0001:2A00");
    EXPECT_EQ(reportLocation(0xFFFFFFFFull), "FFFF:FFFF");
    EXPECT_EQ(reportLocation(0x100000000ull), "FFFF:FFFF");
    EXPECT_EQ(openFailureModule.size(), 8u);
    EXPECT_EQ(readFailureModule.size(), 8u);
}

}  // namespace

}  // namespace vrc7opl
