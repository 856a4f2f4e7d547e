#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "card/sample_sink.h"

namespace vrc7opl {

// Keeps every stereo frame it is given, in order.
struct RecordingSink final : SampleSink {
    std::vector<std::int16_t> samples;
    void writeNative(const std::int16_t* stereo, std::size_t frames) override {
        samples.insert(samples.end(), stereo, stereo + 2 * frames);
    }
};

}  // namespace vrc7opl
