#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "hardware/port_bus.h"
#include "outputs/capture_file.h"
#include "outputs/capture_timeline.h"

namespace vrc7opl {

// Captures the OPL writes into a DOSBox Raw OPL v2.0 file for one OPL2: each write at the
// music position the host has moved to, the delays between them in milliseconds. Writes to
// addresses no OPL2 has are dropped (they do nothing on the chip), and so are the mixer's and
// those to a second register set.
class DroCaptureBus final : public PortBus {
  public:
    // Takes ownership of a seekable file open for writing at its start.
    explicit DroCaptureBus(std::FILE* file);

    // Moves the music position on; the delay is written before the next write, each one
    // counted from the start so that rounding does not add up.
    void advanceTo(Ticks music) { time_.advanceTo(music); }

    void writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) override;
    void flush() override { file_.flush(); }
    std::optional<Failure> failure() const override { return file_.failure(); }

    // Waits up to the music position and fills in the header's pair count and length.
    // Nothing when the file is whole, else why not.
    std::optional<Failure> finish();
    std::uint64_t msWaited() const { return time_.waited(); }

  private:
    void catchUp();
    CaptureFile file_;
    std::vector<std::uint8_t> pairs_;
    CaptureTimeline time_;  // in milliseconds
};

}  // namespace vrc7opl
