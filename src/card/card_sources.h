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

// Every chip the card has a source for. A new source is its own file and one row here.
std::span<const CardSourceRow> cardSources();

}  // namespace vrc7opl
