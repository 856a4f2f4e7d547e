/*
 * Scales stereo blocks by a falling gain on their way to the next sink; position_ counts frames
 * across calls, so the ramp runs on from block to block.
 */
#include "fade_sink.h"

#include <algorithm>

namespace vrc7opl {

void FadeSink::writeNative(const std::int16_t* stereo, std::size_t frames) {
    const std::int64_t end = position_ + static_cast<std::int64_t>(frames);
    if (!start_ || end <= *start_) {
        position_ = end;
        next_.writeNative(stereo, frames);
        return;
    }
    faded_.assign(stereo, stereo + 2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::int64_t into = position_ + static_cast<std::int64_t>(i) - *start_;
        if (into <= 0) continue;
        // With length_ 1000, the frame 250 past the start gets 0.75, turning 1000 into 750. A zero
        // length_ gives silence without dividing.
        const double gain =
            into >= length_ ? 0.0 : 1.0 - static_cast<double>(into) / static_cast<double>(length_);
        for (std::size_t c = 0; c < 2; ++c) {
            faded_[2 * i + c] = static_cast<std::int16_t>(faded_[2 * i + c] * gain);
        }
    }
    position_ = end;
    next_.writeNative(faded_.data(), frames);
}

}  // namespace vrc7opl
