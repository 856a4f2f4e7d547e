#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "input/input_reader.h"
#include "platform/failure.h"

namespace vrc7opl {

// A song number as the hosts take it: a whole number from 1 to 256 (an NSF's byte of songs).
std::optional<int> parseNsfTrack(std::string_view text);
// A length in seconds: a decimal number above 0, up to a day (digits and at most one point).
std::optional<double> parseNsfSeconds(std::string_view text);

// The texts' meanings, for the messages.
inline constexpr std::string_view nsfTrackAccepted = "a song number from 1 to 256";
inline constexpr std::string_view nsfSecondsAccepted = "a number of seconds above 0, up to 86400";

// Where song `track` of every song goes: "NAME-NN.EXT" for "NAME.EXT", NN two digits; a
// name without an extension gets "-NN" at its end.
std::string nsfTrackPath(const std::string& path, int track);

// The player's VRC7OPL_TRACK and VRC7OPL_SECONDS (unset: the file's starting song, for as long
// as it plays; the seconds bound the file's own length too); a value that is neither is
// refused, naming it.
std::variant<NsfOptions, Failure> nsfSettings(const std::optional<std::string>& track,
                                              const std::optional<std::string>& seconds);

}  // namespace vrc7opl
