#pragma once

// The GD3 tag at the end of a VGM: its head, its eleven UTF-16LE texts, and the texts made
// into a tag. Pure functions over bytes; no I/O.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "formats/vgm.h"

namespace vrc7opl {

inline constexpr std::string_view gd3Magic = "Gd3 ";

// The texts of a GD3 tag, in UTF-8, control characters and those that reorder or break the
// line replaced (they come from the file and go to a terminal).
struct Gd3Tag {
    static constexpr std::size_t fieldCount = 11;
    enum Field {
        TrackEnglish,
        TrackJapanese,
        GameEnglish,
        GameJapanese,
        SystemEnglish,
        SystemJapanese,
        AuthorEnglish,
        AuthorJapanese,
        Date,
        Ripper,
        Notes
    };
    std::array<std::string, fieldCount> fields;
    bool operator==(const Gd3Tag&) const = default;

    // The English text, else the Japanese one.
    std::string track() const;
    std::string game() const;
    std::string author() const;
};

// "Track" from "Game" by Author, leaving out what is empty; "" when all three are empty.
std::string gd3Summary(const Gd3Tag& tag);

inline constexpr std::size_t gd3HeadLength = 12;  // "Gd3 ", version, length
// The GD3 text longer than this is cut: the tag is shown, never trusted to be small.
inline constexpr std::size_t gd3MaxTextLength = 64 * 1024;

// The length of the strings that follow a GD3 head, or a fault (at `tagStart`) when it is none.
std::variant<std::uint32_t, Failure> parseGd3Head(std::span<const std::uint8_t, gd3HeadLength> head,
                                                  std::uint64_t tagStart);
// The 11 strings (UTF-16LE, each ending in a 0 unit); missing ones stay empty.
Gd3Tag parseGd3Strings(std::span<const std::uint8_t> text);

// The GD3 tag's bytes for these texts: head and UTF-8 texts made UTF-16LE.
std::string makeGd3(const Gd3Tag& tag);

}  // namespace vrc7opl
