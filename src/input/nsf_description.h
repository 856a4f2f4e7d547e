#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/gd3.h"
#include "input/nsf_reader.h"

namespace vrc7opl {

// What the hosts tell of an NSF's song: "Song" from "Game" by Artist (Copyright), song 2 of 5,
// leaving out what is empty (the song's own title is an NSFe's).
std::string nsfSummary(const NsfReader& reader);

// The stderr lines, without the program's prefix: the summary, what plays ("FILE: playing the
// NES's five channels and the VRC7's six"), each declared chip that is not played ("FILE: its
// VRC6 part is not played"), and an INIT that plays on as the song.
std::vector<std::string> nsfNotices(const NsfReader& reader, std::string_view fileName);

// The GD3 tag of a VGM made from the song: the game is the NSF's title (a rip's name is most
// often its game's), the track the NSFe's song title, the author the artist, the date the
// copyright (most often a year and a company), the ripper the NSFe's.
Gd3Tag nsfGd3Tag(const NsfReader& reader);

}  // namespace vrc7opl
