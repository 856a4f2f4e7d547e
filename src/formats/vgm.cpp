#include "formats/vgm.h"

#include <cstdio>

namespace vrc7opl {

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

namespace {
bool isBcd(std::uint32_t value) {
    for (; value != 0; value >>= 4)
        if ((value & 0xF) > 9) return false;
    return true;
}

std::string versionText(std::uint32_t version) {
    char text[24];
    std::snprintf(text, sizeof text, "%X.%02X", static_cast<unsigned>(version >> 8),
                  static_cast<unsigned>(version & 0xFF));
    return text;
}

// An offset field made absolute; 0 stays 0 (no such part).
std::uint64_t absoluteOffset(std::span<const std::uint8_t> bytes, std::size_t field) {
    const std::uint32_t relative = readLe32(bytes, field);
    return relative == 0 ? 0 : field + static_cast<std::uint64_t>(relative);
}

void appendUtf8(std::string& out, std::uint32_t code) {
    // Text for a terminal: no control characters from the file.
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) code = '?';
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code points of UTF-8 text; a malformed byte is U+FFFD.
template <typename Emit>
void forEachCodePoint(std::string_view text, Emit emit) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t extra = 0;
        std::uint32_t code = lead;
        bool ok = true;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0) {
                extra = 1, code = lead & 0x1F;
            } else if ((lead & 0xF0) == 0xE0) {
                extra = 2, code = lead & 0x0F;
            } else if ((lead & 0xF8) == 0xF0) {
                extra = 3, code = lead & 0x07;
            } else {
                ok = false;
            }
        }
        ok = ok && at + extra < text.size();
        for (std::size_t i = 1; ok && i <= extra; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            ok = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            emit(0xFFFDu);
            ++at;
            continue;
        }
        emit(code);
        at += extra + 1;
    }
}

void appendLe16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void appendLe32(std::string& out, std::uint32_t value) {
    appendLe16(out, value & 0xFFFF);
    appendLe16(out, value >> 16);
}
}  // namespace

std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::optional<std::size_t> vgmCommandLength(std::uint8_t command, std::uint32_t version) {
    if (command >= 0x30 && command <= 0x3F) return 2;
    if (command >= 0x40 && command <= 0x4E) return version >= 0x160 ? 3 : 2;
    if (command == 0x4F || command == 0x50) return 2;
    if ((command >= 0x51 && command <= 0x5F) || (command >= 0xA0 && command <= 0xBF)) return 3;
    if (command == vgm::waitSamples) return 3;
    if (command == vgm::waitFrame60 || command == vgm::waitFrame50 || command == vgm::endOfData)
        return 1;
    if (command >= 0x70 && command <= 0x8F) return 1;
    if (command == vgm::dataBlock) return vgm::dataBlockHeadLength;
    if (command == 0x68) return 12;
    if (command == 0x90 || command == 0x91 || command == 0x95) return 5;
    if (command == 0x92) return 6;
    if (command == 0x93) return 11;
    if (command == 0x94) return 2;
    if (command >= 0xC0 && command <= 0xDF) return 4;
    if (command >= 0xE0) return 5;
    return std::nullopt;
}

std::uint32_t vgmWaitSamples(std::span<const std::uint8_t> bytes) {
    const std::uint8_t command = bytes[0];
    if (command == vgm::waitSamples) return readLe16(bytes, 1);
    if (command == vgm::waitFrame60) return vgmSamplesPerFrame;
    if (command == vgm::waitFrame50) return 882;
    if (command >= 0x70 && command <= 0x7F) return (command & 0x0F) + 1u;
    if (command >= 0x80 && command <= 0x8F) return command & 0x0Fu;
    return 0;
}

bool isVrc7Register(std::uint8_t r) {
    if (r == 0x0E || r == 0x0F) return false;
    const std::uint8_t channel = r & 0x0F;
    if (r >= 0x10 && r <= 0x3F && channel >= 6 && channel <= 8) return false;
    return true;
}

InputFormat detectInputFormat(std::span<const std::uint8_t> firstBytes) {
    if (firstBytes.size() >= vgmMagic.size() &&
        std::string_view(reinterpret_cast<const char*>(firstBytes.data()), vgmMagic.size()) ==
            vgmMagic)
        return InputFormat::Vgm;
    if (firstBytes.size() >= 2 && firstBytes[0] == 0x1F && firstBytes[1] == 0x8B)
        return InputFormat::Gzip;
    return InputFormat::RegisterDump;
}

