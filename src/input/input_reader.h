#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/gd3.h"
#include "hardware/sound_chip.h"
#include "input/input_event.h"
#include "platform/failure.h"
#include "platform/music_time.h"

namespace vrc7opl {

// Which song of an NSF plays, and for how long.
struct NsfOptions {
    std::optional<int> track{};  // 1-based; nothing: the file's starting song
    // The longest the song plays when the file does not say, or when `knownLength` is off.
    std::optional<double> seconds{};
    // An NSFe's time and fade for the song, where it gives them, set the length.
    bool knownLength = true;
    // `seconds` is the user's own: it bounds the file's length too, and every other input's.
    bool secondsBoundAll = false;
};

// What every reader is opened with; each takes the settings that concern its format.
struct InputOptions {
    // Asked between block reads (a long stretch of skipped records makes no event); when it
    // says stop, the open or the read ends with Failure::Kind::Interrupted.
    std::function<bool()> stopCheck;
    // A VGM goes back to its loop offset at its end, for ever (see VgmReader).
    bool loopReplay = false;
    // An NSF's song (1-based; nothing: the file's own first), and how long it plays at most
    // where the file does not say (see NsfReader).
    std::optional<int> track{};
    std::optional<double> seconds{};
    // An NSFe's own length for the song applies where it gives one.
    bool knownLength = true;
    // `seconds` is the user's own: it bounds the file's length too, and every other input's.
    bool secondsBoundAll = false;
};

// The longest any music plays, whatever its file or the user asks for: a day.
inline constexpr Ticks maxMusicLength = 86'400 * ticksPerSecond;

// A chip whose writes a file holds, with its clock in Hz where the file gives one (0: not said).
struct SourceChip {
    SoundChip chip = SoundChip::Vrc7;
    std::uint32_t clock = 0;
    bool operator==(const SourceChip&) const = default;
};

// What an open file tells of itself, whatever its format: what the hosts show and decide by.
struct InputDescription {
    // The name of its format's row in the registry (see input_formats.h).
    std::string_view format;
    // The chips its write events name.
    std::vector<SourceChip> chips;
    // How long it plays where it says so itself.
    std::optional<Ticks> length;
    // The reader cuts the music off at `length` (the music has no end of its own there): a host
    // may fade out before it, over `endFade` where the file gives one.
    bool cutAtLength = false;
    std::optional<Ticks> endFade;
    // Its length is known only by reading it through: a quick pass to no output counts it.
    bool lengthByCounting = false;
    bool looped = false;  // it goes back to a loop point at its end
    // The file's own GD3 tag, kept as it is in a VGM made of it.
    std::optional<Gd3Tag> gd3;
    // Its title, game, artist and the like, in a GD3 tag's fields, however the file gives them.
    std::optional<Gd3Tag> tags;
    // The piece played (1-based) of how many the file holds; 0 for a file of one piece.
    int track = 0;
    int trackCount = 0;
    // The frame rate the music was made at, where the file tells; 0: not told.
    std::uint32_t frameRate = 0;
    // Its waits end at play ticks (see InputEvent::playTick): a dump made of it has a frame at
    // each, whatever the time between them.
    bool waitsAtPlayTicks = false;
    // What follows the file's name when it played without a write: most often the wrong file.
    std::string_view noWritesText = " holds no VRC7 register writes (is it a register dump?)";

    bool holds(SoundChip chip) const {
        for (const SourceChip& source : chips)
            if (source.chip == chip) return true;
        return false;
    }
};

// An open file of any format, handing out one event at a time. A format is one class of this
// kind and one row in the registry (input_formats.h); nothing outside them names it.
class InputReader {
  public:
    virtual ~InputReader() = default;

    virtual NextEventResult nextEvent() = 0;
    virtual void close() = 0;
    // Bytes taken from the file so far (compressed, for a VGZ: for progress displays).
    virtual std::uint64_t bytesRead() const = 0;
    virtual InputDescription description() const = 0;
    // Times the music has gone back to its loop point.
    virtual std::uint64_t loopsCompleted() const { return 0; }
    // The next event read is the loop's first: for a writer that keeps the loop in its file.
    virtual bool atLoopStart() const { return false; }

    // The lines that tell what is played, without the program's prefix (`fileName` as the user
    // gave it): once the file is open, before it plays.
    virtual std::vector<std::string> notices(std::string_view /*fileName*/) const { return {}; }
    // What the music used while it played that the lines at its start did not tell.
    virtual std::vector<std::string> endNotices(std::string_view /*fileName*/) const { return {}; }
    // Why the file, though it reads, has nothing to play here: a failure to report instead of
    // playing it.
    virtual std::optional<Failure> refusal(std::string_view /*fileName*/) const {
        return std::nullopt;
    }
};

}  // namespace vrc7opl
