#pragma once

#include <cstdint>
#include <optional>

#include "hardware/sound_chip.h"
#include "platform/failure.h"

namespace vrc7opl {

// Where the programs' writes go: OPL register writes, the card mixer's and those of a chip the
// card plays with a source of its own, in order. The seam between the programs and every
// output: the emulated card, the real chips, the log and the capture files each implement it.
// Only the outputs that speak I/O ports make port bytes of the writes (hardware/port_pairs.h).
class PortBus {
  public:
    virtual ~PortBus() = default;
    // One OPL register write. Bank 0 is the OPL2's register set (ports 0x388/0x389); bank 1
    // an OPL3's second set (0x38A/0x38B), which nothing writes yet.
    virtual void writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) = 0;
    // One write to the Sound Blaster Pro mixer (0x224/0x225); an output without a mixer drops
    // it.
    virtual void writeMixer(std::uint8_t /*reg*/, std::uint8_t /*value*/) {}
    // One write to a chip that the emulated card plays with a source of its own; an output
    // without such a card drops it.
    virtual void writeSource(SoundChip /*chip*/, std::uint16_t /*reg*/, std::uint8_t /*value*/) {}
    // Makes everything written so far reach its destination (file, device).
    // Safe to call more than once; the signal and failure paths call it too.
    virtual void flush() {}
    // Why not every write could be kept (a file write failed, the disk is full, the device is
    // gone); nothing while all is well. Up to date after flush().
    virtual std::optional<Failure> failure() const { return std::nullopt; }
    // Called before every frame wait: a backend that queues its writes on a slow line lets
    // them leave here, so that each frame's writes go out within their frame.
    virtual void frameEnd() {}
    // The run is being stopped (Ctrl+Z) and will be continued: nothing may sound meanwhile
    // (a real chip mutes every carrier), and the time stopped is no part of the music.
    virtual void suspend() {}
    // Continued after suspend(): the music goes on where it stopped.
    virtual void resume() {}
};

// No card present: the writes go nowhere.
class SilentBus final : public PortBus {
  public:
    void writeRegister(std::uint8_t, std::uint8_t, std::uint8_t) override {}
};

}  // namespace vrc7opl
