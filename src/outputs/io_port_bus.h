#pragma once

#include <memory>
#include <string>
#include <variant>

#include "outputs/real_chip_bus.h"
#include "platform/port_io_calls.h"
#include "platform/spin_clock.h"

namespace vrc7opl {

// The sound card's own I/O ports: the OPL chip at 0x388/0x389 and the mixer at 0x224/0x225.
//
// After each OPL byte it reads the status port as the chip makers' own drivers do (6 reads
// after an index byte, 35 after a data byte, about 1 us each on an ISA bus), and where the
// clock shows that the reads were quicker than the chip's minimum, as on a fast bus, it waits
// out the rest.
class IoPortBus final : public RealChipBus {
  public:
    static constexpr int readsAfterIndex = 6;
    static constexpr int readsAfterData = 35;

    // Asks for the ports; the error text says what was refused and what would help.
    static std::variant<std::unique_ptr<IoPortBus>, Failure> open(PortIoCalls io, SpinClock clock);
    // Gives the ports back.
    ~IoPortBus() override;
    IoPortBus(const IoPortBus&) = delete;
    IoPortBus& operator=(const IoPortBus&) = delete;

    void writeMixer(std::uint8_t reg, std::uint8_t value) override;

  private:
    IoPortBus(PortIoCalls io, SpinClock clock) : io_(std::move(io)), clock_(std::move(clock)) {}
    void sendRegister(std::uint8_t reg, std::uint8_t value) override;
    void settle(int reads, double minimumSeconds);

    PortIoCalls io_;
    SpinClock clock_;
};

}  // namespace vrc7opl
