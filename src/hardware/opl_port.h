#pragma once

#include <cstdint>

#include "hardware/port_bus.h"
#include "hardware/registers.h"

namespace vrc7opl {

// Where every OPL write of the programs starts: fixed sequences of register and mixer writes
// onto a PortBus (the OPL2's register set, bank 0), whichever output stands behind it; no
// reads.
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
