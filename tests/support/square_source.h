#pragma once

// A toy chip for the card: a new source is a CardSource and one row of a table.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "card/card_sources.h"

namespace vrc7opl {

// A square wave of 994 Hz whose level is register 0's value times 64.
class SquareSource final : public CardSource {
  public:
    void write(std::uint16_t reg, std::uint8_t value) override {
        if (reg == 0) level_ = value * 64.0F;
    }
    void render(float* out, std::size_t frames) override {
        for (std::size_t i = 0; i < frames; ++i, ++phase_)
            out[i] = phase_ / 25 % 2 ? level_ : -level_;
    }

  private:
    float level_ = 0;
    std::size_t phase_ = 0;
};

// The card's table with the square standing in for the 2A03, at half gain left, a quarter right.
inline const CardSourceRow squareTable[] = {
    {SoundChip::Apu2a03,
     []() -> std::unique_ptr<CardSource> { return std::make_unique<SquareSource>(); },
     {0.5F, 0.25F}},
};

}  // namespace vrc7opl
