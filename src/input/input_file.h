#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/failure.h"
#include "platform/file_calls.h"

namespace vrc7opl {

// Opens an input read-only: its descriptor, or a failure whose message is the failure report's
// reason text.
std::variant<int, Failure> openInputFile(const FileCalls& calls, const std::string& fileName);

}  // namespace vrc7opl
