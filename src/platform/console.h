#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vrc7opl {

// Line end of every console line, on screen and in a file alike.
inline constexpr std::string_view consoleLineEnd = "\r\n";

// The console: where the transcript goes, and whether it is a screen.
struct Console {
    std::function<void(std::string_view)> write;
    bool isTerminal = false;
};

// A console over file descriptor `fd`; a refused write (closed pipe, hung-up terminal) is dropped.
Console fdConsole(int fd);

// Blanks the screen with the cursor at the top left; into a file or pipe nothing is written.
void clearScreen(Console& console);
void printText(Console& console, std::string_view text);
void printLine(Console& console, std::string_view text);
// `formatConsoleNumber(value)`, then a line end.
void printNumberLine(Console& console, double value);

// A line for the user beside the transcript: the line and "\n" on stderr ("vrc7opl: " is the
// caller's).
void printNotice(const std::string& line);

// A sign position (space or "-"), the whole number's digits, a space: " 15000 ". From
// 10,000,000 on, seven significant digits in exponent form: " 1.234568E+07 ".
std::string formatConsoleNumber(double value);

}  // namespace vrc7opl
