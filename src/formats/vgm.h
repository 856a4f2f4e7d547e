#pragma once

// The VGM register-log format, as far as this player reads and writes it: the command lengths,
// the header, the GD3 tag and the wait arithmetic. Pure functions over bytes; no I/O.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vrc7opl {

inline constexpr std::string_view vgmMagic = "Vgm ";
inline constexpr std::string_view gd3Magic = "Gd3 ";
inline constexpr std::uint32_t vgmSampleRate = 44100;
inline constexpr std::uint32_t vgmSamplesPerFrame = 735;  // 1/60 s
// The VRC7's own clock, which its VGMs carry in the YM2413 field.
inline constexpr std::uint32_t vrc7Clock = 3579545;

namespace vgm {
// Header field positions. Every offset field counts from its own position.
inline constexpr std::size_t eofOffsetField = 0x04;
inline constexpr std::size_t versionField = 0x08;
inline constexpr std::size_t ym2413ClockField = 0x10;
inline constexpr std::size_t gd3OffsetField = 0x14;
inline constexpr std::size_t totalSamplesField = 0x18;
inline constexpr std::size_t loopOffsetField = 0x1C;
inline constexpr std::size_t loopSamplesField = 0x20;
inline constexpr std::size_t dataOffsetField = 0x34;
// What the reader needs of the header; the data of a file before 1.50 starts right after it.
inline constexpr std::size_t headerSize = 0x40;

inline constexpr std::uint32_t vrc7ClockBit = 0x80000000u;  // from 1.51
inline constexpr std::uint32_t dualChipBit = 0x40000000u;
inline constexpr std::uint32_t clockMask = 0x3FFFFFFFu;

inline constexpr std::uint32_t oldestVersion = 0x100;
inline constexpr std::uint32_t newestVersion = 0x172;

// Command bytes the reader acts on.
inline constexpr std::uint8_t ym2413Write = 0x51;
inline constexpr std::uint8_t waitSamples = 0x61;  // nnnn
inline constexpr std::uint8_t waitFrame60 = 0x62;  // 735
inline constexpr std::uint8_t waitFrame50 = 0x63;  // 882
inline constexpr std::uint8_t endOfData = 0x66;
inline constexpr std::uint8_t dataBlock = 0x67;  // 0x66 tt ssssssss, then the data
inline constexpr std::size_t dataBlockHeadLength = 7;
}  // namespace vgm

// The length in bytes, the command byte included, of a VGM command; for a data block (0x67) the
// length of its head, to which its size field adds. Nothing for a byte that is no command,
// whose length is unknown.
std::optional<std::size_t> vgmCommandLength(std::uint8_t command, std::uint32_t version);

// The samples a command waits (0x61, 0x62, 0x63, 0x7n and the wait of 0x8n), 0 for others.
// `bytes` holds the whole command.
std::uint32_t vgmWaitSamples(std::span<const std::uint8_t> bytes);

// Whether a YM2413 register exists on the VRC7: it lacks the rhythm and test registers and the
// channels 6 to 8, whose writes would reach other channels through register AND 7.
bool isVrc7Register(std::uint8_t registerNumber);

// A file's first bytes: a VGM, a gzip file (which should hold one), or anything else, which is
// read as a register dump.
enum class InputFormat { RegisterDump, Vgm, Gzip };
InputFormat detectInputFormat(std::span<const std::uint8_t> firstBytes);

struct VgmHeader {
    std::uint32_t version = 0;    // BCD: 0x151 is 1.51
    std::uint64_t endOfFile = 0;  // the absolute end of the file; 0 when the field is 0
    std::uint32_t ym2413Clock = 0;
    bool vrc7 = false;
    bool dualChip = false;
    std::uint64_t gd3Start = 0;  // absolute; 0 when there is no tag
    std::uint32_t totalSamples = 0;
    std::uint64_t loopStart = 0;  // absolute; 0 when there is no loop
    std::uint32_t loopSamples = 0;
    std::uint64_t dataStart = 0;  // absolute
};

// What is wrong with a file, and the byte offset where it shows.
struct VgmFault {
    std::string reason;
    std::uint64_t byteOffset = 0;
    bool operator==(const VgmFault&) const = default;
};

// Reads and checks the first vgm::headerSize bytes: the magic, a known version, a YM2413
// clock, and offsets that lie in the file.
std::variant<VgmHeader, VgmFault> parseVgmHeader(
    std::span<const std::uint8_t, vgm::headerSize> bytes);

// The texts of a GD3 tag, in UTF-8, control characters replaced (they come from the file and
// go to a terminal).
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

// A byte offset or a field as the fault texts write it: "0x1A2B".
std::string hex(std::uint64_t value);

inline constexpr std::size_t gd3HeadLength = 12;  // "Gd3 ", version, length
// The GD3 text longer than this is cut: the tag is shown, never trusted to be small.
inline constexpr std::size_t gd3MaxTextLength = 64 * 1024;

// The length of the strings that follow a GD3 head, or a fault (at `tagStart`) when it is none.
std::variant<std::uint32_t, VgmFault> parseGd3Head(
    std::span<const std::uint8_t, gd3HeadLength> head, std::uint64_t tagStart);
// The 11 strings (UTF-16LE, each ending in a 0 unit); missing ones stay empty.
Gd3Tag parseGd3Strings(std::span<const std::uint8_t> text);

// The GD3 tag's bytes for these texts: head and UTF-8 texts made UTF-16LE.
std::string makeGd3(const Gd3Tag& tag);

// Waits add up in samples; a frame falls at every 735-sample boundary.
struct FrameClock {
    std::uint64_t samples = 0;
    std::uint64_t frames = 0;  // boundaries passed so far
    // Adds a wait; returns how many boundaries it crossed.
    std::uint64_t wait(std::uint32_t count) {
        samples += count;
        const std::uint64_t due = samples / vgmSamplesPerFrame;
        const std::uint64_t crossed = due - frames;
        frames = due;
        return crossed;
    }
};

// Little-endian reads of a header field.
std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t at);

}  // namespace vrc7opl
