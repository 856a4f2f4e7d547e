#pragma once

#include <string>
#include <string_view>

#include "formats/vgm.h"

namespace vrc7opl {

// What a run that played without a write says of its input `shown` (already printable): most
// often the wrong file, not a quiet song.
std::string noWritesNotice(std::string_view shown, InputFormat format);

}  // namespace vrc7opl
