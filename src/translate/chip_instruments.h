#pragma once

// The chip instrument set: the VRC7's own built-in instruments, and the VRC7 behaviours that
// an OPL2 only shows when it is told them.

#include <array>
#include <cstdint>

#include "hardware/opl_port.h"
#include "translate/frequency_key.h"
#include "translate/translation_state.h"

namespace vrc7opl {

// The VRC7's 15 built-in instruments as read out of the chip, bytes in the layout of
// registers 0x00..0x07. Row 0 stands for the custom patch and is never read.
constexpr std::array<Patch, 16> chipPatchRom{{
    {},
    {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27},
    {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12},
    {0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12},
    {0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27},
    {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},
    {0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4},
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07},
    {0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17},
    {0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01},
    {0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02},
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},
    {0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16},
    {0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02},
    {0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6},
    {0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06},
}};

// The VRC7 codes key scale level 0, 1, 2, 3 as 0, 1.5, 3, 6 dB per octave, the YM3812 as
// 0, 3, 1.5, 6: codes 1 and 2 trade places in bits 6-7; the other bits pass.
constexpr std::uint8_t recodeKsl(std::uint8_t levelByte) {
    const auto code = static_cast<std::uint8_t>(levelByte >> 6);
    const auto swapped = static_cast<std::uint8_t>((code & 1) << 1 | (code >> 1));
    return static_cast<std::uint8_t>((levelByte & 0x3F) | swapped << 6);
}

// The release rate a sustained key-off gets on the VRC7, whatever the patch says.
constexpr std::uint8_t sustainReleaseRate = 5;
// The release rate a percussive carrier (EG type 0) gets at a key-off without the sustain bit.
constexpr std::uint8_t percussiveReleaseRate = 7;

// Register 0x01 bit 5: the carrier holds at its sustain level while keyed on (EG type 1).
constexpr bool carrierSustained(const Patch& patch) { return (patch[1] & 0x20) != 0; }

// A patch's byte 6 or 7 with its sustain level (bits 4-7) as the OPL plays it: the VRC7's SL 15
// is 45 dB down, the OPL's 93 dB, so it becomes the OPL's SL 14 (42 dB).
constexpr std::uint8_t chipSustainLevel(std::uint8_t releaseByte) {
    return (releaseByte & 0xF0) == 0xF0 ? static_cast<std::uint8_t>(releaseByte & 0xEF)
                                        : releaseByte;
}

// The carrier's OPL 0x80 value for a patch (byte 7: sustain level, release rate) under the
// VRC7 0x20 + channel value `fnumHigh`. Keyed on it is the patch's. Keyed off with the sustain
// bit (bit 5) the note releases at the sustain rate; without it a percussive carrier releases
// at rate 7 and a sustained one at the patch's.
constexpr std::uint8_t chipCarrierRelease(const Patch& patch, std::uint8_t fnumHigh) {
    const bool keyOn = (fnumHigh & 0x10) != 0;
    const bool sustain = (fnumHigh & 0x20) != 0;
    const std::uint8_t own = chipSustainLevel(patch[7]);
    const auto level = static_cast<std::uint8_t>(own & 0xF0);
    if (keyOn) return own;
    if (sustain) return level | sustainReleaseRate;
    if (!carrierSustained(patch)) return level | percussiveReleaseRate;
    return own;
}

// A patch's byte 4 or 5 (attack rate, decay rate) as the OPL plays it. At the same rate the VRC7
// attacks about 1.5 times as fast (rate 4 reaches 90 % in 145 ms on the chip, 221 ms on the
// OPL); one rate up halves the OPL's time, which leaves it 1.3 times too fast instead, so
// rates 4 to 8, where the OPL is more than 1.41 times too slow, go one up.
constexpr std::uint8_t chipAttackDecay(std::uint8_t envelopeByte) {
    const auto attack = static_cast<std::uint8_t>(envelopeByte >> 4);
    if (attack < 4 || attack > 8) return envelopeByte;
    return static_cast<std::uint8_t>(envelopeByte + 0x10);
}

