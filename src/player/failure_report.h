#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrc7opl {

// The module names of the report say which step failed; the location is the byte offset in the
// dump where it failed, written as two groups of four hex digits (high and low 16 bits).
inline constexpr std::string_view openFailureModule = "DUMPOPEN";  // opening the dump
inline constexpr std::string_view readFailureModule = "DUMPREAD";  // reading a block of it
// Reading a VGM, whose location is the offset of what is wrong in the uncompressed file.
inline constexpr std::string_view vgmReadModule = "VGMREAD";

// "0001:2A00" for byte offset 0x12A00; offsets past 32 bits show as FFFF:FFFF.
std::string reportLocation(std::uint64_t byteOffset);

// "<reason> in module <NAME> at address <HHHH:LLLL>", without the line end.
std::string failureReportLine(std::string_view reason, std::string_view module,
                              std::uint64_t byteOffset);

}  // namespace vrc7opl
