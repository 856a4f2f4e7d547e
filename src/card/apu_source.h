#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "card/card_source.h"
#include "hardware/apu_2a03.h"

namespace vrc7opl {

// The console's mixer: the pulses' sum and the triangle, noise and DMC's, from the channels'
// outputs (pulses 0..15, triangle and noise 0..15, DMC 0..127) to a level of 0 to about 1.
// 0 where the sum is 0.
double apuPulseMix(int pulse1, int pulse2);
double apuTndMix(int triangle, int noise, int dmc);

// The mixer's level (0..1) on the card's 16-bit scale. A full-volume 50 % pulse swings the
// mixer by 0.149, +-0.075 after the console's coupling, here +-2000 (a 440 Hz one comes out at
// 1430 RMS). The card's row sets the balance against the VRC7 (card_sources.h).
inline constexpr float apuOutputScale = 26800;

// The 2A03 as a source of the card: the APU (its DMC fed through register 0x20, see
// apu_2a03.h) runs over each render's span, and the moments its channels' outputs change
// become band-limited steps of the mixer's level, then the console's output filters (high-pass
// at 90 Hz and 440 Hz, low-pass at 14 kHz). The steps are centred latencyFrames after the
// cycle they happen at, so a write is heard that much later than its position (0.24 ms).
class ApuSource final : public CardSource {
  public:
    explicit ApuSource(ApuRegion region = ApuRegion::Ntsc);

    // reg = address - $4000 (0x00-0x17), or the pseudo registers 0x20 (a DMC byte begins)
    // and 0x21 (region).
    void write(std::uint16_t reg, std::uint8_t value) override;
    void render(float* out, std::size_t frames) override;

    // Half the band-limited step's width, in samples.
    static constexpr int latencyFrames = 12;
    static constexpr int stepTaps = 2 * latencyFrames;
    // Sub-sample positions of a step. A CPU cycle is 1/36 of a sample; rounding it to 1/1024
    // keeps the timing error's products near -75 dB (1/256 left them at -63 dB).
    static constexpr int stepPhases = 1024;
    using StepTable = std::array<std::array<float, stepTaps>, stepPhases>;

  private:
    std::uint64_t cycleAt(std::int64_t sample) const;
    void noteOutputs();
    void addStep(std::uint64_t cycle, float delta);

    Apu2a03 apu_;
    const StepTable* steps_;
    ApuOutputs outputs_;
    float mixed_ = 0;            // the mixer's level at the APU's cycle
    std::int64_t position_ = 0;  // samples rendered
    // The time line's origin, moved when the region (and so the CPU clock) changes.
    std::int64_t originSample_ = 0;
    std::uint64_t originCycle_ = 0;
    // Steps waiting to be summed, for samples position_ on.
    std::vector<float> deltas_;
    double level_ = 0;  // the running sum of the steps: the band-limited mixer level
    float highPass90In_ = 0;
    float highPass90Out_ = 0;
    float highPass440Out_ = 0;
    float lowPassOut_ = 0;
};

}  // namespace vrc7opl