// The modulator's OPL 0x80 value (byte 6) under `fnumHigh`: the VRC7's modulator does not
// release at a key-off, so keyed off it holds (release rate 0); keyed on it has the patch's.
constexpr std::uint8_t chipModulatorRelease(const Patch& patch, std::uint8_t fnumHigh) {
    const bool keyOn = (fnumHigh & 0x10) != 0;
    const std::uint8_t own = chipSustainLevel(patch[6]);
    return keyOn ? own : static_cast<std::uint8_t>(own & 0xF0);
}

// What the chip set's rules need of the chip a song was written for: the built-in patches its
// instruments 1-15 play, the OPL's F-number and 0xB0 values for its 0x10 and 0x20 values, and
// how many of its channels play melody (a YM2413 in rhythm mode leaves 6-8 to its drums).
struct MelodyChip {
    const std::array<Patch, 16>* rom;
    OplFrequency (*frequency)(const TranslationState& state, std::uint8_t fnumLow,
                              std::uint8_t fnumHigh);
    std::uint8_t channelCount;
};

// The chip set's handlers (src/translate/instrument_handlers.cpp names each set's). A key-on of
// a note that may still sound (keyed off, its release not yet 47 dB down) is damped first, as
// on the VRC7: both operators release at rate 12 with the key off, and the key-on follows,
// through TranslationState::later, once the VRC7 would have damped it to -47 dB (0.1 ms a dB,
// under 5 ms). Writes to the channel in between keep the key off and renew what the damp's
// end sends.

// Right after the start-up sweep: enables waveform select (OPL 0x01 := 0x20); without it a
// YM3812 ignores the 0xE0 writes and never plays the VRC7's rectified sines.
void enableWaveformSelect(OplPort& port);

// Both operators of `channel` from its patch, without a key-off, so a sounding note goes on.
void programChipChannel(TranslationState& state, OplPort& port, const MelodyChip& chip,
                        std::uint8_t channel);

// A VRC7's: its built-in instruments, its clock, its six channels.
extern const MelodyChip vrc7Melody;

// A handler below for a VRC7 song, in the shape of the instrument sets' handler tables.
template <auto handler>
void onVrc7Write(TranslationState& state, OplPort& port, std::uint8_t address, std::uint8_t value) {
    handler(state, port, vrc7Melody, address, value);
}

// The handlers play the melody channels of `chip` (a VRC7's 0..5).

// 0x00..0x07: stores the custom byte and reprograms, at once and without a key-off,
// what it sets on every channel on instrument 0 that may still sound; the silent ones get the
// whole patch at their next key-on or 0x30 write.
void onChipCustomPatchWrite(TranslationState& state, OplPort& port, const MelodyChip& chip,
                            std::uint8_t index, std::uint8_t value);

// 0x30 + channel: the same instrument changes only the carrier's level (one write); a
// new one, or a custom patch changed while the channel was silent, reprograms both operators
// without a key-off, so a sounding note goes on (11 writes).
void onChipInstrumentVolumeWrite(TranslationState& state, OplPort& port, const MelodyChip& chip,
                                 std::uint8_t channel, std::uint8_t value);

// 0x10 + channel: as in the original set, but during a damp the key stays off.
void onChipFnumLowWrite(TranslationState& state, OplPort& port, const MelodyChip& chip,
                        std::uint8_t channel, std::uint8_t value);

// 0x20 + channel: as in the original set, after the modulator's and the carrier's
// release rates when the sustain bit or the key changes them (written first, so the release
// starts at those rates), and the F-number's low bits when the chip's clock moves them.
void onChipFnumHighWrite(TranslationState& state, OplPort& port, const MelodyChip& chip,
                         std::uint8_t channel, std::uint8_t value);

}  // namespace vrc7opl
