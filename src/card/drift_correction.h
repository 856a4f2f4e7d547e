#pragma once

#include <cstddef>
#include <cstdint>

namespace vrc7opl {

struct StereoFrame {
    std::int16_t left;
    std::int16_t right;
};

// The device's clock and the system's differ a little, so the samples queued for the device
// slowly grow or shrink. The correction takes one frame fewer, or one more, now and then:
// a frame taken out is blended with the one after it, a frame put in is the mean of its two
// neighbours, so the wave bends instead of jumping, and no click is heard.
struct DriftCorrection {
    // One adjustment per this many frames played: about 4% faster or slower while it lasts,
    // enough to keep up with a device that runs 1-2% off (SDL's disk driver does); a real
    // device's few parts in a million need one now and then.
    static constexpr std::size_t interval = 24;
    // Frames still to take out (> 0) or put in (< 0).
    std::int64_t pending = 0;
    std::size_t sinceAdjustment = 0;
    StereoFrame last{0, 0};  // the frame played last
};

struct DriftStep {
    std::size_t consumed = 0;  // frames taken from `in`
    std::size_t produced = 0;  // frames written to `out`
};

// Plays up to `wanted` frames from `in` (`available` of them) into `out`, with the pending
// adjustments spread over them. Ends early when `in` runs out.
DriftStep correctDrift(DriftCorrection& drift, const StereoFrame* in, std::size_t available,
                       StereoFrame* out, std::size_t wanted);

}  // namespace vrc7opl
