/*
 * Sends the transcript through a Console's write function and notices, made printable, to stderr.
 * printLine joins the text and its line end first, so both go out in one write call. Number lines
 * go through formatConsoleNumber, which truncates toward zero.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/printable_text.h"
#include "platform/write_all.h"

namespace vrc7opl {

namespace {
constexpr std::string_view homeAndErase = "\x1b[H\x1b[2J";
constexpr double exponentFormFrom = 10000000.0;

// "1.234568e+07" → "1.234568E+07", "1.000000e+07" → "1E+07".
std::string exponentForm(double magnitude) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6e", magnitude);
    std::string text = buffer;
    std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    while (mantissa.back() == '0') mantissa.pop_back();
    // "1.000000" has been cut to "1." by now. The point also stopped the loop above from eating
    // zeros of the whole part.
    if (mantissa.back() == '.') mantissa.pop_back();
    return mantissa + "E" + exponent;
}
}  // namespace

Console fdConsole(int fd) {
    return Console{[fd](std::string_view text) { writeAll(fd, text); }, ::isatty(fd) == 1};
}

void printNotice(const std::string& line) {
    std::fprintf(stderr, "%s\n", printableText(line).c_str());
}

void clearScreen(Console& console) {
    if (console.isTerminal) console.write(homeAndErase);
}

void printText(Console& console, std::string_view text) { console.write(text); }

void printLine(Console& console, std::string_view text) {
    std::string line(text);
    line += consoleLineEnd;
    console.write(line);
}

void printNumberLine(Console& console, double value) {
    printLine(console, formatConsoleNumber(value));
}

std::string formatConsoleNumber(double value) {
    const double whole = std::trunc(value);
    const double magnitude = std::fabs(whole);
    // -0.5 truncates to -0, which is not below 0, so it prints as " 0 " without a minus.
    std::string text = whole < 0 ? "-" : " ";
    if (!std::isfinite(value)) {
        text += "INF";
    } else if (magnitude >= exponentFormFrom) {
        text += exponentForm(magnitude);
    } else {
        // Magnitudes here are below 10,000,000, so seven digits and the terminator fit.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.0f", magnitude);
        text += buffer;
    }
    return text + " ";
}

}  // namespace vrc7opl
