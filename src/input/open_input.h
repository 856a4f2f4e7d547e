#pragma once

#include <memory>
#include <string>
#include <variant>

#include "input/input_reader.h"
#include "platform/failure.h"
#include "platform/file_calls.h"

namespace vrc7opl {

// An open input: the reader that its first bytes chose, handing out one event at a time.
using Input = InputReader;

// Opens the input at `path` read-only and tells its format once, by its first bytes: the first
// row of the registry (input_formats.h) that knows them, a VGM (plain or gzip), an NSF or NSFe,
// else a register dump. The file is opened once and its first bytes go to the reader, so that
// a FIFO loses nothing.
std::variant<std::unique_ptr<Input>, Failure> openInput(const std::string& path,
                                                        FileCalls files = systemFileCalls(),
                                                        InputOptions options = {});

}  // namespace vrc7opl
