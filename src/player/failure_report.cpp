/*
 * Builds the failure report as text only: the reason, the module and, when an offset is given, its
 * location; the caller prints it.
 */
#include "player/failure_report.h"

#include <cstdio>

namespace vrc7opl {

std::string reportLocation(std::uint64_t byteOffset) {
    // Unclamped, 0x100000000 would give a high group of five digits, 10000:0000.
    const std::uint64_t shown = byteOffset > 0xFFFFFFFFu ? 0xFFFFFFFFu : byteOffset;
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(shown >> 16),
                  static_cast<unsigned>(shown & 0xFFFF));
    return text;
}

std::string failureReportLine(std::string_view reason, std::string_view module,
                              std::optional<std::uint64_t> byteOffset) {
    std::string line(reason);
    line += " in module ";
    line += module;
    if (!byteOffset) return line;
    line += " at address ";
    line += reportLocation(*byteOffset);
    return line;
}

}  // namespace vrc7opl
