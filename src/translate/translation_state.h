#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hardware/registers.h"
#include "hardware/sound_chip.h"
#include "platform/music_time.h"
#include "translate/instrument_set.h"

namespace vrc7opl {

// The last VRC7 values that later writes need, per channel.
struct ChannelShadowEntry {
    std::uint8_t fnumLow = 0;     // VRC7 0x10 + channel, as written
    std::uint8_t fnumHigh = 0;    // VRC7 0x20 + channel, all 8 bits as written
    std::uint8_t carrierKsl = 0;  // the carrier's OPL key scale level bits (0x40 bits 6-7)
    // Kept by the chip set and a YM2413 only: the chip starts every channel on instrument 0 at
    // volume 0. In a YM2413's rhythm mode channels 6-8 keep drum volumes in both.
    std::uint8_t instrument = 0;  // VRC7 0x30 + channel bits 4-7
    std::uint8_t volume = 0;      // VRC7 0x30 + channel bits 0-3
    bool keyedOnce = false;       // keyed on at least once: a release may still sound
    Ticks keyOffAt = 0;           // the music time of the last key-off
    Ticks dampEnd = 0;            // until then a damp holds the key off before a key-on
    // The custom patch changed while the channel (on instrument 0) was silent: its OPL
    // registers wait for its next key-on or instrument write.
    bool patchBehind = false;
    bool operator==(const ChannelShadowEntry&) const = default;
};
// Nine for a YM2413; a VRC7 uses the first six.
using ChannelShadow = std::array<ChannelShadowEntry, 9>;

// Eight bytes in the layout of VRC7 registers 0x00..0x07.
using Patch = std::array<std::uint8_t, 8>;
// Row 0 is the custom patch; rows 14 and 15 the original set's fixed ones; rows 1..13 are
// never read (the chip set reads its built-in patches from a table of its own).
using PatchTable = std::array<Patch, 16>;

// An OPL register write that the translation wants made a little after the write it
// translates (a note damped before it attacks again): `after` counts from that write.
struct LaterWrite {
    Ticks after = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    bool operator==(const LaterWrite&) const = default;
};

// Everything the translation keeps for one run; all zero at start.
struct TranslationState {
    ChannelShadow shadow{};
    PatchTable patches{};
    InstrumentSet instruments = InstrumentSet::Original;
    // The chip the song was written for, which the input tells at open (see
    // chip_translations.h): a VRC7, or a YM2413 (nine channels, a rhythm section, patches and a
    // clock of its own).
    SoundChip chip = SoundChip::Vrc7;
    // A YM2413's: its clock in Hz, and register 0x0E (rhythm mode and drum keys) as written.
    std::uint32_t ym2413Clock = 3579545;
    std::uint8_t rhythm = 0;
    // Handed to the playback core after each write, which sends them at their time.
    std::vector<LaterWrite> later;
    // The music time of the write being translated; the playback core sets it.
    Ticks now = 0;
};

}  // namespace vrc7opl
