#pragma once

// The NSF and NSFe music files of the NES: a 6502 program with the addresses of its INIT and
// PLAY routines, and what the file tells about its songs. Pure functions over bytes; no I/O.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/failure.h"

namespace vrc7opl {

inline constexpr std::string_view nsfMagic{"NESM\x1A", 5};
inline constexpr std::string_view nsfeMagic = "NSFE";

namespace nsf {
// Header fields of an NSF; the program follows the header.
inline constexpr std::size_t versionField = 0x05;
inline constexpr std::size_t songsField = 0x06;
inline constexpr std::size_t startSongField = 0x07;
inline constexpr std::size_t loadField = 0x08;
inline constexpr std::size_t initField = 0x0A;
inline constexpr std::size_t playField = 0x0C;
inline constexpr std::size_t titleField = 0x0E;
inline constexpr std::size_t artistField = 0x2E;
inline constexpr std::size_t copyrightField = 0x4E;
inline constexpr std::size_t textFieldLength = 32;
inline constexpr std::size_t ntscPeriodField = 0x6E;
inline constexpr std::size_t banksField = 0x70;
inline constexpr std::size_t palPeriodField = 0x78;
inline constexpr std::size_t regionField = 0x7A;
inline constexpr std::size_t chipsField = 0x7B;
inline constexpr std::size_t nsf2FlagsField = 0x7C;
inline constexpr std::size_t programLengthField = 0x7D;  // 3 bytes, NSF2 only
inline constexpr std::size_t headerSize = 0x80;

inline constexpr std::uint8_t palBit = 0x01;
inline constexpr std::uint8_t bothRegionsBit = 0x02;
inline constexpr std::uint8_t nonReturningInitBit = 0x80;

// The expansion chips, as bits of the chips byte.
inline constexpr std::uint8_t vrc6Chip = 0x01;
inline constexpr std::uint8_t vrc7Chip = 0x02;
inline constexpr std::uint8_t fdsChip = 0x04;
inline constexpr std::uint8_t mmc5Chip = 0x08;
inline constexpr std::uint8_t namco163Chip = 0x10;
inline constexpr std::uint8_t sunsoft5bChip = 0x20;

// The play periods most files give, and those a file without its own rate plays at.
inline constexpr std::uint16_t ntscPeriod = 16639;
inline constexpr std::uint16_t palPeriod = 19997;

inline constexpr std::size_t bankSize = 0x1000;
inline constexpr std::size_t bankSlots = 8;  // $8000, $9000, ... $F000
// With banking the program is at most 256 banks; without it, only 32 KB are ever seen.
inline constexpr std::size_t maxProgramBytes = 256 * bankSize;
// What a reader takes of a file at most: the header or the chunks around the program.
inline constexpr std::size_t maxFileBytes = maxProgramBytes + 64 * 1024;
}  // namespace nsf

enum class NsfRegion { Ntsc, Pal, Both };

// One file's program and what it says of its songs, NSF and NSFe alike.
struct NsfImage {
    bool extended = false;     // an NSFe
    std::uint8_t version = 0;  // NSF only: 1, or 2 for NSF2
    int songs = 0;
    int startSong = 1;  // 1-based
    std::uint16_t loadAddress = 0;
    std::uint16_t initAddress = 0;
    std::uint16_t playAddress = 0;
    std::uint16_t ntscPeriodMicroseconds = nsf::ntscPeriod;
    std::uint16_t palPeriodMicroseconds = nsf::palPeriod;
    NsfRegion region = NsfRegion::Ntsc;
    std::uint8_t chips = 0;  // nsf::vrc7Chip, ...
    std::array<std::uint8_t, nsf::bankSlots> banks{};
    bool banked = false;  // some initial bank is not zero
    // Where the program lies in the file's bytes.
    std::size_t programOffset = 0;
    std::size_t programLength = 0;
    std::string title;  // the game, for an NSFe
    std::string artist;
    std::string copyright;
    std::string ripper;
    // NSFe only, one per song where the file gives them; -1: not known.
    std::vector<std::int32_t> timesMs;
    std::vector<std::int32_t> fadesMs;
    std::vector<std::string> songTitles;
    std::vector<std::uint8_t> playlist;  // 0-based song numbers

    // The 4 KB banks the program fills, padded in front by the load address's offset in its
    // bank; with banking only.
    std::size_t bankCount() const;
};

// Reads an NSF or NSFe from `bytes`, the file's first bytes: all of it when `wholeFile`,
// else its first nsf::maxFileBytes, beyond which a program cannot reach. Every fault is a
// Failure whose byteOffset says where it shows.
std::variant<NsfImage, Failure> parseNsf(std::span<const std::uint8_t> bytes, bool wholeFile);

// A song's length as an NSFe gives it, time and fade, in ms; nothing where it is not known.
std::optional<std::int64_t> nsfSongLengthMs(const NsfImage& image, int song);

// A 6502 address as the messages write it: "$8000".
std::string cpuAddressText(std::uint16_t address);

// The names of the chips in `chips` other than the VRC7, for the hosts' lines: "VRC6, FDS".
std::string nsfChipNames(std::uint8_t chips);

}  // namespace vrc7opl
