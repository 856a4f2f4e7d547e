#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hardware/port_bus.h"
#include "options.h"
#include "outputs/dro_capture_bus.h"
#include "outputs/vgm_capture_bus.h"
#include "platform/failure.h"
#include "platform/music_time.h"
#include "platform/temporary_output.h"
#include "player/playback.h"

namespace vrc7opl {

// "cannot VERB 'PATH': REASON", the path made printable.
Failure cannot(const char* verb, const std::string& path, const std::string& reason);

// The port log beside any output, timed in the music's seconds: `music` is the music time so
// far. A stop signal during its open is the failure's interruption.
std::variant<std::unique_ptr<PortBus>, Failure> openPortLog(const std::string& path,
                                                            const Ticks& music);

class FadeSink;

// A render into a VGM, VGZ or DRO file: the register writes are captured as they are made, and no
// OPL core runs. The files are written under temporary names and renamed at the end.
class CaptureOutput final : public PortBus {
  public:
    explicit CaptureOutput(const RenderOptions& options) : options_(options) {}
    PortBus& portBus() { return *this; }
    // Makes the output file and the port log, if asked for; `music` is the music time so
    // far. Writes before it are dropped.
    // Capture files need no length ahead.
    static constexpr bool wantsLength = false;
    std::optional<Failure> create(const Ticks& music, std::optional<Ticks> length = {});

    // What the file drops of the input: the 2A03, whose writes no DRO can hold (a VGM holds
    // them beside the YM3812, as VGM 1.61's NES APU).
    std::optional<UnheardChips> unheard(const InputDescription& input,
                                        const std::string& fileName) const;
    // Why the input cannot be written at all, known before any of it is: a VGM or VGZ of a
    // song whose own length passes what the VGM header counts.
    std::optional<Failure> refusal(const InputDescription& input) const;

    // A GD3 tag to carry over into a VGM output (a DRO has no place for one).
    void setGd3(std::vector<std::uint8_t> tag);
    // Writes cannot fade: a looped song's last seconds play unfaded.
    FadeSink* fade() { return nullptr; }
    // The music has played to `music`.
    void toMusic(Ticks music);

    void writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) override;
    void writeMixer(std::uint8_t reg, std::uint8_t value) override;
    void writeSource(SoundChip chip, std::uint16_t reg, std::uint8_t value) override;
    void flush() override;
    std::optional<Failure> failure() const override;
    // The file that lost writes, once failure() has one.
    const std::string& failedPath() const;

    // The final sweep's decay after `music`, the file ended and put in place.
    std::optional<Failure> finish(Ticks music);

  private:
    // Calls `action` with the capture bus, whichever format it writes.
    // Calls `action` with the port log, if there is one, and then with the capture bus.
    template <typename Action>
    void onEveryBus(Action&& action) {
        if (portLog_) action(*portLog_);
        onCapture(action);
    }
    template <typename Action>
    auto onCapture(Action&& action) {
        if (vgm_) return action(*vgm_);
        if (dro_) return action(*dro_);
        return decltype(action(*vgm_))();
    }
    std::optional<Failure> captureFailure() const;

    RenderOptions options_;
    std::unique_ptr<TemporaryOutput> output_;
    std::unique_ptr<TemporaryOutput> uncompressed_;  // .vgz: the VGM before compression
    std::unique_ptr<VgmCaptureBus> vgm_;             // one of the two
    std::unique_ptr<DroCaptureBus> dro_;
    std::unique_ptr<PortBus> portLog_;
};

}  // namespace vrc7opl
