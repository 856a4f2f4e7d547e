#pragma once

#include <string>
#include <string_view>

#include "input/input_reader.h"

namespace vrc7opl {

// What a run that played without a write says of its input `shown` (already printable), in
// its format's words: most often the wrong file, not a quiet song.
std::string noWritesNotice(std::string_view shown, const InputDescription& input);

}  // namespace vrc7opl
