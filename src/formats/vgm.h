#pragma once

// The VGM register-log format, as far as this player reads and writes it: the header, the
// commands and the wait arithmetic. Pure functions over bytes; no I/O.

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
#include "platform/music_time.h"

namespace vrc7opl {

inline constexpr std::string_view vgmMagic = "Vgm ";
inline constexpr std::uint32_t vgmSampleRate = 44100;     // the unit of every wait
inline constexpr std::uint32_t vgmSamplesPerFrame = 735;  // 1/60 s
// The VRC7's own clock, which its VGMs carry in the YM2413 field.
inline constexpr std::uint32_t vrc7Clock = 3579545;
// The OPL2 on an NTSC-crystal card, which the captures carry in the YM3812 field.
inline constexpr std::uint32_t ym3812Clock = 3579545;
// The NTSC console's CPU clock, as VGM players take it for the NES APU; a PAL one's.
inline constexpr std::uint32_t nesApuNtscClock = 1789772;
inline constexpr std::uint32_t nesApuPalClock = 1662607;

namespace vgm {
// Header field positions. Every offset field counts from its own position.
inline constexpr std::size_t eofOffsetField = 0x04;
inline constexpr std::size_t versionField = 0x08;
inline constexpr std::size_t ym2413ClockField = 0x10;
inline constexpr std::size_t gd3OffsetField = 0x14;
inline constexpr std::size_t totalSamplesField = 0x18;
inline constexpr std::size_t loopOffsetField = 0x1C;
inline constexpr std::size_t loopSamplesField = 0x20;
inline constexpr std::size_t rateField = 0x24;
inline constexpr std::size_t dataOffsetField = 0x34;
inline constexpr std::size_t ym3812ClockField = 0x50;
inline constexpr std::size_t nesApuClockField = 0x84;  // from 1.61; bit 31 adds the FDS
// What the reader needs of the header; the data of a file before 1.50 starts right after it.
inline constexpr std::size_t headerSize = 0x40;
// The header this program writes, version 1.51, reaches the YM3812 field; the data follow it.
inline constexpr std::size_t packedHeaderSize = 0x80;
inline constexpr std::uint32_t packedVersion = 0x151;
// The reader looks as far as the NES APU's clock; fields from the data offset on read as 0.
inline constexpr std::size_t chipHeaderSize = nesApuClockField + 4;
// A file with the NES APU is written as version 1.61, its header 0x100 bytes.
inline constexpr std::size_t apuHeaderSize = 0x100;
inline constexpr std::uint32_t apuVersion = 0x161;

inline constexpr std::uint32_t vrc7ClockBit = 0x80000000u;  // from 1.51
inline constexpr std::uint32_t fdsClockBit = 0x80000000u;   // in the NES APU's field
inline constexpr std::uint32_t dualChipBit = 0x40000000u;
inline constexpr std::uint32_t clockMask = 0x3FFFFFFFu;

inline constexpr std::uint32_t oldestVersion = 0x100;
inline constexpr std::uint32_t newestVersion = 0x172;

// Command bytes the reader and the writers name.
inline constexpr std::uint8_t ym2413Write = 0x51;  // 0x51 aa dd
inline constexpr std::uint8_t ym3812Write = 0x5A;  // 0x5A aa dd
inline constexpr std::uint8_t nesApuWrite = 0xB4;  // 0xB4 aa dd: aa = address - $4000
// The NES APU's registers that 0xB4 reaches, $4000-$401F; bit 7 of aa is a second APU.
inline constexpr std::uint8_t nesApuRegisterLast = 0x1F;
inline constexpr std::uint8_t waitSamples = 0x61;  // nnnn
inline constexpr std::uint8_t waitFrame60 = 0x62;  // 735
inline constexpr std::uint8_t waitFrame50 = 0x63;  // 882
inline constexpr std::uint8_t endOfData = 0x66;
inline constexpr std::uint8_t dataBlock = 0x67;  // 0x66 tt ssssssss, then the data
inline constexpr std::size_t dataBlockHeadLength = 7;
// A data block of the NES APU's RAM (the DMC's samples): the 16-bit start address, little
// endian, then the bytes from there.
inline constexpr std::uint8_t nesApuRamBlock = 0xC2;
inline constexpr std::size_t ramBlockAddressLength = 2;
inline constexpr std::uint8_t waitShort = 0x70;  // 0x7n waits n + 1
inline constexpr std::uint32_t frame50Samples = 882;
}  // namespace vgm

// What a command does, as far as this player cares.
enum class VgmCommandKind : std::uint8_t {
    Unknown,       // no command: its length is unknown, so nothing after it can be read
    Ym2413Write,   // the chip this player plays
    Ym3812Write,   // the chip the captures write
    NesApuWrite,   // the console's own sound
    OtherWrite,    // another chip, a second chip, PCM and streams, or reserved: skipped
    Wait,          // 0x61 nnnn, 0x62, 0x63, 0x7n
    WriteAndWait,  // 0x8n: a YM2612 DAC write, then a wait of n
    End,           // 0x66
    DataBlock,     // 0x67: its length is the head's, the size field adds the data
};

struct VgmCommand {
    std::uint8_t length = 0;  // in bytes, the command byte included; 0 for Unknown
    VgmCommandKind kind = VgmCommandKind::Unknown;
};

namespace vgm {
constexpr std::array<VgmCommand, 256> makeCommandTable() {
    std::array<VgmCommand, 256> table{};
    const auto set = [&table](unsigned first, unsigned last, std::uint8_t length,
                              VgmCommandKind kind) {
        for (unsigned c = first; c <= last; ++c) table[c] = {length, kind};
    };
    using enum VgmCommandKind;
    set(0x30, 0x3F, 2, OtherWrite);  // dd: the second SN76489 and reserved
    set(0x40, 0x4E, 3, OtherWrite);  // dd dd, reserved (one operand before 1.60)
    set(0x4F, 0x50, 2, OtherWrite);  // dd: Game Gear stereo, SN76489
    set(0x51, 0x5F, 3, OtherWrite);  // aa dd: the Yamaha FM chips
    set(0x51, 0x51, 3, Ym2413Write);
    set(0x5A, 0x5A, 3, Ym3812Write);
    set(0x61, 0x61, 3, Wait);
    set(0x62, 0x63, 1, Wait);
    set(0x66, 0x66, 1, End);
    set(0x67, 0x67, dataBlockHeadLength, DataBlock);
    set(0x68, 0x68, 12, OtherWrite);  // PCM RAM write
    set(0x70, 0x7F, 1, Wait);
    set(0x80, 0x8F, 1, WriteAndWait);
    // DAC stream control.
    set(0x90, 0x91, 5, OtherWrite);
    set(0x92, 0x92, 6, OtherWrite);
    set(0x93, 0x93, 11, OtherWrite);
    set(0x94, 0x94, 2, OtherWrite);
    set(0x95, 0x95, 5, OtherWrite);
    set(0xA0, 0xBF, 3, OtherWrite);  // aa dd: AY8910, second chips, others
    set(0xB4, 0xB4, 3, NesApuWrite);
    set(0xC0, 0xDF, 4, OtherWrite);  // pp aa dd or mm ll dd
    set(0xE0, 0xFF, 5, OtherWrite);  // dd dd dd dd: PCM seek and reserved
    return table;
}
// Every command byte's length and kind, as of the newest version.
inline constexpr std::array<VgmCommand, 256> commandTable = makeCommandTable();
}  // namespace vgm

// The length in bytes, the command byte included, of a VGM command in a file of `version`;
// for a data block (0x67) the length of its head, to which its size field adds. Nothing for a
// byte that is no command, whose length is unknown.
std::optional<std::size_t> vgmCommandLength(std::uint8_t command, std::uint32_t version);

// The samples a command waits (0x61, 0x62, 0x63, 0x7n and the wait of 0x8n), 0 for others.
// `bytes` holds the whole command.
std::uint32_t vgmWaitSamples(std::span<const std::uint8_t> bytes);

// Whether a YM2413 register exists on the VRC7: it lacks the rhythm and test registers and the
// channels 6 to 8, whose writes would reach other channels through register AND 7.
bool isVrc7Register(std::uint8_t registerNumber);

struct VgmHeader {
    std::uint32_t version = 0;    // BCD: 0x151 is 1.51
    std::uint64_t endOfFile = 0;  // the absolute end of the file; 0 when the field is 0
    std::uint32_t ym2413Clock = 0;
    bool vrc7 = false;
    std::uint64_t gd3Start = 0;  // absolute; 0 when there is no tag
    std::uint32_t totalSamples = 0;
    std::uint64_t loopStart = 0;  // absolute; 0 when there is no loop
    std::uint32_t loopSamples = 0;
    std::uint64_t dataStart = 0;    // absolute
    std::uint32_t nesApuClock = 0;  // 0: no NES APU (from 1.61)
    bool fds = false;               // the NES APU's field adds the FDS
};

// What is wrong with a file, and the byte offset where it shows; the reader names its module.
Failure vgmFailure(std::string reason, std::uint64_t byteOffset);

// Reads and checks the header's first bytes, at least vgm::headerSize of them (fields past
// those given, or from the data offset on, read as 0): the magic, a known version, one YM2413
// (a file with two is refused: their writes cannot be told apart on one VRC7) or an NES APU,
// and offsets that lie in the file.
std::variant<VgmHeader, Failure> parseVgmHeader(std::span<const std::uint8_t> bytes);

// What a written header says about the rest of the file.
struct VgmLayout {
    std::uint32_t totalSamples = 0;
    std::uint32_t dataBytes = 0;  // the commands after the header, the end command included
    std::uint32_t gd3Bytes = 0;   // 0: no tag
    std::uint32_t rate = 0;       // the frame rate the music was made at; 0: not said
};

// The header of a version 1.51 file (vgm::packedHeaderSize bytes) with its one chip's clock
// in `clockField` (the VRC7's, a YM2413's, a YM3812's; none when `clock` is 0), the data right
// after the header, then the GD3 tag if there is one. With an NES APU clock beside it, a
// version 1.61 file of vgm::apuHeaderSize bytes.
std::vector<std::uint8_t> packVgmHeader(std::size_t clockField, std::uint32_t clock,
                                        const VgmLayout& layout, std::uint32_t nesApuClock = 0);

// Appends a data block of the NES APU's RAM: `bytes` from `address` on.
void appendVgmNesApuRamBlock(std::vector<std::uint8_t>& out, std::uint16_t address,
                             std::span<const std::uint8_t> bytes);

// Appends the commands that wait `samples` samples: 0x62 (735), 0x63 (882), 0x7n (1-16) or
// 0x61 nnnn. A wait beyond 65,535 is split into even parts, so that no part is short: players
// that skip very short waits lose nothing.
void appendVgmWait(std::vector<std::uint8_t>& out, std::uint64_t samples);

// Every count in the header (the samples, the data's bytes, the tag's) is 32 bits wide: a
// VGM of more samples than this cannot be written, and is refused with `vgmTooLongReason`.
inline constexpr std::uint64_t vgmMaxSamples = 0xFFFFFFFFu;
inline constexpr std::string_view vgmTooLongReason = "the music is too long for a VGM file";
// Whether a VGM of `music` can be written: its samples, rounded once, fit the count.
constexpr bool vgmHoldsMusic(Ticks music) {
    return nearestUnitsAt(music, vgmSampleRate) <= vgmMaxSamples;
}

// A byte offset or a field as the fault texts write it: "0x1A2B".
std::string hex(std::uint64_t value);

}  // namespace vrc7opl
