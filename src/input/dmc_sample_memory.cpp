/*
 * Works out which sample bytes a CPU write may set the DMC playing, and returns the register
 * writes that tell those bytes to a player without the console's memory. Each call predicts the
 * sample from the APU's state before the write plus the value being written, reads it in full and
 * compares it with what earlier calls told. One differing or untold byte sends the whole sample
 * again. Calls must therefore come in write order, each ahead of the APU taking its write.
 */
#include "input/dmc_sample_memory.h"

namespace vrc7opl {

namespace {
constexpr std::uint16_t dmcControl = 0x10;
constexpr std::uint16_t dmcAddress = 0x12;
constexpr std::uint16_t dmcLength = 0x13;
constexpr std::uint8_t dmcEnableBit = 0x10;
constexpr std::uint8_t dmcLoopBit = 0x40;

// The DMC's next address: past $FFFF it goes on at $8000.
constexpr std::uint16_t nextSampleAddress(std::uint16_t address) {
    return address == 0xFFFF ? 0x8000 : static_cast<std::uint16_t>(address + 1);
}
}  // namespace

std::vector<ApuRegisterWrite> DmcSampleMemory::before(const Apu2a03& apu, std::uint16_t reg,
                                                      std::uint8_t value, const Read& read) {
    const apu::Dmc& dmc = apu.dmc();
    // The APU still holds the old loop flag here, so a write to the control register is judged by
    // its own bit.
    const bool loop = reg == dmcControl ? (value & dmcLoopBit) != 0 : dmc.loop;
    const bool starts = (reg == apu::status && (value & dmcEnableBit) != 0) ||
                        ((reg == dmcControl || reg == dmcAddress || reg == dmcLength) && loop &&
                         dmc.bytesRemaining > 0);
    if (!starts) return {};
    // Value 0xFF gives 0xC000 + 255 * 64 = 0xFFC0, so only 64 bytes fit before the wrap to $8000.
    const std::uint16_t first =
        reg == dmcAddress ? static_cast<std::uint16_t>(0xC000 + value * 64) : dmc.sampleAddress;
    // Value 0 still means one byte; 0xFF means 255 * 16 + 1 = 4081.
    const std::uint16_t length =
        reg == dmcLength ? static_cast<std::uint16_t>(value * 16 + 1) : dmc.sampleLength;

    std::vector<std::uint8_t> bytes(length);
    bool changed = false;
    std::uint16_t address = first;
    for (std::uint8_t& byte : bytes) {
        byte = read(address);
        const std::size_t at = address - start;
        changed = changed || !known_[at] || told_[at] != byte;
        address = nextSampleAddress(address);
    }
    if (!changed) return {};

    std::vector<ApuRegisterWrite> writes;
    const auto place = [&writes](std::uint16_t at) {
        writes.push_back({apu::sampleAddressLow, static_cast<std::uint8_t>(at & 0xFF)});
        writes.push_back({apu::sampleAddressHigh, static_cast<std::uint8_t>(at >> 8)});
    };
    place(first);
    address = first;
    for (const std::uint8_t byte : bytes) {
        // Past $FFFF the told address would leave the RAM: it is told again at $8000.
        if (address == start && address != first) place(address);
        writes.push_back({apu::sampleByte, byte});
        // Recorded as sent, so the same sample started again yields no writes until a byte
        // changes.
        told_[address - start] = byte;
        known_[address - start] = true;
        address = nextSampleAddress(address);
    }
    return writes;
}

}  // namespace vrc7opl
