#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "formats/gd3.h"
#include "platform/music_time.h"

namespace vrc7opl {

// Writes the VGM this tool makes into an open file front to back, then its header: version
// 1.51 for the VRC7 at its own clock, the data right after the header, each wait of the input
// as its samples (one 0x62 per frame of a dump), then the end command and the GD3 tag if there
// is one.
struct Vrc7VgmWriter {
    std::FILE* file = nullptr;
    std::uint64_t dataLength = 0;
    Ticks music = 0;            // the input's waits so far
    std::uint64_t samples = 0;  // the file's waits so far: the music time, rounded once
    std::uint32_t rate = 60;    // the header's rate: 50 for a PAL song
    // Where the input's loop begins: the data written and the samples waited up to it.
    std::optional<std::uint64_t> loopDataAt;
    std::uint64_t loopSamplesAt = 0;

    bool begin();
    bool registerWrite(std::uint8_t reg, std::uint8_t value);
    // The music goes on by `length`.
    bool wait(Ticks length);
    // The loop begins with the next command written.
    void markLoop() {
        loopDataAt = dataLength;
        loopSamplesAt = samples;
    }
    // The end command, the tag, then the header with the lengths filled in.
    bool end(const std::optional<Gd3Tag>& gd3);
};

}  // namespace vrc7opl
