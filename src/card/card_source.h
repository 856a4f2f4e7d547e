#pragma once

#include <cstddef>
#include <cstdint>

namespace vrc7opl {

// The card's sample rate, the OPL chip's own: the 14.318 MHz card crystal / 288. Every source
// renders at it, so that one clock and one sample position serve them all.
constexpr int oplNativeRate = 49716;

// One sound source of the emulated card: a chip emulation that takes register writes at the
// card's current sample position and renders the samples between them. The card mixes its
// sources, each with a gain of its own.
class CardSource {
  public:
    virtual ~CardSource() = default;
    // A write to one of the source's registers, applied after every sample rendered so far.
    virtual void write(std::uint16_t reg, std::uint8_t value) = 0;
    // The next `frames` mono samples at oplNativeRate, on a 16-bit sample's scale (full scale
    // is +-32768), into `out`.
    virtual void render(float* out, std::size_t frames) = 0;
};

// Left and right factors of one source in the card's mix.
struct StereoGain {
    float left;
    float right;
    bool operator==(const StereoGain&) const = default;
};

}  // namespace vrc7opl
