#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/music_time.h"
#include "player/playback.h"

namespace vrc7opl {

// The status line's text: the music time played, of how much where that is known, and the
// title where there is one: "1:23 / 3:45  Title", "1:23  Title", "1:23 / 3:45"; h:mm:ss from
// an hour on. It fits in `columns` less one (a line that fills the last column wraps on some
// terminals): the title is cut first, at a whole character, then dropped, then the total, then
// the time played is cut.
// The title reaches the line as printable text only.
std::string statusLine(Ticks elapsed, std::optional<Ticks> total, std::string_view title,
                       int columns);

// The song's title: a VGM's GD3 track, an NSFe's song; else the game's; "" for a dump.
std::string statusTitle(const InputInfo& info);

}  // namespace vrc7opl
