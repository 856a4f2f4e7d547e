/*
 * Copies text while replacing unsafe characters, one step per ASCII byte, malformed byte or whole
 * UTF-8 sequence. printableText lets utf8Sequence decode whatever is not ASCII and asks
 * isUnprintableCodePoint about the result.
 */
#include "platform/printable_text.h"

namespace vrc7opl {

namespace {
// The length of the well-formed UTF-8 sequence at `at` and its code point; 0 when there is none.
std::size_t utf8Sequence(std::string_view text, std::size_t at, std::uint32_t& code) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t extra = 0;
    // The smallest code point that needs this length: C0 AF decodes to 0x2F, below 0x80, and is
    // refused as overlong.
    std::uint32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, code = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, code = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, code = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    // The last byte lies at `at + extra`: E2 80 at the end of the text lacks its third byte and is
    // refused before any read past the end.
    if (at + extra >= text.size()) return 0;
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return extra + 1;
}
}  // namespace

bool isUnprintableCodePoint(std::uint32_t code) {
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
           code == 0x2028 || code == 0x2029;
}

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out += isUnprintableCodePoint(byte) ? '?' : static_cast<char>(byte);
            ++at;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = utf8Sequence(text, at, code);
        if (length == 0) {
            // Only this byte is consumed, so after a stray E2 the next byte, say 41, is still read
            // as 'A'.
            out += byte < 0xA0 ? '?' : static_cast<char>(byte);
            ++at;
            continue;
        }
        if (isUnprintableCodePoint(code))
            out += '?';
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace vrc7opl
