/*
 * Checks and reads a VGM's header, tells how long its commands are and how long they wait, and
 * builds the header, RAM blocks and waits of a VGM being written. Command lengths and kinds come
 * from vgm::commandTable. Reading turns the header's relative offsets into absolute ones and
 * checks them against each other; writing does the reverse, so the sizes of the data and the tag
 * must be known before the header is packed. The functions share no state, and the append
 * functions only add to the end of the caller's vector.
 */
#include "formats/vgm.h"

#include <cstdio>
#include <utility>

#include "formats/bytes.h"

namespace vrc7opl {

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

Failure vgmFailure(std::string reason, std::uint64_t byteOffset) {
    Failure failure{std::move(reason)};
    failure.byteOffset = byteOffset;
    return failure;
}

namespace {
// Checks one hex digit at a time: 0x151 passes, 0x15A fails on its last digit. Zero passes too, so
// the caller needs its own lower bound.
bool isBcd(std::uint32_t value) {
    for (; value != 0; value >>= 4)
        if ((value & 0xF) > 9) return false;
    return true;
}

// BCD digits print correctly as hex: 0x172 gives "1.72", and the two-digit padding keeps 0x100 as
// "1.00".
std::string versionText(std::uint32_t version) {
    char text[24];
    std::snprintf(text, sizeof text, "%X.%02X", static_cast<unsigned>(version >> 8),
                  static_cast<unsigned>(version & 0xFF));
    return text;
}

// An offset field made absolute; 0 stays 0 (no such part).
std::uint64_t absoluteOffset(std::span<const std::uint8_t> bytes, std::size_t field) {
    // The sum is made in 64 bits, so a huge offset cannot wrap round to a small one that looks
    // valid. The loop field at 0x1C holding 0x24 gives 0x40.
    const std::uint32_t relative = readLe32(bytes, field);
    return relative == 0 ? 0 : field + static_cast<std::uint64_t>(relative);
}

}  // namespace

std::optional<std::size_t> vgmCommandLength(std::uint8_t command, std::uint32_t version) {
    // The table has an entry for each of the 256 byte values, so the index needs no check. It
    // describes the newest version; a command 0x45 is 3 bytes there but 2 in a 1.51 file.
    const VgmCommand& entry = vgm::commandTable[command];
    if (entry.kind == VgmCommandKind::Unknown) return std::nullopt;
    // The one length that changed: the reserved 0x40-0x4E took one operand before 1.60.
    if (command >= 0x40 && command <= 0x4E && version < 0x160) return 2;
    return entry.length;
}

std::uint32_t vgmWaitSamples(std::span<const std::uint8_t> bytes) {
    const std::uint8_t command = bytes[0];
    switch (vgm::commandTable[command].kind) {
        case VgmCommandKind::Wait:
            if (command == vgm::waitSamples) return readLe16(bytes, 1);
            if (command == vgm::waitFrame60) return vgmSamplesPerFrame;
            if (command == vgm::waitFrame50) return vgm::frame50Samples;
            // What is left is 0x7n, which waits one more than its low digit: 0x70 waits 1 and 0x7F
            // waits 16.
            return (command & 0x0F) + 1u;
        case VgmCommandKind::WriteAndWait:
            // Unlike 0x7n there is no added one here: 0x80 waits nothing and 0x8F waits 15.
            return command & 0x0Fu;
        default:
            return 0;
    }
}

bool isVrc7Register(std::uint8_t r) {
    if (r == 0x0E || r == 0x0F) return false;
    // From 0x10 to 0x3F the low digit is the channel: 0x25 is channel 5 and exists, 0x26 is
    // channel 6 and does not.
    const std::uint8_t channel = r & 0x0F;
    if (r >= 0x10 && r <= 0x3F && channel >= 6 && channel <= 8) return false;
    return true;
}

std::variant<VgmHeader, Failure> parseVgmHeader(std::span<const std::uint8_t> bytes) {
    if (!startsWithMagic(bytes, vgmMagic))
        return vgmFailure("not a VGM file (no 'Vgm ' at its start)", 0);
    VgmHeader header;
    header.version = readLe32(bytes, vgm::versionField);
    // The range alone is not enough: 0x15A lies between the oldest and the newest version but is
    // no BCD number.
    if (!isBcd(header.version) || header.version < vgm::oldestVersion ||
        header.version > vgm::newestVersion)
        return vgmFailure("unknown VGM version " + hex(header.version) + " (known: 1.00 to " +
                              versionText(vgm::newestVersion) + ")",
                          vgm::versionField);
    header.endOfFile = absoluteOffset(bytes, vgm::eofOffsetField);
    if (header.endOfFile != 0 && header.endOfFile < vgm::headerSize)
        return vgmFailure("end-of-file offset " + hex(header.endOfFile) + " lies inside the header",
                          vgm::eofOffsetField);
    const std::uint32_t clock = readLe32(bytes, vgm::ym2413ClockField);
    // The top two bits are flags and not part of the frequency. The two-chip flag is refused only
    // when there is a clock, as without one there is no YM2413 at all.
    header.ym2413Clock = clock & vgm::clockMask;
    if (header.ym2413Clock != 0 && (clock & vgm::dualChipBit) != 0)
        return vgmFailure("this VGM holds two YM2413 chips, which this player cannot play",
                          vgm::ym2413ClockField);
    // Before 1.51 the bit has no such meaning here: it is masked out of the clock and the chip
    // counts as a plain YM2413.
    header.vrc7 = header.version >= 0x151 && (clock & vgm::vrc7ClockBit) != 0;
    header.totalSamples = readLe32(bytes, vgm::totalSamplesField);
    header.loopSamples = readLe32(bytes, vgm::loopSamplesField);

    // The data's start is settled before the APU's clock and the loop, since both are judged by
    // it. A field of 0x4C gives 0x34 + 0x4C = 0x80.
    header.dataStart = vgm::headerSize;
    if (header.version >= 0x150 && readLe32(bytes, vgm::dataOffsetField) != 0)
        header.dataStart = absoluteOffset(bytes, vgm::dataOffsetField);
    // The NES APU's field, where the header reaches it before the data.
    if (header.version >= 0x161 && bytes.size() >= vgm::chipHeaderSize &&
        header.dataStart >= vgm::chipHeaderSize) {
        // If the data began at 0x80, these four bytes would be commands and not a clock; the
        // condition then leaves nesApuClock at 0.
        const std::uint32_t apu = readLe32(bytes, vgm::nesApuClockField);
        header.nesApuClock = apu & vgm::clockMask;
        header.fds = header.nesApuClock != 0 && (apu & vgm::fdsClockBit) != 0;
    }
    if (header.ym2413Clock == 0 && header.nesApuClock == 0)
        return vgmFailure("no YM2413, VRC7 or NES APU in this VGM (their clocks are 0)",
                          vgm::ym2413ClockField);
    // An end-of-file field of 0 turns this check off. A part that starts exactly at the end has no
    // bytes and counts as past it. An absent tag or loop, at 0, passes, because a given end is at
    // least 0x40.
    const auto pastEnd = [&](std::uint64_t at) {
        return header.endOfFile != 0 && at >= header.endOfFile;
    };
    const std::string end = " lies past the end-of-file offset " + hex(header.endOfFile);
    if (header.dataStart < vgm::headerSize)
        return vgmFailure("data offset " + hex(header.dataStart) + " lies inside the header",
                          vgm::dataOffsetField);
    if (pastEnd(header.dataStart))
        return vgmFailure("data offset " + hex(header.dataStart) + end, vgm::dataOffsetField);

    header.gd3Start = absoluteOffset(bytes, vgm::gd3OffsetField);
    if (header.gd3Start != 0 && header.gd3Start < vgm::headerSize)
        return vgmFailure("GD3 tag offset " + hex(header.gd3Start) + " lies inside the header",
                          vgm::gd3OffsetField);
    if (pastEnd(header.gd3Start))
        return vgmFailure("GD3 tag offset " + hex(header.gd3Start) + end, vgm::gd3OffsetField);

    header.loopStart = absoluteOffset(bytes, vgm::loopOffsetField);
    // A loop may start at the first data byte, which repeats the whole music, but not before it,
    // where there are no commands.
    if (header.loopStart != 0 && header.loopStart < header.dataStart)
        return vgmFailure("loop offset " + hex(header.loopStart) + " lies before the data at " +
                              hex(header.dataStart),
                          vgm::loopOffsetField);
    if (pastEnd(header.loopStart))
        return vgmFailure("loop offset " + hex(header.loopStart) + end, vgm::loopOffsetField);
    return header;
}

std::vector<std::uint8_t> packVgmHeader(std::size_t clockField, std::uint32_t clock,
                                        const VgmLayout& layout, std::uint32_t nesApuClock) {
    const std::size_t size = nesApuClock != 0 ? vgm::apuHeaderSize : vgm::packedHeaderSize;
    // The vector starts as zeros, so fields not written below, the loop's among them, read as
    // absent.
    std::vector<std::uint8_t> header(size);
    for (std::size_t i = 0; i < vgmMagic.size(); ++i)
        header[i] = static_cast<std::uint8_t>(vgmMagic[i]);
    const std::uint32_t tagStart = static_cast<std::uint32_t>(size) + layout.dataBytes;
    // Offsets count from their own field. With a 128-byte header, 1000 bytes of data and a tag of
    // 200, the tag starts at 1128 and the file ends at 1328, so this field holds 1324.
    putLe32(header, vgm::eofOffsetField, tagStart + layout.gd3Bytes - vgm::eofOffsetField);
    putLe32(header, vgm::versionField, nesApuClock != 0 ? vgm::apuVersion : vgm::packedVersion);
    // The clock goes in as given: flags such as vgm::vrc7ClockBit are for the caller to set.
    putLe32(header, clockField, clock);
    if (nesApuClock != 0) putLe32(header, vgm::nesApuClockField, nesApuClock);
    if (layout.gd3Bytes != 0) putLe32(header, vgm::gd3OffsetField, tagStart - vgm::gd3OffsetField);
    putLe32(header, vgm::totalSamplesField, layout.totalSamples);
    putLe32(header, vgm::rateField, layout.rate);
    putLe32(header, vgm::dataOffsetField, static_cast<std::uint32_t>(size - vgm::dataOffsetField));
    return header;
}

void appendVgmNesApuRamBlock(std::vector<std::uint8_t>& out, std::uint16_t address,
                             std::span<const std::uint8_t> bytes) {
    out.push_back(vgm::dataBlock);
    // Inside a block's head this 0x66 is a fixed second byte, not the command that ends the data.
    out.push_back(vgm::endOfData);
    out.push_back(vgm::nesApuRamBlock);
    // The size counts the address as well: 64 bytes of samples give a size of 66, and 73 bytes are
    // appended with the head.
    appendLe32(out, static_cast<std::uint32_t>(vgm::ramBlockAddressLength + bytes.size()));
    appendLe16(out, address);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

namespace {
constexpr std::uint64_t shortWaitMax = 16;
constexpr std::uint64_t longWaitMax = 0xFFFF;

// Takes 1 to 65,535 samples; 0 would come out as 0x6F, which is no wait. The two frame lengths are
// tried first, as they take one byte where 0x61 takes three.
void appendOneWait(std::vector<std::uint8_t>& out, std::uint64_t samples) {
    if (samples == vgmSamplesPerFrame) {
        out.push_back(vgm::waitFrame60);
    } else if (samples == vgm::frame50Samples) {
        out.push_back(vgm::waitFrame50);
    } else if (samples <= shortWaitMax) {
        out.push_back(static_cast<std::uint8_t>(vgm::waitShort + samples - 1));
    } else {
        out.push_back(vgm::waitSamples);
        appendLe16(out, static_cast<std::uint16_t>(samples));
    }
}
}  // namespace

void appendVgmWait(std::vector<std::uint8_t>& out, std::uint64_t samples) {
    // No wait needs no command, and appendOneWait cannot write one of 0.
    if (samples == 0) return;
    // The number of parts is rounded up, and the remainder is spread one sample each over the
    // first parts. 65,537 samples make 2 parts, of 32,769 and 32,768, where filling the first
    // would leave a second of only 2.
    const std::uint64_t parts = (samples + longWaitMax - 1) / longWaitMax;
    for (std::uint64_t i = 0; i < parts; ++i)
        appendOneWait(out, samples / parts + (i < samples % parts ? 1 : 0));
}

}  // namespace vrc7opl
