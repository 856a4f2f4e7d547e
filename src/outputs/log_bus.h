#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "hardware/port_bus.h"
#include "hardware/port_pairs.h"
#include "platform/clock.h"

namespace vrc7opl {

// Writes one line per port write that the card's ports would see: "%.6f %03X %02X" (seconds
// since start, port, byte), an index line and a data line for each register or mixer write.
// A source chip's writes have no port on the card: they are not logged.
// A log that can block (a FIFO, a pipe, a slow terminal) is waited on until a stop signal
// arrives; after it, one that takes nothing for a moment is given up, and its failure says that
// it lost writes.
class LogBus final : public PortBus {
  public:
    // Creates or truncates the log at `path`; `clock` gives the time column. A refusal is
    // the system's reason (errorNumber set); a stop signal that cuts the open short (a FIFO
    // with no reader) is an interrupted failure whose status is the signal's.
    static std::variant<std::unique_ptr<LogBus>, Failure> create(const std::string& path,
                                                                 Clock clock);
    // Takes ownership of an open descriptor; `path` names the log in the failure.
    LogBus(int fd, std::string path, Clock clock);
    ~LogBus() override;
    LogBus(const LogBus&) = delete;
    LogBus& operator=(const LogBus&) = delete;

    void writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) override;
    void writeMixer(std::uint8_t reg, std::uint8_t value) override;
    void flush() override;
    std::optional<Failure> failure() const override { return failure_; }
    // Flushes when a frame (1/60 s) has passed since the last flush, so that a file or device
    // that fails is known within a frame, not when the buffer fills at last.
    void frameEnd() override;

  private:
    void writePair(const PortPair& ports, std::uint8_t index, std::uint8_t value);
    void writeLine(std::uint16_t port, std::uint8_t value);
    void sendBuffered();

    int fd_;
    std::string path_;
    Clock clock_;
    std::string buffer_;
    std::optional<Failure> failure_;  // once set, the rest is dropped
    double lastFlush_ = 0;
};

}  // namespace vrc7opl
