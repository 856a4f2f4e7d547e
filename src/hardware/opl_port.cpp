/*
 * Turns channel, operator and mixer requests into single bus writes; the OPL ones all pass through
 * writeRegister and so land in bank 0.
 */
#include "hardware/opl_port.h"

namespace vrc7opl {

void OplPort::writeRegister(std::uint8_t reg, std::uint8_t value) {
    bus_.writeRegister(0, reg, value);
}

void OplPort::writeChannelRegister(std::uint8_t value, std::uint8_t base, std::uint8_t channel) {
    writeRegister(static_cast<std::uint8_t>(base + channel), value);
}

void OplPort::writeOperatorRegister(std::uint8_t value, std::uint8_t base, std::uint8_t channel,
                                    std::uint8_t slot) {
    // Channel 3's carrier with base 0x40 lands on 0x40 + 0x0B = 0x4B. The table lookup is
    // unchecked, so channel must be 0..8 and slot 0 or 1.
    writeRegister(static_cast<std::uint8_t>(base + opl::OperatorOffsetTable[channel][slot]), value);
}

void OplPort::writeRhythmDepth(std::uint8_t value) { writeRegister(opl::rhythmDepth, value); }

void OplPort::clearAllRegisters() {
    // All 256 addresses, 0xFF included, unimplemented ones and 0xBD too.
    for (unsigned reg = 0; reg <= opl::lastRegister; ++reg)
        writeRegister(static_cast<std::uint8_t>(reg), 0);
}

void OplPort::silenceChip() { clearAllRegisters(); }

void OplPort::setMixerFmVolume() { bus_.writeMixer(mixer::fmVolume, mixer::fullVolume); }

}  // namespace vrc7opl