std::variant<VgmHeader, VgmFault> parseVgmHeader(
    std::span<const std::uint8_t, vgm::headerSize> bytes) {
    if (detectInputFormat(bytes) != InputFormat::Vgm)
        return VgmFault{"not a VGM file (no 'Vgm ' at its start)", 0};
    VgmHeader header;
    header.version = readLe32(bytes, vgm::versionField);
    if (!isBcd(header.version) || header.version < vgm::oldestVersion ||
        header.version > vgm::newestVersion)
        return VgmFault{"unknown VGM version " + hex(header.version) + " (known: 1.00 to " +
                            versionText(vgm::newestVersion) + ")",
                        vgm::versionField};
    header.endOfFile = absoluteOffset(bytes, vgm::eofOffsetField);
    if (header.endOfFile != 0 && header.endOfFile < vgm::headerSize)
        return VgmFault{"end-of-file offset " + hex(header.endOfFile) + " lies inside the header",
                        vgm::eofOffsetField};
    const std::uint32_t clock = readLe32(bytes, vgm::ym2413ClockField);
    header.ym2413Clock = clock & vgm::clockMask;
    if (header.ym2413Clock == 0)
        return VgmFault{"no YM2413 or VRC7 in this VGM (its YM2413 clock is 0)",
                        vgm::ym2413ClockField};
    header.vrc7 = header.version >= 0x151 && (clock & vgm::vrc7ClockBit) != 0;
    header.dualChip = (clock & vgm::dualChipBit) != 0;
    header.totalSamples = readLe32(bytes, vgm::totalSamplesField);
    header.loopSamples = readLe32(bytes, vgm::loopSamplesField);

    header.dataStart = vgm::headerSize;
    if (header.version >= 0x150 && readLe32(bytes, vgm::dataOffsetField) != 0)
        header.dataStart = absoluteOffset(bytes, vgm::dataOffsetField);
    const auto pastEnd = [&](std::uint64_t at) {
        return header.endOfFile != 0 && at >= header.endOfFile;
    };
    const std::string end = " lies past the end-of-file offset " + hex(header.endOfFile);
    if (header.dataStart < vgm::headerSize)
        return VgmFault{"data offset " + hex(header.dataStart) + " lies inside the header",
                        vgm::dataOffsetField};
    if (pastEnd(header.dataStart))
        return VgmFault{"data offset " + hex(header.dataStart) + end, vgm::dataOffsetField};

    header.gd3Start = absoluteOffset(bytes, vgm::gd3OffsetField);
    if (header.gd3Start != 0 && header.gd3Start < vgm::headerSize)
        return VgmFault{"GD3 tag offset " + hex(header.gd3Start) + " lies inside the header",
                        vgm::gd3OffsetField};
    if (pastEnd(header.gd3Start))
        return VgmFault{"GD3 tag offset " + hex(header.gd3Start) + end, vgm::gd3OffsetField};

    header.loopStart = absoluteOffset(bytes, vgm::loopOffsetField);
    if (header.loopStart != 0 && header.loopStart < header.dataStart)
        return VgmFault{"loop offset " + hex(header.loopStart) + " lies before the data at " +
                            hex(header.dataStart),
                        vgm::loopOffsetField};
    if (pastEnd(header.loopStart))
        return VgmFault{"loop offset " + hex(header.loopStart) + end, vgm::loopOffsetField};
    return header;
}

std::string Gd3Tag::track() const {
    return fields[TrackEnglish].empty() ? fields[TrackJapanese] : fields[TrackEnglish];
}
std::string Gd3Tag::game() const {
    return fields[GameEnglish].empty() ? fields[GameJapanese] : fields[GameEnglish];
}
std::string Gd3Tag::author() const {
    return fields[AuthorEnglish].empty() ? fields[AuthorJapanese] : fields[AuthorEnglish];
}

std::string gd3Summary(const Gd3Tag& tag) {
    std::string summary;
    if (const std::string track = tag.track(); !track.empty()) summary = "\"" + track + "\"";
    if (const std::string game = tag.game(); !game.empty())
        summary += (summary.empty() ? "from \"" : " from \"") + game + "\"";
    if (const std::string author = tag.author(); !author.empty())
        summary += (summary.empty() ? "by " : " by ") + author;
    return summary;
}

std::variant<std::uint32_t, VgmFault> parseGd3Head(
    std::span<const std::uint8_t, gd3HeadLength> head, std::uint64_t tagStart) {
    if (std::string_view(reinterpret_cast<const char*>(head.data()), gd3Magic.size()) != gd3Magic)
        return VgmFault{"no 'Gd3 ' at the GD3 tag offset", tagStart};
    return readLe32(head, 8);
}

Gd3Tag parseGd3Strings(std::span<const std::uint8_t> text) {
    Gd3Tag tag;
    std::size_t field = 0;
    std::uint32_t highSurrogate = 0;
    for (std::size_t at = 0; at + 1 < text.size() && field < Gd3Tag::fieldCount; at += 2) {
        const std::uint32_t unit = readLe16(text, at);
        std::string& out = tag.fields[field];
        if (unit == 0) {
            if (highSurrogate != 0) appendUtf8(out, 0xFFFD);
            highSurrogate = 0;
            ++field;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (highSurrogate != 0) appendUtf8(out, 0xFFFD);
            highSurrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            appendUtf8(out, highSurrogate != 0
                                ? 0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00)
                                : 0xFFFD);
            highSurrogate = 0;
        } else {
            if (highSurrogate != 0) appendUtf8(out, 0xFFFD);
            highSurrogate = 0;
            appendUtf8(out, unit);
        }
    }
    return tag;
}

std::string makeGd3(const Gd3Tag& tag) {
    std::string text;
    for (const std::string& field : tag.fields) {
        forEachCodePoint(field, [&text](std::uint32_t code) {
            if (code >= 0x10000) {
                code -= 0x10000;
                appendLe16(text, 0xD800 + (code >> 10));
                appendLe16(text, 0xDC00 + (code & 0x3FF));
            } else {
                appendLe16(text, code);
            }
        });
        appendLe16(text, 0);
    }
    std::string out(gd3Magic);
    appendLe32(out, 0x100);
    appendLe32(out, static_cast<std::uint32_t>(text.size()));
    return out + text;
}

}  // namespace vrc7opl
