#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct _SDL_AudioStream;

// Converts the card's stereo 16-bit samples from oplNativeRate to another rate with SDL's
// band-limited resampler (a linear one would dull the sound). Streaming: put blocks in, take
// what is ready; finish() releases the filter's tail at the end.
class RateConverter {
  public:
    // nullptr when SDL cannot make the stream.
    static std::unique_ptr<RateConverter> create(int outputRate);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    int outputRate() const { return outputRate_; }
    void put(const std::int16_t* stereo, std::size_t frames);
    // Takes up to `maxFrames` converted frames; returns how many.
    std::size_t take(std::int16_t* stereo, std::size_t maxFrames);
    void finish();

    // Hands everything ready so far to `sink(const std::int16_t*, std::size_t frames)`.
    template <typename Sink>
    void drainTo(Sink&& sink) {
        constexpr std::size_t blockFrames = 1024;
        std::int16_t block[2 * blockFrames];
        while (std::size_t n = take(block, blockFrames))
            sink(static_cast<const std::int16_t*>(block), n);
    }

  private:
    RateConverter(_SDL_AudioStream* stream, int outputRate)
        : stream_(stream), outputRate_(outputRate) {}
    _SDL_AudioStream* stream_;
    int outputRate_;
};
