#pragma once

#include <cstdint>

#include "hardware/port_bus.h"
#include "outputs/carrier_levels.h"

namespace vrc7opl {

// A real OPL2 on a line of its own (the card's ISA ports, a parallel port adapter, a serial
// board): it takes the first register set's writes and follows the carriers' levels, so that
// a stopped run mutes the chip and a continued one brings the notes back. Writes to a second
// register set are dropped: the OPL2 has none. A chip's output sends one register write in its
// own protocol.
class RealChipBus : public PortBus {
  public:
    void writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) final {
        if (bank != 0) return;
        levels_.note(reg, value);
        sendRegister(reg, value);
    }
    void suspend() override { sendPairs(levels_.muted()); }
    void resume() override { sendPairs(levels_.restored()); }

  protected:
    virtual void sendRegister(std::uint8_t reg, std::uint8_t value) = 0;

  private:
    void sendPairs(const std::array<CarrierLevels::Pair, 9>& pairs) {
        for (const CarrierLevels::Pair& pair : pairs) sendRegister(pair.reg, pair.value);
    }
    CarrierLevels levels_;
};

}  // namespace vrc7opl
