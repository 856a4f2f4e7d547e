/*
 * Pins down the exact bytes of console output and the joining of the command line into one string.
 * The console's writer is a lambda that appends to a string, so the tests compare whole texts and
 * need no real terminal.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/command_line.h"

namespace vrc7opl {

namespace {

TEST(FormatConsoleNumber, SignPositionDigitsAndATrailingSpace) {
    struct Case {
        double value;
        const char* text;
    };
    // Seven significant digits are the limit: 9999999 is still written out, 10000000 takes the
    // exponent form, and 99999999 rounds up to 1E+08.
    const Case cases[] = {
        {15000, " 15000 "},
        {0, " 0 "},
        {1, " 1 "},
        {-3, "-3 "},
        {9999999, " 9999999 "},
        {10000000, " 1E+07 "},
        {12345678, " 1.234568E+07 "},
        {12345600, " 1.23456E+07 "},
        {99999999, " 1E+08 "},
        {-250000000, "-2.5E+08 "},
        {1e100, " 1E+100 "},
    };
    for (const Case& c : cases) EXPECT_EQ(formatConsoleNumber(c.value), c.text) << c.value;
}

TEST(Console, LinesEndInCrLfAndTheScreenIsClearedOnlyOnATerminal) {
    std::string text;
    Console file{[&](std::string_view t) { text.append(t); }, false};
    clearScreen(file);
    printText(file, "It is: ");
    // The number brings its own blanks, so two stand before 42 and one before the CR LF.
    printNumberLine(file, 42);
    printLine(file, "");
    EXPECT_EQ(text, "It is:  42 \r\n\r\n");

    text.clear();
    Console screen{[&](std::string_view t) { text.append(t); }, true};
    clearScreen(screen);
    EXPECT_EQ(text, "\x1b[H\x1b[2J");
}

TEST(JoinArguments, JoinsEveryArgumentWithOneSpace) {
    const char* none[] = {"vrc7opl"};
    EXPECT_EQ(joinArguments(1, none), "");
    const char* words[] = {"vrc7opl", "song.txt", "extra"};
    EXPECT_EQ(joinArguments(3, words), "song.txt extra");
    // Blanks inside an argument and empty arguments are kept as typed.
    const char* blanks[] = {"vrc7opl", "  a b", "", "c "};
    // The empty argument keeps both its separators, hence two blanks between b and c.
    EXPECT_EQ(joinArguments(4, blanks), "  a b  c ");
}

}  // namespace

}  // namespace vrc7opl
