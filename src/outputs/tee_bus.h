/*
 * Passes each call it overrides to two buses it owns, the log before the card. A real chip's bus
 * may wait inside a write, so this order keeps that wait from delaying the log's entry for the
 * same write.
 */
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
    void writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) override {
        log_->writeRegister(bank, reg, value);
        card_->writeRegister(bank, reg, value);
    }
    void writeMixer(std::uint8_t reg, std::uint8_t value) override {
        log_->writeMixer(reg, value);
        card_->writeMixer(reg, value);
    }
    void writeSource(SoundChip chip, std::uint16_t reg, std::uint8_t value) override {
        log_->writeSource(chip, reg, value);
        card_->writeSource(chip, reg, value);
    }
    void flush() override {
        log_->flush();
        card_->flush();
    }
    std::optional<Failure> failure() const override {
        // If both have failed, only the log's failure is reported. A failure on one side does not
        // stop the calls to the other.
        if (auto failure = log_->failure()) return failure;
        return card_->failure();
    }
    void frameEnd() override {
        log_->frameEnd();
        card_->frameEnd();
    }
    void suspend() override {
        // A real chip mutes itself inside its own suspend(), so those register writes do not pass
        // through writeRegister() here.
        log_->suspend();
        card_->suspend();
    }
    void resume() override {
        log_->resume();
        card_->resume();
    }

  private:
    // Members are destroyed in reverse order, so the card's bus goes before the log.
    std::unique_ptr<PortBus> log_;
    std::unique_ptr<PortBus> card_;
};

}  // namespace vrc7opl
