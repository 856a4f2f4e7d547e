#pragma once

#include <string>
#include <variant>

#include "note_list.h"
#include "platform/failure.h"

namespace vrc7opl {

// A VRC7 F-number (9 bits) and block for a frequency: f = fnum x 49716 x 2^block / 2^19.
struct Vrc7Pitch {
    int fnum = 0;
    int block = 0;
};

// The smallest block whose F-number fits in 9 bits, for the finest steps; nothing when the
// frequency is out of the VRC7's reach.
std::optional<Vrc7Pitch> vrc7Pitch(double hertz);

// The register dump of a note list: the custom instrument and the voices' instrument and volume
// first, then per frame the key-offs, instrument changes and key-ons that fall in it and the
// frame line. A note is keyed off one frame before its length ends, so that the next note
// starts afresh. CR LF line ends. An error names the note that is out of reach.
std::variant<std::string, Failure> composeDump(const NoteList& list);

}  // namespace vrc7opl
