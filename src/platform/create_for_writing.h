#pragma once

#include <string>
#include <variant>

#include "platform/failure.h"

namespace vrc7opl {

// Opens `path` write-only, creating or truncating it, for an output file. A FIFO waits there
// for its reader: a signal that is no stop lets the wait go on, a stop signal ends it as an
// interrupted failure whose status is the signal's. A refusal is the system's reason, with its
// errno.
std::variant<int, Failure> createForWriting(const std::string& path);

}  // namespace vrc7opl
