#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/failure_modules.h"

namespace vrc7opl {

// The report's location is the byte offset in the input where it failed, written as two groups
// of four hex digits (high and low 16 bits); its module names are the readers'. An open's
// failure is at offset 0, as the DOS report has it; a failure that has no place in the file
// (a song the file lacks, a 6502 jam) names none.

// "0001:2A00" for byte offset 0x12A00; offsets past 32 bits show as FFFF:FFFF.
std::string reportLocation(std::uint64_t byteOffset);

// "<reason> in module <NAME> at address <HHHH:LLLL>", without the line end; without an offset,
// "<reason> in module <NAME>".
std::string failureReportLine(std::string_view reason, std::string_view module,
                              std::optional<std::uint64_t> byteOffset);

}  // namespace vrc7opl
