#pragma once

// Which translation plays each source chip's writes on the OPL2. The chip is looked up once per
// write, in a table, so that no handler asks which chip the run plays.

#include <cstdint>

#include "hardware/opl_port.h"
#include "hardware/sound_chip.h"
#include "translate/translation_state.h"

namespace vrc7opl {

struct ChipTranslation {
    SoundChip chip;
    // The run plays this chip from now on, at `clock` Hz where the file gives one (0: not said).
    // None for a chip the emulated card plays with a source of its own: the run never plays
    // as it.
    void (*begin)(TranslationState& state, std::uint32_t clock);
    // What the chip's translation adds to the OPL right after the start-up sweep.
    void (*afterStartUpSweep)(const TranslationState& state, OplPort& port);
    // One register write of the chip.
    void (*route)(TranslationState& state, OplPort& port, std::uint8_t reg, std::uint8_t value);
    // What silences the chip at the end of a run, besides the OPL's own sweep; none: nothing.
    void (*silence)(OplPort& port);
    // Whether a write to `reg` is the music's (the playback counts it); none: every write is.
    // The 2A03's region, which the reader writes first whatever the song, is not.
    bool (*isMusic)(std::uint8_t reg);
};

// The row of a chip; nothing for a chip that has none, whose writes are not played.
const ChipTranslation* chipTranslation(SoundChip chip);

// The chip's writes become OPL writes (the 2A03's go to the card's source of its own instead).
bool playsOnOpl(SoundChip chip);

// The run plays `chip` from now on (see ChipTranslation::begin); false when it does not play
// on the OPL.
bool beginChip(TranslationState& state, SoundChip chip, std::uint32_t clock);

// A write of `chip` to `reg` is the music's, not a set-up the reader makes of every file.
bool isMusicWrite(SoundChip chip, std::uint8_t reg);

// One write of `chip` through its translation; false, and nothing written, when it has none.
bool routeChipWrite(TranslationState& state, OplPort& port, SoundChip chip, std::uint8_t reg,
                    std::uint8_t value);

// The run's chip's addition to the OPL right after the start-up sweep.
void afterStartUpSweep(const TranslationState& state, OplPort& port);

// What silences `chip` besides the OPL's sweep (the 2A03's channels turned off).
void silenceChip(SoundChip chip, OplPort& port);

}  // namespace vrc7opl
