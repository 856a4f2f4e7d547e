#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vrc7opl {

// Text from outside (a file name, a setting, an option's value, a tag) that reaches a terminal
// or stderr: each control character (C0, DEL, C1) and each character that reorders or breaks
// the line (the bidi embeddings, overrides and isolates, the line and paragraph separators)
// becomes '?', so that the text cannot move the cursor, clear the screen or split a line. All
// else is kept byte for byte, malformed UTF-8 too (but a lone C1 byte, which an 8-bit terminal
// would obey).
std::string printableText(std::string_view text);

// Whether the code point is one that printableText replaces.
bool isUnprintableCodePoint(std::uint32_t code);

}  // namespace vrc7opl
