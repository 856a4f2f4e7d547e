#pragma once

#include <cstdint>

#include "hardware/port_bus.h"
#include "hardware/sound_chip.h"

namespace vrc7opl {

// One write the card takes, as a value that can wait in a queue: to the OPL's registers, to
// the mixer, or to a chip the card plays with a source of its own.
struct CardWrite {
    enum class To : std::uint8_t { Opl, Mixer, Source };
    To to;
    SoundChip chip;     // To::Source only
    std::uint16_t reg;  // To::Opl: bank << 8 | register
    std::uint8_t value;
};

// The same write made again on `bus`.
inline void sendCardWrite(PortBus& bus, const CardWrite& write) {
    switch (write.to) {
        case CardWrite::To::Opl:
            bus.writeRegister(static_cast<std::uint8_t>(write.reg >> 8),
                              static_cast<std::uint8_t>(write.reg & 0xFF), write.value);
            break;
        case CardWrite::To::Mixer:
            bus.writeMixer(static_cast<std::uint8_t>(write.reg), write.value);
            break;
        case CardWrite::To::Source:
            bus.writeSource(write.chip, write.reg, write.value);
            break;
    }
}

// A bus in front of an emulated card: every write, whichever kind, comes to take() as one
// CardWrite.
class CardWriteBus : public PortBus {
  public:
    void writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) final {
        take({CardWrite::To::Opl, {}, static_cast<std::uint16_t>(bank << 8 | reg), value});
    }
    void writeMixer(std::uint8_t reg, std::uint8_t value) final {
        take({CardWrite::To::Mixer, {}, reg, value});
    }
    void writeSource(SoundChip chip, std::uint16_t reg, std::uint8_t value) final {
        take({CardWrite::To::Source, chip, reg, value});
    }

  protected:
    virtual void take(const CardWrite& write) = 0;
};

}  // namespace vrc7opl
