#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "formats/gd3.h"
#include "outputs/vgm_apu_commands.h"
#include "platform/music_time.h"

namespace vrc7opl {

// Writes the VGM this tool makes into an open file front to back, then its header: version
// 1.51 for the VRC7 at its own clock, the data right after the header, each wait of the input
// as its samples (one 0x62 per frame of a dump), then the end command and the GD3 tag if there
// is one. With the 2A03's writes beside the VRC7's, version 1.61 with the NES APU's clock too:
// the data move on to make room for its longer header (the file must be open for reading too).
struct Vrc7VgmWriter {
    std::FILE* file = nullptr;
    std::uint64_t dataLength = 0;
    Ticks music = 0;            // the input's waits so far
    std::uint64_t samples = 0;  // the file's waits so far: the music time, rounded once
    std::uint32_t rate = 60;    // the header's rate: 50 for a PAL song
    bool vrc7 = true;           // the header names the VRC7 (a 2A03-only song's does not)
    // Where the input's loop begins: the data written and the samples waited up to it.
    std::optional<std::uint64_t> loopDataAt;
    std::uint64_t loopSamplesAt = 0;
    VgmApuCommands apu;

    bool begin();
    bool registerWrite(std::uint8_t reg, std::uint8_t value);
    // One of the 2A03's writes (hardware/apu_2a03.h's registers).
    bool apuWrite(std::uint16_t reg, std::uint8_t value);
    // The music goes on by `length`: the file's wait is written before the next command.
    bool wait(Ticks length);
    // The loop begins with the next command written.
    bool markLoop();
    // The end command, the tag, then the header with the lengths filled in.
    bool end(const std::optional<Gd3Tag>& gd3);

  private:
    bool put(const std::vector<std::uint8_t>& commands);
    // The wait up to the music's time, rounded once.
    bool putWait();
    std::vector<std::uint8_t> commands_;
    bool joinWaits_ = false;
};

}  // namespace vrc7opl
