/*
 * Turns the text settings for a song number and a play length into an NsfOptions, and builds the
 * numbered file name for one song. The two parsers answer bad text with nothing; nsfSettings turns
 * that into a Failure quoting the value through printableText. No state is kept between calls.
 */
#include "input/nsf_settings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/exit_status.h"
#include "platform/printable_text.h"

namespace vrc7opl {

namespace {
constexpr int maxTrack = 256;
constexpr double maxSeconds = 86400;

Failure invalid(const char* name, const std::string& value, std::string_view accepted) {
    return Failure{std::string("invalid ") + name + " '" + printableText(value) + "' (" +
                       std::string(accepted) + ")",
                   exit_status::refused};
}
}  // namespace

std::optional<int> parseNsfTrack(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(copy.c_str(), &end, 10);
    // strtol skips leading spaces and takes a sign, so the first character must be a digit: "7"
    // and "007" give 7, while " 7", "+7" and "7a" give nothing.
    if (copy.empty() || errno != 0 || *end != '\0' || value < 1 || value > maxTrack ||
        !std::isdigit(static_cast<unsigned char>(copy[0])))
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> parseNsfSeconds(std::string_view text) {
    // Digits with at most one point, nothing else: strtod alone would take hex, exponents,
    // spaces and words for infinity.
    bool point = false, digit = false;
    for (const char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (std::isdigit(static_cast<unsigned char>(c)))
            digit = true;
        else
            return std::nullopt;
    }
    // A lone "." passes the loop but holds no number; "5." and ".5" both go on to strtod.
    if (!digit) return std::nullopt;
    const std::string copy(text);
    errno = 0;
    const double value = std::strtod(copy.c_str(), nullptr);
    if (errno != 0 || !std::isfinite(value) || value <= 0 || value > maxSeconds)
        return std::nullopt;
    return value;
}

std::string nsfTrackPath(const std::string& path, int track) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // The dot must lie inside the last path component and not start it: "a.b/song" and "a/.nsf"
    // count as having no extension.
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    char number[8];
    // Two digits are a minimum: track 3 turns "a/song.nsf" into "a/song-03.nsf", track 120 into
    // "a/song-120.nsf".
    std::snprintf(number, sizeof number, "-%02d", track);
    if (!hasExtension) return path + number;
    return path.substr(0, dot) + number + path.substr(dot);
}

std::variant<NsfOptions, Failure> nsfSettings(const std::optional<std::string>& track,
                                              const std::optional<std::string>& seconds) {
    NsfOptions options;
    // The track is checked first, so when both values are bad only the track is reported.
    if (track) {
        options.track = parseNsfTrack(*track);
        if (!options.track) return invalid("VRC7OPL_TRACK", *track, nsfTrackAccepted);
    }
    if (seconds) {
        options.seconds = parseNsfSeconds(*seconds);
        if (!options.seconds) return invalid("VRC7OPL_SECONDS", *seconds, nsfSecondsAccepted);
        options.secondsBoundAll = true;
    }
    return options;
}

}  // namespace vrc7opl
