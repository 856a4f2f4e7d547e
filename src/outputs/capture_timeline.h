#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "hardware/registers.h"

namespace vrc7opl {

// A capture format's clock: the music position in its whole ticks (VGM samples, DRO
// milliseconds), and what the file has waited so far. Each wait is the distance from the
// start rounded once, so that rounding does not add up.
class CaptureTimeline {
  public:
    explicit CaptureTimeline(double ticksPerSecond) : ticksPerSecond_(ticksPerSecond) {}

    // The music position moves on (never back).
    void advanceTo(double seconds) {
        const auto position = std::llround(seconds * ticksPerSecond_);
        if (position > 0 && static_cast<std::uint64_t>(position) > target_)
            target_ = static_cast<std::uint64_t>(position);
    }
    // The ticks the file must wait now to reach the music position; counted as waited.
    std::uint64_t takeWait() {
        const std::uint64_t wait = target_ > waited_ ? target_ - waited_ : 0;
        waited_ = target_;
        return wait;
    }
    std::uint64_t waited() const { return waited_; }

  private:
    double ticksPerSecond_;
    std::uint64_t waited_ = 0;
    std::uint64_t target_ = 0;
};

// The OPL register writes in a stream of port writes: an index byte at 0x388 selects the
// register that the next data byte at 0x389 goes to; the mixer's ports carry none.
class OplWriteDecoder {
  public:
    // The register a data byte goes to; nothing for any other write.
    std::optional<std::uint8_t> registerOf(std::uint16_t port, std::uint8_t value) {
        if (port == port::oplIndex) index_ = value;
        if (port != port::oplData) return std::nullopt;
        return index_;
    }

  private:
    std::uint8_t index_ = 0;
};

}  // namespace vrc7opl
