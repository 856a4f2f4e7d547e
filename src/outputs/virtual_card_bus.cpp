/*
 * Renders the emulated card lazily: moving the position costs nothing until a write or
 * renderToPosition makes the card catch up.
 */
#include "outputs/virtual_card_bus.h"

#include <algorithm>

namespace vrc7opl {

void VirtualCardBus::connect(SampleSink& sink, std::unique_ptr<PortBus> portLog) {
    sink_ = &sink;
    portLog_ = std::move(portLog);
}

void VirtualCardBus::renderTo(std::int64_t samplePosition) {
    renderCardTo(card_, samplePosition, [this](const std::int16_t* stereo, std::size_t frames) {
        if (sink_) sink_->writeNative(stereo, frames);
    });
}

bool VirtualCardBus::renderToPosition(const std::function<bool()>& stopCheck) {
    while (card_.position < position_) {
        renderTo(std::min(position_, card_.position + sliceFrames));
        // With 2.5 slices to go, the card stops at 1, 2 and 2.5; stopCheck is asked after the
        // first two only, so a finished render returns true.
        if (card_.position < position_ && stopCheck && stopCheck()) return false;
    }
    return true;
}

void VirtualCardBus::take(const CardWrite& write) {
    renderTo(position_);
    applyCardWrite(card_, write);
    if (portLog_) sendCardWrite(*portLog_, write);
}

void VirtualCardBus::flush() {
    if (portLog_) portLog_->flush();
}

}  // namespace vrc7opl
