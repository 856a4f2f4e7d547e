#pragma once

#include <string_view>

namespace vrc7opl {

// The module names of the player's failure report say which step failed.
inline constexpr std::string_view openFailureModule = "DUMPOPEN";  // opening the input
inline constexpr std::string_view readFailureModule = "DUMPREAD";  // reading a block of a dump
// Reading a VGM, whose location is the offset of what is wrong in the uncompressed file.
inline constexpr std::string_view vgmReadModule = "VGMREAD";
// Reading or running an NSF: a bad file at its offset, or a program that cannot run.
inline constexpr std::string_view nsfReadModule = "NSFREAD";

}  // namespace vrc7opl
