#include "translate/chip_instruments.h"

#include <algorithm>
#include <cmath>

#include "translate/frequency_key.h"

namespace vrc7opl {

namespace {
using opl::carrier;
using opl::modulator;

OplFrequency vrc7Frequency(const TranslationState&, std::uint8_t fnumLow, std::uint8_t fnumHigh) {
    return {static_cast<std::uint8_t>((fnumLow * 2) & 0xFE), bValue(fnumLow, fnumHigh)};
}

const Patch& patchOf(const TranslationState& state, const MelodyChip& chip,
                     std::uint8_t instrument) {
    return instrument == 0 ? state.patches[0] : (*chip.rom)[instrument & 15];
}

std::uint8_t keyValue(const TranslationState& state, const MelodyChip& chip,
                      const ChannelShadowEntry& ch, std::uint8_t fnumHigh) {
    return chip.frequency(state, ch.fnumLow, fnumHigh).keyBlockFnumHigh;
}

// VRC7 volume steps are 3 dB, OPL total level steps 0.75 dB.
std::uint8_t carrierLevel(const ChannelShadowEntry& ch) {
    return static_cast<std::uint8_t>(ch.carrierKsl + ch.volume * 4);
}

bool keyedOn(std::uint8_t fnumHigh) { return (fnumHigh & vrc7::keyOn) != 0; }

// How far (dB) the OPL's carrier has released since the key-off, at the rate it releases
// with: the OPL's rate 1 takes 39.28 s for 96 dB, each step of the key-scaled rate (4 x rate
// + the key scale offset) a quarter of an octave faster, 2.4 ms at the fastest.
double releasedDecibels(const TranslationState& state, const MelodyChip& chip,
                        const ChannelShadowEntry& ch) {
    const Patch& p = patchOf(state, chip, ch.instrument);
    const int rate = chipCarrierRelease(p, ch.fnumHigh) & 0x0F;
    if (rate == 0) return 0;
    const int keyCode = (ch.fnumHigh >> 1 & 7) * 2 + (ch.fnumHigh & vrc7::fnumBit8);
    const int offset = (p[1] & 0x10) != 0 ? keyCode : keyCode >> 2;
    const int scaled = std::min(4 * rate + offset, 60);
    const double speed = (4 + (scaled & 3)) / 4.0 * std::exp2((scaled >> 2) - 1);
    return 96 * secondsAt(state.now - ch.keyOffAt) * speed / 39.28;
}

// The VRC7 damps a slot at rate 12 down to about -47 dB, some 0.1 ms a dB; a note released
// that far has nothing left to damp.
constexpr double dampFloorDecibels = 47;
constexpr double dampSecondsPerDecibel = 0.0001;
constexpr std::uint8_t dampReleaseRate = 12;

// How far the VRC7 would still damp the channel's released note (dB); 0 when it is silent.
double dampDepth(const TranslationState& state, const MelodyChip& chip,
                 const ChannelShadowEntry& ch) {
    if (!ch.keyedOnce || keyedOn(ch.fnumHigh)) return 0;
    return std::max(dampFloorDecibels - releasedDecibels(state, chip, ch), 0.0);
}

// The music time a damp of the channel's note takes from the level its release has reached,
// or 0 when the note is silent.
Ticks dampLength(const TranslationState& state, const MelodyChip& chip,
                 const ChannelShadowEntry& ch) {
    return static_cast<Ticks>(dampDepth(state, chip, ch) * dampSecondsPerDecibel *
                              static_cast<double>(ticksPerSecond));
}

bool damping(const TranslationState& state, const ChannelShadowEntry& ch) {
    return state.now < ch.dampEnd;
}

// Keyed on, being damped, or released less than the damp's depth.
bool mayStillSound(const TranslationState& state, const MelodyChip& chip,
                   const ChannelShadowEntry& ch) {
    return keyedOn(ch.fnumHigh) || damping(state, ch) || dampDepth(state, chip, ch) > 0;
}

std::uint8_t damped(std::uint8_t releaseByte) {
    return static_cast<std::uint8_t>((chipSustainLevel(releaseByte) & 0xF0) | dampReleaseRate);
}

// The channel's OPL 0x80 and 0xB0 values as they stand once any damp is over.
struct KeyValues {
    std::uint8_t modulatorRelease;
    std::uint8_t carrierRelease;
    std::uint8_t key;
};

KeyValues settledValues(const TranslationState& state, const MelodyChip& chip,
                        const ChannelShadowEntry& ch) {
    const Patch& p = patchOf(state, chip, ch.instrument);
    return {chipModulatorRelease(p, ch.fnumHigh), chipCarrierRelease(p, ch.fnumHigh),
            keyValue(state, chip, ch, ch.fnumHigh)};
}

// The values the OPL gets now: during a damp the key stays off and both operators release fast.
KeyValues currentValues(const TranslationState& state, const MelodyChip& chip,
                        const ChannelShadowEntry& ch) {
    if (!damping(state, ch)) return settledValues(state, chip, ch);
    const Patch& p = patchOf(state, chip, ch.instrument);
    return {damped(p[6]), damped(p[7]),
            keyValue(state, chip, ch, static_cast<std::uint8_t>(ch.fnumHigh & ~vrc7::keyOn))};
}

void askLater(TranslationState& state, std::uint8_t channel, Ticks due, const KeyValues& values) {
    const Ticks after = due - state.now;
    const auto& offsets = opl::OperatorOffsetTable[channel];
    state.later.push_back({after,
                           static_cast<std::uint8_t>(opl::sustainRelease + offsets[modulator]),
                           values.modulatorRelease});
    state.later.push_back({after, static_cast<std::uint8_t>(opl::sustainRelease + offsets[carrier]),
                           values.carrierRelease});
    state.later.push_back(
        {after, static_cast<std::uint8_t>(opl::keyBlockFnumHigh + channel), values.key});
}

// After a write that touches a damped channel: the damp's end sends what the channel stands
// at then. Of writes due at one time the last asked for is sent last, so this one wins.
void renewDampEnd(TranslationState& state, const MelodyChip& chip, std::uint8_t channel) {
    const ChannelShadowEntry& ch = state.shadow[channel];
    if (damping(state, ch)) askLater(state, channel, ch.dampEnd, settledValues(state, chip, ch));
}

// Sends to `channel` what byte `index` of its patch sets on the OPL, and nothing else.
void writePatchByte(TranslationState& state, OplPort& port, const MelodyChip& chip,
                    std::uint8_t channel, std::uint8_t index) {
    ChannelShadowEntry& ch = state.shadow[channel];
    const Patch& p = patchOf(state, chip, ch.instrument);
    switch (index) {
        case 0:
        case 1:
            port.writeOperatorRegister(p[index], opl::amVibEgKsrMult, channel, index);
            break;
        case 2:
            port.writeOperatorRegister(recodeKsl(p[2]), opl::kslTotalLevel, channel, modulator);
            break;
        case 3:
            ch.carrierKsl = recodeKsl(p[3]) & 0xC0;
            port.writeOperatorRegister(carrierLevel(ch), opl::kslTotalLevel, channel, carrier);
            port.writeChannelRegister(static_cast<std::uint8_t>((p[3] * 2) & 0x0E),
                                      opl::feedbackConnection, channel);
            // The rectified sine is the OPL's waveform 1 as it is. Its half-wave's DC, a third of
            // its peak, goes in the card's coupling (as in any AC-coupled output),
            // so a rectified carrier sounds some 2.3 dB below its raw level (instrument 8:
            // 2.5 dB); the translation has no part in that.
            port.writeOperatorRegister((p[3] >> 3) & 1, opl::waveform, channel, modulator);
            port.writeOperatorRegister((p[3] >> 4) & 1, opl::waveform, channel, carrier);
            break;
        case 4:
        case 5:
            port.writeOperatorRegister(chipAttackDecay(p[index]), opl::attackDecay, channel,
                                       static_cast<std::uint8_t>(index - 4));
            break;
        case 6:
            port.writeOperatorRegister(currentValues(state, chip, ch).modulatorRelease,
                                       opl::sustainRelease, channel, modulator);
            break;
        default:
            port.writeOperatorRegister(currentValues(state, chip, ch).carrierRelease,
                                       opl::sustainRelease, channel, carrier);
            break;
    }
}

}  // namespace

const MelodyChip vrc7Melody{&chipPatchRom, vrc7Frequency, vrc7::channelCount};

void enableWaveformSelect(OplPort& port) {
    port.writeRegister(opl::testWaveformEnable, opl::waveformSelectEnable);
}

void programChipChannel(TranslationState& state, OplPort& port, const MelodyChip& chip,
                        std::uint8_t channel) {
    state.shadow[channel].patchBehind = false;
    for (std::uint8_t index = 0; index < 8; ++index)
        writePatchByte(state, port, chip, channel, index);
}

void onChipCustomPatchWrite(TranslationState& state, OplPort& port, const MelodyChip& chip,
                            std::uint8_t index, std::uint8_t value) {
    index &= 7;
    state.patches[0][index] = value;
    // A silent channel is brought up to date when it next plays: a driver that rewrites the
    // patch every frame then costs the OPL's bus only the writes of the notes heard.
    for (std::uint8_t channel = 0; channel < chip.channelCount; ++channel) {
        ChannelShadowEntry& ch = state.shadow[channel];
        if (ch.instrument != 0) continue;
        if (!mayStillSound(state, chip, ch)) {
            ch.patchBehind = true;
            continue;
        }
        writePatchByte(state, port, chip, channel, index);
        renewDampEnd(state, chip, channel);
    }
}

void onChipInstrumentVolumeWrite(TranslationState& state, OplPort& port, const MelodyChip& chip,
                                 std::uint8_t channel, std::uint8_t value) {
    ChannelShadowEntry& ch = state.shadow[channel];
    const auto instrument = static_cast<std::uint8_t>(value >> 4);
    ch.volume = value & 0x0F;
    if (instrument == ch.instrument && !ch.patchBehind) {
        port.writeOperatorRegister(carrierLevel(ch), opl::kslTotalLevel, channel, carrier);
        return;
    }
    ch.instrument = instrument;
    programChipChannel(state, port, chip, channel);
    renewDampEnd(state, chip, channel);
}

void onChipFnumLowWrite(TranslationState& state, OplPort& port, const MelodyChip& chip,
                        std::uint8_t channel, std::uint8_t value) {
    ChannelShadowEntry& ch = state.shadow[channel];
    ch.fnumLow = value;
    port.writeChannelRegister(chip.frequency(state, ch.fnumLow, ch.fnumHigh).fnumLow, opl::fnumLow,
                              channel);
    port.writeChannelRegister(currentValues(state, chip, ch).key, opl::keyBlockFnumHigh, channel);
    renewDampEnd(state, chip, channel);
}

void onChipFnumHighWrite(TranslationState& state, OplPort& port, const MelodyChip& chip,
                         std::uint8_t channel, std::uint8_t value) {
    ChannelShadowEntry& ch = state.shadow[channel];
    if (keyedOn(value) && ch.patchBehind) programChipChannel(state, port, chip, channel);
    const KeyValues before = currentValues(state, chip, ch);
    const std::uint8_t fnumLowBefore = chip.frequency(state, ch.fnumLow, ch.fnumHigh).fnumLow;
    const bool keyOff = keyedOn(ch.fnumHigh) && !keyedOn(value);
    const bool keyOn = !keyedOn(ch.fnumHigh) && keyedOn(value);
    // A key-on of a note still sounding is damped first, as the VRC7 does; an OPL would attack
    // straight from the level the release has reached.
    if (const Ticks damp = keyOn ? dampLength(state, chip, ch) : 0; damp > 0) {
        // A damp cut short by this one still ends damped.
        if (damping(state, ch)) askLater(state, channel, ch.dampEnd, before);
        ch.dampEnd = state.now + damp;
    }
    if (keyOn) ch.keyedOnce = true;
    if (keyOff) ch.keyOffAt = state.now;
    ch.fnumHigh = value;
    const KeyValues after = currentValues(state, chip, ch);
    if (after.modulatorRelease != before.modulatorRelease)
        port.writeOperatorRegister(after.modulatorRelease, opl::sustainRelease, channel, modulator);
    if (after.carrierRelease != before.carrierRelease)
        port.writeOperatorRegister(after.carrierRelease, opl::sustainRelease, channel, carrier);
    // Away from the VRC7's clock bit 8 and the block can move the OPL's low F-number bits too.
    if (const std::uint8_t low = chip.frequency(state, ch.fnumLow, ch.fnumHigh).fnumLow;
        low != fnumLowBefore)
        port.writeChannelRegister(low, opl::fnumLow, channel);
    port.writeChannelRegister(after.key, opl::keyBlockFnumHigh, channel);
    renewDampEnd(state, chip, channel);
}

}  // namespace vrc7opl
