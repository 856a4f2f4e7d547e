#pragma once

// The registers this system reads from a VRC7 dump and writes to an OPL2 and its card.
//
// VRC7 (Konami), as the dump writes them; ch = channel 0..5 in bits 0-2
//
//  reg    | D7   | D6   | D5   | D4   | D3   | D2   | D1   | D0   |
//  -------+------+------+------+------+------+------+------+------+
//  00     | AM   | VIB  | EG   | KSR  |   MULT (modulator)        |  custom patch
//  01     | AM   | VIB  | EG   | KSR  |   MULT (carrier)          |
//  02     |  KSL (mod)  |      TL (modulator)                     |
//  03     |  KSL (car)  |  -   | DC   | DM   |   FB (modulator)   |
//  04, 05 |  AR (mod, car)            |  DR (mod, car)            |
//  06, 07 |  SL (mod, car)            |  RR (mod, car)            |
//  10+ch  |              F-number bits 0-7                        |
//  20+ch  |  -   |  -   | SUS  | KEY  |   BLOCK            | F8   |
//  30+ch  |  INSTRUMENT (0 = custom)  |  VOLUME (3 dB a step)     |
//
//  The group is reg & 0x30 and the channel reg & 7; bits 3, 6 and 7 of reg are not decoded.
//
// OPL2 (YM3812), first register set; op = operator offset, ch = channel 0..8
//
//  reg    | D7   | D6   | D5   | D4   | D3   | D2   | D1   | D0   |
//  -------+------+------+------+------+------+------+------+------+
//  01     |    test     | WSE  |             test               |
//  20+op  | AM   | VIB  | EG   | KSR  |   MULT                    |
//  40+op  |    KSL      |      TL (0.75 dB a step)                |
//  60+op  |  AR                       |  DR                       |
//  80+op  |  SL                       |  RR                       |
//  A0+ch  |              F-number bits 0-7                        |
//  B0+ch  |  -   |  -   | KEY  |   BLOCK            | F-num 9-8   |
//  BD     | AMD  | VIBD | RHY  | BD   | SD   | TOM  | TC   | HH   |
//  C0+ch  |  -   |  -   |  -   |  -   |   FB               | CON  |
//  E0+op  |  -   |  -   |  -   |  -   |  -   |  -   |   WS        |
//
// Sound Blaster Pro, base 0x220
//
//  port   | role                     mixer reg | D7 D6 D5 | D4 | D3 D2 D1 | D0 |
//  -------+------------------        ----------+----------+----+----------+----+
//  388    | OPL register index       26 (FM)   | left     | -  | right    | -  |
//  389    | OPL data                            (7 = full, 0 = off)
//  38A/B  | an OPL3's second set
//  224    | mixer register index
//  225    | mixer data

#include <array>
#include <cstdint>

namespace vrc7opl {

namespace vrc7 {
constexpr std::uint8_t groupMask = 0x30;
constexpr std::uint8_t channelMask = 0x07;

// Register groups.
constexpr std::uint8_t customPatch = 0x00;       // 0x00..0x07: the custom patch's bytes
constexpr std::uint8_t fnumLow = 0x10;           // + channel
constexpr std::uint8_t fnumHighKey = 0x20;       // + channel: F8, block, key, sustain
constexpr std::uint8_t instrumentVolume = 0x30;  // + channel

// The chip has six channels; a register number can still name channels 6 and 7.
constexpr std::uint8_t channelCount = 6;

// Register 0x20 + channel.
constexpr std::uint8_t fnumBit8 = 0x01;
constexpr int blockShift = 1;
constexpr std::uint8_t keyOn = 0x10;

// Register 0x30 + channel.
constexpr int instrumentShift = 4;
constexpr std::uint8_t volumeMask = 0x0F;

// Custom patch byte 3 (and the fixed patches' alike).
constexpr std::uint8_t carrierKslMask = 0xC0;
constexpr int carrierRectifyBit = 4;
constexpr int modulatorRectifyBit = 3;

constexpr std::uint8_t groupOf(std::uint8_t reg) { return reg & groupMask; }
constexpr std::uint8_t channelOf(std::uint8_t reg) { return reg & channelMask; }
}  // namespace vrc7

namespace opl {
constexpr std::uint8_t lastRegister = 0xFF;

// Register 0x01: test bits, and bit 5 lets the 0xE0 family choose waveforms other than sine.
constexpr std::uint8_t testWaveformEnable = 0x01;
constexpr std::uint8_t waveformSelectEnable = 0x20;

// Operator register families: base + OperatorOffsetTable entry.
constexpr std::uint8_t amVibEgKsrMult = 0x20;
constexpr std::uint8_t kslTotalLevel = 0x40;
constexpr std::uint8_t attackDecay = 0x60;
constexpr std::uint8_t sustainRelease = 0x80;
constexpr std::uint8_t waveform = 0xE0;

// Channel register families: base + channel.
constexpr std::uint8_t fnumLow = 0xA0;
constexpr std::uint8_t keyBlockFnumHigh = 0xB0;
constexpr std::uint8_t feedbackConnection = 0xC0;

constexpr std::uint8_t rhythmDepth = 0xBD;

// Register 0xBD: the deeper tremolo (AMD) and vibrato (VIBD), rhythm mode off.
constexpr std::uint8_t deepAmAndVibrato = 0xC0;
// Register 0xBD: rhythm mode on; bits 0-4 key the hi-hat, cymbal, tom, snare and bass drum.
constexpr std::uint8_t rhythmMode = 0x20;
constexpr std::uint8_t drumKeys = 0x1F;

// Register 0xC0 + channel: FB.
constexpr int feedbackShift = 1;
constexpr std::uint8_t feedbackMask = 0x0E;

// Register 0x20 + operator, the same on the VRC7: the MULT field's frequency multiple.
constexpr std::uint8_t multMask = 0x0F;
constexpr std::array<double, 16> multiple{0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};

// Slots of a two-operator channel.
constexpr std::uint8_t modulator = 0;
constexpr std::uint8_t carrier = 1;

// Operator offsets of channels 0..8: [channel][slot]. The operators run in threes (0-2, 8-10,
// 16-18), the carrier three above its modulator.
constexpr std::array<std::array<std::uint8_t, 2>, 9> OperatorOffsetTable{{
    {0x00, 0x03},
    {0x01, 0x04},
    {0x02, 0x05},
    {0x08, 0x0B},
    {0x09, 0x0C},
    {0x0A, 0x0D},
    {0x10, 0x13},
    {0x11, 0x14},
    {0x12, 0x15},
}};
}  // namespace opl

namespace port {
constexpr std::uint16_t oplIndex = 0x388;
constexpr std::uint16_t oplData = 0x389;
constexpr std::uint16_t oplSecondIndex = 0x38A;  // an OPL3's second register set
constexpr std::uint16_t oplSecondData = 0x38B;
constexpr std::uint16_t mixerIndex = 0x224;  // Sound Blaster Pro mixer at base 0x220
constexpr std::uint16_t mixerData = 0x225;
}  // namespace port

namespace mixer {
constexpr std::uint8_t fmVolume = 0x26;
constexpr std::uint8_t fullVolume = 0xFF;  // left and right fields at maximum
constexpr int leftShift = 5;
constexpr int rightShift = 1;
constexpr unsigned levelMask = 7;
}  // namespace mixer

}  // namespace vrc7opl
