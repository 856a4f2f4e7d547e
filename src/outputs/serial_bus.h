#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "outputs/real_chip_bus.h"
#include "platform/serial_calls.h"
#include "platform/spin_clock.h"

namespace vrc7opl {

// The serial line the board listens on: raw bytes at 115,200 baud, 8 data bits, no parity,
// one stop bit, no flow control, and nothing done to the bytes on the way.
termios rawBoardLine(termios attributes);

// An OPL2 Audio Board on a serial port: each OPL register write goes as two bytes, register
// then value. Mixer writes are dropped (the board has none). The line is slower than the
// chip, so no waits are added; frameEnd() waits until the frame's bytes have left.
class SerialBus final : public RealChipBus {
  public:
    // The board's own reset: a write of this value to this register, then the pause.
    static constexpr std::uint8_t resetRegister = 0xFF;
    static constexpr std::uint8_t resetValue = 0xA5;
    static constexpr double resetSeconds = 0.002;
    // Opening the port raises DTR, and an Arduino-based board reboots: its boot loader takes
    // 1 to 2 s, and whatever is sent meanwhile is lost. 0 is for boards that do not reset.
    static constexpr double defaultBootWaitSeconds = 2.0;
    // Once a stop signal has come, a line that takes no more bytes for this long is given up.
    static constexpr int stopGraceMs = 500;

    // Opens the line, sets it raw, waits `bootWaitSeconds` for the board to boot and resets
    // it; the error text names the device, the reason and what would help. A stop signal
    // during the wait is an interrupted open.
    static std::variant<std::unique_ptr<SerialBus>, Failure> open(
        const std::string& device, SerialCalls calls, SpinClock clock,
        double bootWaitSeconds = defaultBootWaitSeconds);
    // Lets the last bytes leave, puts the line's settings back and closes it.
    ~SerialBus() override;
    SerialBus(const SerialBus&) = delete;
    SerialBus& operator=(const SerialBus&) = delete;

    void flush() override { drain(); }
    std::optional<Failure> failure() const override { return failure_; }
    void frameEnd() override { drain(); }

  private:
    SerialBus(std::string name, int fd, SerialCalls calls, const termios& found)
        : name_(std::move(name)), fd_(fd), calls_(std::move(calls)), found_(found) {}
    void sendRegister(std::uint8_t reg, std::uint8_t value) override { sendPair(reg, value); }
    // False (and the failure set) when the line refused the bytes.
    bool sendPair(std::uint8_t reg, std::uint8_t value);
    bool drain();
    void fail(const char* what, int error);
    // False (and the failure set) when a stop signal came and the line takes nothing more.
    bool lineTakesMore();
    // A stop signal ended a wait on the line: the status is the signal's.
    void giveUp(int signo);

    std::string name_;  // "serial:DEVICE"
    int fd_;
    SerialCalls calls_;
    termios found_;                   // the line's settings before ours
    std::optional<Failure> failure_;  // once set, nothing more is sent
};

}  // namespace vrc7opl
