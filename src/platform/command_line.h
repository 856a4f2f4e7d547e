#pragma once

#include <string>

namespace vrc7opl {

// The command-line text after the program's name: the arguments joined with one space each.
std::string joinArguments(int argc, const char* const* argv);

}  // namespace vrc7opl
