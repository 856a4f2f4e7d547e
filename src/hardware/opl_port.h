#pragma once

#include <array>
#include <cstdint>

#include "hardware/port_bus.h"

namespace vrc7opl {

namespace port {
constexpr std::uint16_t oplIndex = 0x388;
constexpr std::uint16_t oplData = 0x389;
constexpr std::uint16_t mixerIndex = 0x224;  // Sound Blaster Pro mixer at base 0x220
constexpr std::uint16_t mixerData = 0x225;
}  // namespace port

// OPL2 operator offsets of channels 0..7: [channel][slot], slot 0 = modulator, 1 = carrier.
// The operator blocks run in threes (0-2, 8-10, 16-18), the carrier three above its modulator.
constexpr std::array<std::array<std::uint8_t, 2>, 8> OperatorOffsetTable{{
    {0x00, 0x03},
    {0x01, 0x04},
    {0x02, 0x05},
    {0x08, 0x0B},
    {0x09, 0x0C},
    {0x0A, 0x0D},
    {0x10, 0x13},
    {0x11, 0x14},
}};

// The system's only path to the sound card: fixed sequences of port writes, no reads.
class OplPort {
  public:
    explicit OplPort(PortBus& bus) : bus_(bus) {}

    void writeRegister(std::uint8_t reg, std::uint8_t value);
    void writeChannelRegister(std::uint8_t value, std::uint8_t base, std::uint8_t channel);
    void writeOperatorRegister(std::uint8_t value, std::uint8_t base, std::uint8_t channel,
                               std::uint8_t slot);
    void writeRhythmDepth(std::uint8_t value);
    void clearAllRegisters();
    void silenceChip();
    void setMixerFmVolume();

    PortBus& bus() { return bus_; }

  private:
    PortBus& bus_;
};

}  // namespace vrc7opl
