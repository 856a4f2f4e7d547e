#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/gd3.h"
#include "input/nsf_reader.h"
#include "platform/failure.h"

namespace vrc7opl {

// What the hosts tell of an NSF's song: "Song" from "Game" by Artist (Copyright), song 2 of 5,
// leaving out what is empty (the song's own title is an NSFe's).
std::string nsfSummary(const NsfReader& reader);

// The stderr lines, without the program's prefix: the summary, then what the song uses that is
// not heard (the console's own channels, other expansion chips).
std::vector<std::string> nsfNotices(const NsfReader& reader, std::string_view fileName);

// "FILE also uses the NES's own sound channels, which are not played" once the program has
// turned one on: after INIT for the lines above, and again at the end for a PLAY that turned
// one on later (`toldAlready`: the line was given at the start).
std::optional<std::string> consoleChannelsNotice(const NsfReader& reader, std::string_view fileName,
                                                 bool toldAlready = false);

// A file whose header does not declare the VRC7 has nothing to play here: "FILE has no VRC7
// music (its expansion chips are none)", a failure of the NSF read at the chips field.
std::optional<Failure> refuseNsfWithoutVrc7(const NsfReader& reader, std::string_view fileName);

// The GD3 tag of a VGM made from the song: the game is the NSF's title (a rip's name is most
// often its game's), the track the NSFe's song title, the author the artist, the date the
// copyright (most often a year and a company), the ripper the NSFe's.
Gd3Tag nsfGd3Tag(const NsfReader& reader);

}  // namespace vrc7opl
