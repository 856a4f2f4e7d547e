#pragma once

#include <cstdint>
#include <vector>

namespace vrc7opl {

// The 2A03's writes (hardware/apu_2a03.h's registers) as VGM 1.61's NES APU commands: 0xB4 for
// each register the CPU writes; the sample memory of 0x22-0x24 gathered into NES APU RAM
// blocks, each put out whole before the command that follows it. A VGM player's APU fetches
// its DMC bytes from that RAM itself, so the card's 0x20 and the region's 0x21 write nothing.
class VgmApuCommands {
  public:
    // Appends to `out` what the write makes now.
    void write(std::uint16_t reg, std::uint8_t value, std::vector<std::uint8_t>& out);
    // Puts out the sample memory gathered: before a wait and at the end.
    void flush(std::vector<std::uint8_t>& out);
    // A command of the NES APU was put out: the file carries it (the region alone makes none).
    bool used() const { return used_; }
    // The header's NES APU clock, by the region written: 0 when unused.
    std::uint32_t clock() const;

  private:
    bool used_ = false;
    bool pal_ = false;
    std::uint32_t address_ = 0;  // the next sample byte's; past 0xFFFF when it ran off
    std::uint32_t blockStart_ = 0;
    std::vector<std::uint8_t> block_;
};

}  // namespace vrc7opl
