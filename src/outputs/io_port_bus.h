#pragma once

#include <memory>
#include <string>
#include <variant>

#include "hardware/port_bus.h"
#include "outputs/carrier_levels.h"
#include "platform/port_io_calls.h"
#include "platform/spin_clock.h"

namespace vrc7opl {

// The sound card's own I/O ports: the OPL chip at 0x388/0x389 and the mixer at 0x224/0x225.
//
// After each OPL byte it reads the status port as the chip makers' own drivers do (6 reads
// after an index byte, 35 after a data byte, about 1 us each on an ISA bus), and where the
// clock shows that the reads were quicker than the chip's minimum, as on a fast bus, it waits
// out the rest.
class IoPortBus final : public PortBus {
  public:
    static constexpr int readsAfterIndex = 6;
    static constexpr int readsAfterData = 35;

    // Asks for the ports; the error text says what was refused and what would help.
    static std::variant<std::unique_ptr<IoPortBus>, Failure> open(PortIoCalls io, SpinClock clock);
    // Gives the ports back.
    ~IoPortBus() override;
    IoPortBus(const IoPortBus&) = delete;
    IoPortBus& operator=(const IoPortBus&) = delete;

    void write(std::uint16_t port, std::uint8_t value) override;
    void suspend() override;
    void resume() override;

  private:
    IoPortBus(PortIoCalls io, SpinClock clock) : io_(std::move(io)), clock_(std::move(clock)) {}
    void send(std::uint16_t port, std::uint8_t value);
    void sendPairs(const std::array<CarrierLevels::Pair, 9>& pairs);
    void settle(int reads, double minimumSeconds);

    PortIoCalls io_;
    SpinClock clock_;
    CarrierLevels levels_;
};

}  // namespace vrc7opl
