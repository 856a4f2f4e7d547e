#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "card/card_write.h"
#include "card/emulated_card.h"
#include "card/sample_sink.h"
#include "hardware/port_bus.h"

namespace vrc7opl {

// The card in virtual time: a write is applied at the current music position, after the card
// has rendered every sample before it into the sink. No thread, no clock. The host renders a
// long silence in slices, so that a stop signal is seen within one of them.
class VirtualCardBus final : public CardWriteBus {
  public:
    explicit VirtualCardBus(EmulatedCard& card) : card_(card) {}

    // Where the samples go, and a bus that gets every write as well (a port log); until this
    // is called, the samples are dropped.
    void connect(SampleSink& sink, std::unique_ptr<PortBus> portLog);

    void flush() override;
    std::optional<Failure> failure() const override {
        return portLog_ ? portLog_->failure() : std::nullopt;
    }

    // Moves the music position on; the samples up to it are rendered at the next write, or by
    // renderToPosition.
    void advanceTo(std::int64_t samplePosition) { position_ = samplePosition; }
    // Renders up to the music position in slices of at most sliceFrames, asking `stopCheck`
    // between them: false when it said stop, the rest left for later.
    bool renderToPosition(const std::function<bool()>& stopCheck = {});
    static constexpr std::int64_t sliceFrames = oplNativeRate / 10;  // 0.1 s of music
    std::int64_t position() const { return position_; }

  private:
    void take(const CardWrite& write) override;
    void renderTo(std::int64_t samplePosition);

    EmulatedCard& card_;
    SampleSink* sink_ = nullptr;
    std::unique_ptr<PortBus> portLog_;
    std::int64_t position_ = 0;
};

}  // namespace vrc7opl
