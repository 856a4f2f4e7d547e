#pragma once

#include <string_view>

#include "platform/failure.h"

namespace vrc7opl {

// Writes the failure's line to stderr as "PROGRAM: MESSAGE" and gives the status the program
// ends with: every program words its failures in this one form.
int printFailure(std::string_view program, const Failure& failure);

}  // namespace vrc7opl
