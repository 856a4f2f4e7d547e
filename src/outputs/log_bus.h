#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "hardware/port_bus.h"
#include "platform/clock.h"

namespace vrc7opl {

// Writes one line per port write: "%.6f %03X %02X" (seconds since start, port, byte).
class LogBus final : public PortBus {
  public:
    // Takes ownership of an open file; `clock` gives the time column.
    LogBus(std::FILE* file, Clock clock);
    ~LogBus() override;
    LogBus(const LogBus&) = delete;
    LogBus& operator=(const LogBus&) = delete;

    void write(std::uint16_t port, std::uint8_t value) override;
    void flush() override;
    std::optional<Failure> failure() const override { return failure_; }
    // Flushes when a frame (1/60 s) has passed since the last flush, so that a file or device
    // that fails is known within a frame, not when the buffer fills at last.
    void frameEnd() override;

  private:
    void noteFailure();

    std::FILE* file_;
    Clock clock_;
    std::optional<Failure> failure_;
    double lastFlush_ = 0;
};

}  // namespace vrc7opl
