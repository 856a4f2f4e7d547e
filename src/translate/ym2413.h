#pragma once

// A YM2413 song played on the OPL2 as a YM2413: nine channels, each on the OPL2 channel of its
// number, the rhythm section on the OPL2's own, the YM2413's built-in patches and its clock.
// Its melody channels play with the chip set's rules (translate/chip_instruments.h), whatever
// instrument set the run was given: the YM2413's envelopes work as the VRC7's.
//
// YM2413, beyond the VRC7's registers; ch = channel 0..8
//
//  reg    | D7   | D6   | D5   | D4   | D3   | D2   | D1   | D0   |
//  -------+------+------+------+------+------+------+------+------+
//  0E     |  -   |  -   | RHY  | BD   | SD   | TOM  | TCY  | HH   |
//  36     |  INSTRUMENT (melody)       |  BD volume (rhythm)       |
//  37     |  INSTRUMENT / HH volume    |  VOLUME / SD volume       |
//  38     |  INSTRUMENT / TOM volume   |  VOLUME / CYM volume      |

#include <array>
#include <cstdint>

#include "hardware/opl_port.h"
#include "translate/frequency_key.h"
#include "translate/translation_state.h"

namespace vrc7opl {

namespace ym2413 {
constexpr std::uint8_t channelCount = 9;
constexpr std::uint8_t rhythmControl = 0x0E;
constexpr std::uint8_t rhythmOn = 0x20;
constexpr std::uint8_t drumKeys = 0x1F;  // BD, SD, TOM, TCY, HH: the OPL2's 0xBD order
// The channels the drums take in rhythm mode.
constexpr std::uint8_t firstDrumChannel = 6;
// The clock its F-numbers are written for on the OPL2 as they are (doubled), in Hz.
constexpr std::uint32_t ntscClock = 3579545;
}  // namespace ym2413

// The YM2413's 15 built-in instruments (row 0 stands for the custom patch and is never read),
// in the layout of registers 0x00..0x07.
constexpr std::array<Patch, 16> ym2413PatchRom{{
    {},
    {0x71, 0x61, 0x1E, 0x17, 0xD0, 0x78, 0x00, 0x17},
    {0x13, 0x41, 0x1A, 0x0D, 0xD8, 0xF7, 0x23, 0x13},
    {0x13, 0x01, 0x99, 0x00, 0xF2, 0xC4, 0x11, 0x23},
    {0x31, 0x61, 0x0E, 0x07, 0xA8, 0x64, 0x70, 0x27},
    {0x32, 0x21, 0x1E, 0x06, 0xE0, 0x76, 0x00, 0x28},
    {0x31, 0x22, 0x16, 0x05, 0xE0, 0x71, 0x00, 0x18},
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x10, 0x07},
    {0x23, 0x21, 0x2D, 0x14, 0xA2, 0x72, 0x00, 0x07},
    {0x61, 0x61, 0x1B, 0x06, 0x64, 0x65, 0x10, 0x17},
    {0x41, 0x61, 0x0B, 0x18, 0x85, 0xF7, 0x71, 0x07},
    {0x13, 0x01, 0x83, 0x11, 0xFA, 0xE4, 0x10, 0x04},
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},
    {0x61, 0x50, 0x0C, 0x05, 0xC2, 0xF5, 0x20, 0x42},
    {0x01, 0x01, 0x55, 0x03, 0xC9, 0x95, 0x03, 0x02},
    {0x61, 0x41, 0x89, 0x03, 0xF1, 0xE4, 0x40, 0x13},
}};

// The rhythm patches of channels 6, 7 and 8: the bass drum on both operators; the hi-hat
// (modulator) and snare (carrier); the tom (modulator) and cymbal (carrier).
constexpr std::array<Patch, 3> ym2413RhythmPatches{{
    {0x01, 0x01, 0x18, 0x0F, 0xDF, 0xF8, 0x6A, 0x6D},
    {0x01, 0x01, 0x00, 0x00, 0xC8, 0xD8, 0xA7, 0x48},
    {0x05, 0x01, 0x00, 0x00, 0xF8, 0xAA, 0x59, 0x55},
}};

// The OPL2's 0xA0 and 0xB0 values (F-number, block, key) for a YM2413 channel's 0x10 and 0x20
// values under `clock`: f = F-number × clock / 72 / 2^(19 − block). At the NTSC clock the
// F-number is doubled, as for the VRC7; another clock scales it, rounded, carrying into the
// block where it overflows (and holding at 1023 in block 7).
OplFrequency oplFrequency(std::uint8_t fnumLow, std::uint8_t fnumHigh, std::uint32_t clock);

// The run plays a YM2413 at `clock` Hz from now on.
void playAsYm2413(TranslationState& state, std::uint32_t clock);

// Whether a channel plays a drum now: 6 to 8 in rhythm mode.
bool isDrumChannel(const TranslationState& state, std::uint8_t channel);

// One YM2413 register write: 0x00..0x07, 0x0E and 0x10..0x38 play; the test register 0x0F and
// the addresses the YM2413 does not decode make no sound and leave no state.
void routeYm2413Write(TranslationState& state, OplPort& port, std::uint8_t reg, std::uint8_t value);

}  // namespace vrc7opl
