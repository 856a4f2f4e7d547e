#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "hardware/port_bus.h"
#include "outputs/capture_file.h"
#include "outputs/capture_timeline.h"
#include "outputs/vgm_apu_commands.h"

namespace vrc7opl {

// Captures the OPL writes into a YM3812 VGM file: each write at the music position the host
// has moved to, the waits between them at 44,100 Hz. The mixer's writes are dropped (VGM has
// no mixer), and so are those to a second register set (the YM3812 has none). The 2A03's
// writes go beside them as the NES APU's (a file of version 1.61 then, with both clocks).
class VgmCaptureBus final : public PortBus {
  public:
    // Takes ownership of a seekable file open for writing at its start.
    explicit VgmCaptureBus(std::FILE* file);

    // A GD3 tag to end the file with: the whole block, "Gd3 " first.
    void setGd3(std::vector<std::uint8_t> tag) { gd3_ = std::move(tag); }
    // Moves the music position on; the wait is written before the next write, each one
    // counted from the start so that rounding does not add up.
    void advanceTo(Ticks music) { time_.advanceTo(music); }

    void writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) override;
    void writeSource(SoundChip chip, std::uint16_t reg, std::uint8_t value) override;
    void flush() override { file_.flush(); }
    std::optional<Failure> failure() const override { return file_.failure(); }

    // Waits up to the music position, ends the commands, adds the tag and fills in the
    // header's totals. Nothing when the file is whole, else why not.
    std::optional<Failure> finish();
    std::uint64_t samplesWaited() const { return time_.waited(); }

  private:
    void catchUp();
    void append(const std::vector<std::uint8_t>& commands);
    CaptureFile file_;
    std::vector<std::uint8_t> gd3_;
    std::vector<std::uint8_t> commands_;
    CaptureTimeline time_;  // in samples
    VgmApuCommands apu_;
};

}  // namespace vrc7opl
