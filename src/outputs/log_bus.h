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

  private:
    std::FILE* file_;
    Clock clock_;
    std::optional<Failure> failure_;
};

}  // namespace vrc7opl
