/*
 * Builds the parts of a DRO file: the header, the codemap and the delay pairs. The codemap is laid
 * out once at compile time, and its inverse table is derived from it, so register-to-index lookups
 * always agree with the map handed out for the file. Delays share the index byte with registers,
 * using the two codes just past the last codemap index.
 */
#include "formats/dro.h"

#include <algorithm>

#include "formats/bytes.h"

namespace vrc7opl {

namespace {
constexpr std::uint8_t noIndex = 0xFF;
constexpr std::uint64_t longDelayUnit = 256;
constexpr std::uint64_t longDelayMaxUnits = 256;

// Fills exactly droCodemapSize entries: 4 + 1 + 5 x 18 + 9 + 9 + 1 + 9 = 123. One entry too many
// would stop the compile; one too few would leave a 0 at the end.
constexpr std::array<std::uint8_t, droCodemapSize> makeCodemap() {
    std::array<std::uint8_t, droCodemapSize> map{};
    std::size_t n = 0;
    for (unsigned reg = 0x01; reg <= 0x04; ++reg) map[n++] = static_cast<std::uint8_t>(reg);
    map[n++] = 0x08;
    // The operator registers: three blocks of six, at +0x00, +0x08 and +0x10.
    for (unsigned family : {0x20U, 0x40U, 0x60U, 0x80U, 0xE0U})
        for (unsigned block : {0x00U, 0x08U, 0x10U})
            for (unsigned op = 0; op < 6; ++op)
                map[n++] = static_cast<std::uint8_t>(family + block + op);
    for (unsigned channel = 0; channel < 9; ++channel)
        map[n++] = static_cast<std::uint8_t>(0xA0 + channel);
    for (unsigned channel = 0; channel < 9; ++channel)
        map[n++] = static_cast<std::uint8_t>(0xB0 + channel);
    map[n++] = 0xBD;
    for (unsigned channel = 0; channel < 9; ++channel)
        map[n++] = static_cast<std::uint8_t>(0xC0 + channel);
    return map;
}

constexpr std::array<std::uint8_t, droCodemapSize> codemap = makeCodemap();

constexpr std::array<std::uint8_t, 256> makeIndexTable() {
    std::array<std::uint8_t, 256> table{};
    // Indices end at 122, so 0xFF cannot be mistaken for one.
    for (auto& entry : table) entry = noIndex;
    for (std::size_t i = 0; i < codemap.size(); ++i)
        table[codemap[i]] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr std::array<std::uint8_t, 256> indexTable = makeIndexTable();

}  // namespace

const std::array<std::uint8_t, droCodemapSize>& droCodemap() { return codemap; }

std::optional<std::uint8_t> droCodemapIndex(std::uint8_t reg) {
    if (indexTable[reg] == noIndex) return std::nullopt;
    return indexTable[reg];
}

std::array<std::uint8_t, droHeaderSize> packDroHeader(std::uint32_t pairCount,
                                                      std::uint32_t lengthMs) {
    std::array<std::uint8_t, droHeaderSize> header{'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    putLe16(header, 8, 2);  // version 2.0
    putLe16(header, 10, 0);
    putLe32(header, 12, pairCount);
    putLe32(header, 16, lengthMs);
    header[20] = 0;  // OPL2
    header[21] = 0;  // interleaved pairs
    header[22] = 0;  // uncompressed
    header[23] = droShortDelayCode;
    header[24] = droLongDelayCode;
    header[25] = static_cast<std::uint8_t>(droCodemapSize);
    return header;
}

// Spends the wait on long pairs first, then one short pair for the rest; 0 ms appends nothing.
// 70000 ms gives long 255 (65536 ms), long 16 (4352 ms) and short 111 (112 ms).
void appendDroDelay(std::vector<std::uint8_t>& out, std::uint64_t ms) {
    while (ms >= longDelayUnit) {
        const std::uint64_t units = std::min(ms / longDelayUnit, longDelayMaxUnits);
        out.push_back(droLongDelayCode);
        // Stored less one, so that 256 units still fit a byte.
        out.push_back(static_cast<std::uint8_t>(units - 1));
        ms -= units * longDelayUnit;
    }
    if (ms > 0) {
        out.push_back(droShortDelayCode);
        out.push_back(static_cast<std::uint8_t>(ms - 1));
    }
}

}  // namespace vrc7opl
