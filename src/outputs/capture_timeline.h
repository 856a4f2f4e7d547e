#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/music_time.h"

namespace vrc7opl {

// A capture format's clock: the music position in its whole units (VGM samples, DRO
// milliseconds), and what the file has waited so far. Each wait is the distance from the
// start rounded once, so that rounding does not add up.
class CaptureTimeline {
  public:
    explicit CaptureTimeline(std::uint64_t unitsPerSecond) : unitsPerSecond_(unitsPerSecond) {}

    // The music position moves on (never back).
    void advanceTo(Ticks music) {
        target_ = std::max(target_, nearestUnitsAt(music, unitsPerSecond_));
    }
    // The units the file must wait now to reach the music position; counted as waited.
    std::uint64_t takeWait() {
        const std::uint64_t wait = target_ - waited_;
        waited_ = target_;
        return wait;
    }
    std::uint64_t waited() const { return waited_; }

  private:
    std::uint64_t unitsPerSecond_;
    std::uint64_t waited_ = 0;
    std::uint64_t target_ = 0;
};

}  // namespace vrc7opl
