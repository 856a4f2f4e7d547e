#include "outputs/virtual_card_bus.h"

namespace vrc7opl {

void VirtualCardBus::connect(SampleSink& sink, std::unique_ptr<PortBus> portLog) {
    sink_ = &sink;
    portLog_ = std::move(portLog);
}

void VirtualCardBus::renderToPosition() {
    renderCardTo(card_, position_, [this](const std::int16_t* stereo, std::size_t frames) {
        if (sink_) sink_->writeNative(stereo, frames);
    });
}

void VirtualCardBus::write(std::uint16_t port, std::uint8_t value) {
    renderToPosition();
    applyPortWrite(card_, port, value);
    ++portWrites_;
    if (portLog_) portLog_->write(port, value);
}

void VirtualCardBus::flush() {
    if (portLog_) portLog_->flush();
}

}  // namespace vrc7opl
