#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vrc7opl {

// Converts the card's stereo 16-bit samples from oplNativeRate to another rate with a
// band-limited (windowed-sinc) interpolator: a linear one would dull the sound. Streaming, and
// only half a filter (0.64 ms) behind its input, so that it adds next to nothing to the live
// latency (SDL's SDL_AudioStream holds back over 10 ms and releases its output in bursts).
// Output sample n is the input at time n / outputRate exactly: no shift in time.
class RateConverter {
  public:
    // How the converter is used: a file's writer converts long stretches at a time; a live
    // device a few milliseconds, between which the cache forgets what it does not use often.
    enum class Stretches { Long, Short };
    // nullptr for a rate outside 8,000..384,000. For long stretches, each filter of the
    // outputs' cycle is kept interpolated (up to 1 MiB), which saves half the work while it
    // stays in the cache; for short ones it would come from memory at every pass and cost
    // more than it saves (the live device's CPU rose by a sixth with it).
    static std::unique_ptr<RateConverter> create(int outputRate,
                                                 Stretches stretches = Stretches::Long);

    int outputRate() const { return outputRate_; }
    void put(const std::int16_t* stereo, std::size_t frames);
    // Takes up to `maxFrames` converted frames; returns how many.
    std::size_t take(std::int16_t* stereo, std::size_t maxFrames);
    // No more input: releases the output of the last half filter.
    void finish();

    // Hands everything ready so far to `sink(const std::int16_t*, std::size_t frames)`.
    template <typename Sink>
    void drainTo(Sink&& sink) {
        constexpr std::size_t blockFrames = 1024;
        std::int16_t block[2 * blockFrames];
        while (std::size_t n = take(block, blockFrames))
            sink(static_cast<const std::int16_t*>(block), n);
    }

    // Taps on each side of the interpolated point.
    static constexpr int halfTaps = 32;
    static constexpr int phases = 256;

  private:
    RateConverter(int outputRate, Stretches stretches);

    int outputRate_;
    bool passThrough_;
    std::vector<float> table_;  // (phases + 1) x (2 x halfTaps) coefficients
    // The outputs' positions between input frames repeat every outputRate / gcd outputs: where
    // that cycle is short enough, each of its filters, already interpolated between the table's
    // rows (the same sums, so the same samples), indexed by remainder / cycleStep_.
    std::vector<float> cycle_;
    std::int64_t cycleStep_ = 0;
    // The two sides apart, from frame inputBase_ on, so that each side's taps lie together.
    std::vector<float> left_;
    std::vector<float> right_;
    std::int64_t inputBase_ = 0;
    // The last frame whose sides differ: outputs whose taps all lie after it sum one side.
    std::int64_t lastUnequal_ = -1;
    std::int64_t nextOutput_ = 0;
    // Where output nextOutput_ lies in the input: frame nextWhole_ and nextRemainder_ /
    // outputRate_ of the next.
    std::int64_t nextWhole_ = 0;
    std::int64_t nextRemainder_ = 0;
    std::int64_t inputEnd_ = -1;  // frames put in all, once finished
};

}  // namespace vrc7opl
