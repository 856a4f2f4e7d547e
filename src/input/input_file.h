#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/failure.h"
#include "platform/file_calls.h"

namespace vrc7opl {

// Opens an input read-only: its descriptor, or a failure whose message is the failure report's
// reason text.
std::variant<int, Failure> openInputFile(const FileCalls& calls, const std::string& fileName);

// The calls of a reader that takes over `fd`, already open, whose first bytes `prefix` were
// read to tell its format: its open gives `fd` whatever the name, and its reads hand out the
// prefix before the rest. Opened once, so that a FIFO loses nothing.
FileCalls resumedFileCalls(const FileCalls& calls, int fd, std::vector<std::uint8_t> prefix);

}  // namespace vrc7opl
