#pragma once

#include <cstddef>
#include <cstdint>

namespace vrc7opl {

// Where the card's rendered samples go: the audio device, a WAV file, a test's buffer.
class SampleSink {
  public:
    virtual ~SampleSink() = default;
    // Stereo 16-bit frames (interleaved left, right) at the chip's own rate, oplNativeRate.
    virtual void writeNative(const std::int16_t* stereo, std::size_t frames) = 0;
};

}  // namespace vrc7opl
