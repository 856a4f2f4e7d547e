#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "card/sample_sink.h"

namespace vrc7opl {

// Passes the card's samples on, fading them linearly to silence over `length` samples from a
// position set during the render, as VGM players end a looped song.
class FadeSink final : public SampleSink {
  public:
    FadeSink(SampleSink& next, std::int64_t length) : next_(next), length_(length) {}

    // The native-rate position where the fade begins; samples before it pass unchanged.
    void startAt(std::int64_t position) { start_ = position; }
    bool started() const { return start_.has_value(); }
    // Samples the fade takes, for an end that has its own.
    void setLength(std::int64_t length) { length_ = length; }

    void writeNative(const std::int16_t* stereo, std::size_t frames) override;

  private:
    SampleSink& next_;
    std::int64_t length_;
    std::optional<std::int64_t> start_;
    std::int64_t position_ = 0;
    std::vector<std::int16_t> faded_;
};

}  // namespace vrc7opl
