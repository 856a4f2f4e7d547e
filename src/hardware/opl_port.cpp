#include "hardware/opl_port.h"

namespace vrc7opl {

namespace {
constexpr std::uint8_t rhythmDepthRegister = 0xBD;
constexpr std::uint8_t mixerFmVolumeRegister = 0x26;
constexpr std::uint8_t mixerFullVolume = 0xFF;  // left and right fields at maximum
}  // namespace

void OplPort::writeRegister(std::uint8_t reg, std::uint8_t value) {
    bus_.write(port::oplIndex, reg);
    bus_.write(port::oplData, value);
}

void OplPort::writeChannelRegister(std::uint8_t value, std::uint8_t base, std::uint8_t channel) {
    writeRegister(static_cast<std::uint8_t>(base + channel), value);
}

void OplPort::writeOperatorRegister(std::uint8_t value, std::uint8_t base, std::uint8_t channel,
                                    std::uint8_t slot) {
    writeRegister(static_cast<std::uint8_t>(base + OperatorOffsetTable[channel][slot]), value);
}

void OplPort::writeRhythmDepth(std::uint8_t value) { writeRegister(rhythmDepthRegister, value); }

void OplPort::clearAllRegisters() {
    // All 256 addresses, 0xFF included, unimplemented ones and 0xBD too.
    for (unsigned reg = 0; reg <= 0xFF; ++reg) writeRegister(static_cast<std::uint8_t>(reg), 0);
}

void OplPort::silenceChip() { clearAllRegisters(); }

void OplPort::setMixerFmVolume() {
    bus_.write(port::mixerIndex, mixerFmVolumeRegister);
    bus_.write(port::mixerData, mixerFullVolume);
}

}  // namespace vrc7opl
