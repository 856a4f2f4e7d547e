#pragma once

#include <memory>
#include <span>

#include "card/card_source.h"
#include "hardware/sound_chip.h"

namespace vrc7opl {

// A chip that the card plays with a source of its own, beside its OPL: the source is made at
// the chip's first write, and mixed at `gain` until the card is told otherwise.
struct CardSourceRow {
    SoundChip chip;
    std::unique_ptr<CardSource> (*make)();
    StereoGain gain;
};

// The 2A03's factor in the mix by default (+8.3 dB): a full-volume 50 % pulse comes out as
// loud as the VRC7's full-volume pseudo-square (db_vrc7's custom patch, a square-like tone) in
// the chip set at the same pitch, as on the console (tests/card/apu_balance_test.cpp).
inline constexpr float apuBalanceGain = 2.6F;

// Every chip the card has a source for. A new source is its own file and one row here.
std::span<const CardSourceRow> cardSources();

}  // namespace vrc7opl
