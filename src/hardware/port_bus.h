#pragma once

#include <cstdint>
#include <optional>

#include "platform/failure.h"

namespace vrc7opl {

// Where the sound card's I/O port writes go: one byte to one port, in order. The seam between
// the programs and every output: the emulated card, the real chips, the log and the capture
// files each implement it.
class PortBus {
  public:
    virtual ~PortBus() = default;
    virtual void write(std::uint16_t port, std::uint8_t value) = 0;
    // Makes everything written so far reach its destination (file, device).
    // Safe to call more than once; the signal and failure paths call it too.
    virtual void flush() {}
    // Why not every write could be kept (a file write failed, the disk is full, the device is
    // gone); nothing while all is well. Up to date after flush().
    virtual std::optional<Failure> failure() const { return std::nullopt; }
    // Called before every frame wait: a backend that queues its writes on a slow line lets
    // them leave here, so that each frame's writes go out within their frame.
    virtual void frameEnd() {}
    // The run is being stopped (Ctrl+Z) and will be continued: nothing may sound meanwhile
    // (a real chip mutes every carrier), and the time stopped is no part of the music.
    virtual void suspend() {}
    // Continued after suspend(): the music goes on where it stopped.
    virtual void resume() {}
};

// No card present: the writes go nowhere.
class SilentBus final : public PortBus {
  public:
    void write(std::uint16_t, std::uint8_t) override {}
};

}  // namespace vrc7opl
