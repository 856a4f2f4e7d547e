#pragma once

#include <memory>
#include <optional>

#include "hardware/port_bus.h"

namespace vrc7opl {

// Writes to both buses, the log first: a log beside the card (or beside a real chip).
class TeeBus final : public PortBus {
  public:
    TeeBus(std::unique_ptr<PortBus> log, std::unique_ptr<PortBus> card)
        : log_(std::move(log)), card_(std::move(card)) {}
    void write(std::uint16_t port, std::uint8_t value) override {
        log_->write(port, value);
        card_->write(port, value);
    }
    void flush() override {
        log_->flush();
        card_->flush();
    }
    void suspend() override {
        log_->suspend();
        card_->suspend();
    }
    void resume() override {
        log_->resume();
        card_->resume();
    }
    std::optional<Failure> failure() const override {
        if (auto failure = log_->failure()) return failure;
        return card_->failure();
    }

  private:
    std::unique_ptr<PortBus> log_;
    std::unique_ptr<PortBus> card_;
};

}  // namespace vrc7opl
