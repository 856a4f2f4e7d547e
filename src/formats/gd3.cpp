/*
 * Converts GD3 tags between their UTF-16LE bytes and UTF-8 strings, and words a one-line summary.
 * Reading takes two steps: the head gives the length of the text that follows, then that text is
 * split into fields at its zero units. Writing goes the other way, building the text first because
 * the head states its size. Broken input in either encoding becomes U+FFFD instead of failing the
 * whole tag.
 */
#include "formats/gd3.h"

#include "formats/bytes.h"
#include "platform/printable_text.h"

namespace vrc7opl {

namespace {
void appendUtf8(std::string& out, std::uint32_t code) {
    // Text for a terminal: no control characters from the file, nor any that reorder or break
    // the line.
    if (isUnprintableCodePoint(code)) code = '?';
    // The lead byte tells the length and each later byte carries six bits: U+3042 becomes E3 81
    // 82.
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
        // All continuation bytes must lie within the text before any is read.
        ok = ok && at + extra < text.size();
        for (std::size_t i = 1; ok && i <= extra; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            ok = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        // Surrogate values are refused because makeGd3 would write them as half of a UTF-16 pair.
        if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            emit(0xFFFDu);
            // Moves on by one byte only, so that a valid character right after a broken lead byte
            // is not lost. A three-byte sequence cut to E3 81 gives two U+FFFD.
            ++at;
            continue;
        }
        emit(code);
        at += extra + 1;
    }
}
}  // namespace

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
    // The leading space goes in only when something stands before it: without a track, the summary
    // starts at from "Game".
    if (const std::string game = tag.game(); !game.empty())
        summary += (summary.empty() ? "from \"" : " from \"") + game + "\"";
    if (const std::string author = tag.author(); !author.empty())
        summary += (summary.empty() ? "by " : " by ") + author;
    return summary;
}

std::variant<std::uint32_t, Failure> parseGd3Head(std::span<const std::uint8_t, gd3HeadLength> head,
                                                  std::uint64_t tagStart) {
    // Bytes 4 to 7, the version, are not checked. The length at byte 8 is returned as the file
    // states it, so limiting it is up to the caller.
    if (std::string_view(reinterpret_cast<const char*>(head.data()), gd3Magic.size()) != gd3Magic)
        return vgmFailure("no 'Gd3 ' at the GD3 tag offset", tagStart);
    return readLe32(head, 8);
}

// Stops at the eleventh terminator or where the text ends, whichever comes first; an odd last byte
// is ignored, and a string without its terminator keeps what was decoded.
Gd3Tag parseGd3Strings(std::span<const std::uint8_t> text) {
    Gd3Tag tag;
    std::size_t field = 0;
    // The first half of a pair, held until its second half arrives; 0 when none is waiting. Any
    // other unit after it shows that it stood alone, and U+FFFD takes its place.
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
            // D83C DFB5 gives 0x10000 + 0xF000 + 0x3B5 = U+1F3B5.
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
                // The inverse of the pairing in parseGd3Strings: U+1F3B5 leaves 0xF3B5, whose
                // upper ten bits give D83C and lower ten DFB5.
                code -= 0x10000;
                appendLe16(text, static_cast<std::uint16_t>(0xD800 + (code >> 10)));
                appendLe16(text, static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
            } else {
                appendLe16(text, static_cast<std::uint16_t>(code));
            }
        });
        // Empty fields get their terminator too, since a string is known only by its position.
        appendLe16(text, 0);
    }
    std::string out(gd3Magic);
    appendLe32(out, 0x100);
    // Counted in bytes, terminators included: a tag with all fields empty has length 22.
    appendLe32(out, static_cast<std::uint32_t>(text.size()));
    return out + text;
}

}  // namespace vrc7opl
