#include "player/status_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/printable_text.h"

namespace vrc7opl {

namespace {
// Whole seconds as m:ss, or h:mm:ss from an hour on.
std::string clockText(Ticks at) {
    const std::uint64_t seconds = at / ticksPerSecond;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text;
}

// The columns a code point takes: two for the East Asian wide and full-width ranges (and the
// emoji most terminals draw wide), else one. Counting a narrow one as wide costs a column;
// the other way round would wrap the line.
int codePointColumns(std::uint32_t code) {
    constexpr std::pair<std::uint32_t, std::uint32_t> wide[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F},
        {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
    };
    for (const auto& [first, last] : wide)
        if (code >= first && code <= last) return 2;
    return 1;
}

// The bytes and columns of the character at the start of `text`: a well-formed UTF-8
// sequence whole, else one byte of one column.
std::pair<std::size_t, int> character(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 1 || length > text.size()) return {1, 1};
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return {1, 1};
        code = (code << 6) | (next & 0x3F);
    }
    return {length, codePointColumns(code)};
}

// The longest start of `text` that takes at most `room` columns, cut at a whole character.
std::string_view fitted(std::string_view text, std::size_t room) {
    std::size_t bytes = 0, used = 0;
    while (bytes < text.size()) {
        const auto [length, columns] = character(text.substr(bytes));
        if (used + static_cast<std::size_t>(columns) > room) break;
        bytes += length;
        used += static_cast<std::size_t>(columns);
    }
    return text.substr(0, bytes);
}
}  // namespace

std::string statusLine(Ticks elapsed, std::optional<Ticks> total, std::string_view title,
                       int columns) {
    const auto room = static_cast<std::size_t>(std::max(columns - 1, 1));
    std::string line = clockText(elapsed);
    // Where both times do not fit, the time played alone.
    if (total && line.size() + 3 + clockText(*total).size() <= room)
        line += " / " + clockText(*total);
    if (line.size() >= room) return line.substr(0, room);
    constexpr std::string_view gap = "  ";
    const std::string shownTitle = printableText(title);
    if (shownTitle.empty() || line.size() + gap.size() >= room) return line;
    const std::string_view cut = fitted(shownTitle, room - line.size() - gap.size());
    if (cut.empty()) return line;
    line += gap;
    line += cut;
    return line;
}

std::string statusTitle(const InputInfo& info) {
    const Gd3Tag tag = info.tags.value_or(Gd3Tag{});
    std::string title = tag.track();
    return title.empty() ? tag.game() : title;
}

}  // namespace vrc7opl
