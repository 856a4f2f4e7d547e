#pragma once

#include <cstdint>
#include <memory>

#include "card/emulated_card.h"
#include "card/wav_writer.h"
#include "hardware/port_bus.h"
#include "outputs/log_bus.h"

namespace vrc7opl {

// The card in virtual time: a write is applied at the current music position, after the card
// has rendered every sample before it into the WAV file. No thread, no clock.
class VirtualCardBus final : public PortBus {
  public:
    VirtualCardBus(EmulatedCard& card, WavWriter& wav, std::unique_ptr<LogBus> portLog)
        : card_(card), wav_(wav), portLog_(std::move(portLog)) {}

    void write(std::uint16_t port, std::uint8_t value) override;
    void flush() override;
    std::string failure() const override { return portLog_ ? portLog_->failure() : ""; }

    // Moves the music position on; the samples up to it are rendered at the next write.
    void advanceTo(std::int64_t samplePosition) { position_ = samplePosition; }
    // Renders up to the music position.
    void renderToPosition();
    std::int64_t position() const { return position_; }
    std::uint64_t portWrites() const { return portWrites_; }

  private:
    EmulatedCard& card_;
    WavWriter& wav_;
    std::unique_ptr<LogBus> portLog_;
    std::int64_t position_ = 0;
    std::uint64_t portWrites_ = 0;
};

}  // namespace vrc7opl
