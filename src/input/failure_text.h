#pragma once

#include <string>

#include "platform/failure.h"

namespace vrc7opl {

// The stderr line, without the program's prefix, for an input that cannot be opened or read:
// "cannot read 'NAME': REASON", the reason in the system's own words where the OS gave one,
// and for a bad VGM or NSF with the byte where it shows: " (at byte 0x1A2B)".
std::string cannotReadLine(const std::string& path, const Failure& failure);

}  // namespace vrc7opl
