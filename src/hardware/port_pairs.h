#pragma once

#include <cstdint>

#include "hardware/registers.h"

namespace vrc7opl {

// The card's I/O ports of a register write: the index port selects the register, the data port
// writes it. For the outputs that speak ports (the ISA bus, the port log); nothing else makes
// port bytes.
struct PortPair {
    std::uint16_t index;
    std::uint16_t data;
};

// Bank 0: the OPL2's register set at 0x388/0x389; any other: an OPL3's second at 0x38A/0x38B.
constexpr PortPair oplPortPair(std::uint8_t bank) {
    return bank == 0 ? PortPair{port::oplIndex, port::oplData}
                     : PortPair{port::oplSecondIndex, port::oplSecondData};
}

constexpr PortPair mixerPortPair{port::mixerIndex, port::mixerData};

}  // namespace vrc7opl
