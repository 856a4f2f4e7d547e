#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "outputs/real_chip_bus.h"
#include "platform/parport_calls.h"
#include "platform/spin_clock.h"

namespace vrc7opl {

// An OPL2LPT or OPL3LPT on a parallel port through ppdev. The byte goes on the data lines;
// three control register states strobe it in as an index or as data (the OPL3LPT's first
// register set; its second is never addressed). The adapters have no mixer: mixer writes are
// dropped. Each byte is followed by the chip's wait, on the clock.
class LptBus final : public RealChipBus {
  public:
    static constexpr std::array<std::uint8_t, 3> indexStrobe{0x0D, 0x09, 0x0D};
    static constexpr std::array<std::uint8_t, 3> dataStrobe{0x0C, 0x08, 0x0C};
    static constexpr double waitAfterIndexSeconds = 4e-6;
    static constexpr double waitAfterDataSeconds = 23e-6;

    // Opens and claims the port; `device` is the path, e.g. /dev/parport0. The error text
    // names the device, the reason and what would help.
    static std::variant<std::unique_ptr<LptBus>, Failure> open(const std::string& device,
                                                               ParportCalls calls, SpinClock clock);
    // Releases the port and closes it.
    ~LptBus() override;
    LptBus(const LptBus&) = delete;
    LptBus& operator=(const LptBus&) = delete;

    std::optional<Failure> failure() const override { return failure_; }

  private:
    LptBus(std::string name, int fd, ParportCalls calls, SpinClock clock)
        : name_(std::move(name)), fd_(fd), calls_(std::move(calls)), clock_(std::move(clock)) {}
    void sendRegister(std::uint8_t reg, std::uint8_t value) override;
    void send(std::uint8_t value, const std::array<std::uint8_t, 3>& strobe, double waitSeconds);

    std::string name_;  // "lpt:DEVICE"
    int fd_;
    ParportCalls calls_;
    SpinClock clock_;
    std::optional<Failure> failure_;  // once set, nothing more is sent
};

}  // namespace vrc7opl
