#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vrc7opl {

// The pieces of a DOSBox Raw OPL v2.0 file for one OPL2: a 26-byte header, the codemap (the
// register each index stands for), then (index, value) pairs. Two index values are not in
// the codemap: they code delays in milliseconds instead.

constexpr std::size_t droHeaderSize = 26;
// Every register an OPL2 has; an index has 7 bits, so no more than 128 fit.
constexpr std::size_t droCodemapSize = 123;
constexpr std::uint8_t droShortDelayCode = droCodemapSize;     // value + 1 ms
constexpr std::uint8_t droLongDelayCode = droCodemapSize + 1;  // (value + 1) x 256 ms

const std::array<std::uint8_t, droCodemapSize>& droCodemap();

// The codemap index of an OPL2 register; nothing for an address no OPL2 has.
std::optional<std::uint8_t> droCodemapIndex(std::uint8_t reg);

std::array<std::uint8_t, droHeaderSize> packDroHeader(std::uint32_t pairCount,
                                                      std::uint32_t lengthMs);

// Appends the delay pairs that wait `ms` milliseconds.
void appendDroDelay(std::vector<std::uint8_t>& out, std::uint64_t ms);

}  // namespace vrc7opl
