#include "translate/ym2413.h"

#include <algorithm>

#include "translate/chip_instruments.h"

namespace vrc7opl {

namespace {
using opl::carrier;
using opl::modulator;

constexpr unsigned oplFnumMax = 1023;
constexpr unsigned blockMax = 7;

// A drum channel's patch (rhythm mode); the melody channels' the chip set reads.
const Patch& drumPatch(std::uint8_t channel) {
    return ym2413RhythmPatches[channel - ym2413::firstDrumChannel];
}

OplFrequency frequency(const TranslationState& state, std::uint8_t fnumLow, std::uint8_t fnumHigh) {
    return oplFrequency(fnumLow, fnumHigh, state.ym2413Clock);
}

// The melody channels as the chip set plays them: all nine, or 0-5 in rhythm mode.
MelodyChip melody(const TranslationState& state) {
    const bool rhythm = (state.rhythm & ym2413::rhythmOn) != 0;
    return {&ym2413PatchRom, frequency, rhythm ? ym2413::firstDrumChannel : ym2413::channelCount};
}

// Volume steps are 3 dB, OPL total level steps 0.75 dB. The hi-hat and the tom sound on
// their channels' modulators, at the volume the instrument nibble holds.
std::uint8_t drumModulatorLevel(const TranslationState& state, std::uint8_t channel) {
    const std::uint8_t patchLevel = recodeKsl(drumPatch(channel)[2]);
    if (channel == ym2413::firstDrumChannel) return patchLevel;
    return static_cast<std::uint8_t>((patchLevel & 0xC0) + state.shadow[channel].instrument * 4);
}

std::uint8_t carrierLevel(const ChannelShadowEntry& ch) {
    return static_cast<std::uint8_t>(ch.carrierKsl + ch.volume * 4);
}

// A drum's patch as it is, but for the recoded key scale levels. The drums keep their patches'
// attacks, sustain levels and releases: their keys are 0x0E's, which the VRC7 has not, so the
// chip set's key-on and key-off rules (the sustain bit, the held modulator, the damp) are the
// melody channels' only.
void programDrumChannel(TranslationState& state, OplPort& port, std::uint8_t channel) {
    ChannelShadowEntry& ch = state.shadow[channel];
    const Patch& p = drumPatch(channel);
    for (std::uint8_t index = 0; index < 8; ++index) {
        const std::uint8_t slot = index & 1;
        if (index == 2) {
            port.writeOperatorRegister(drumModulatorLevel(state, channel), opl::kslTotalLevel,
                                       channel, modulator);
        } else if (index == 3) {
            ch.carrierKsl = recodeKsl(p[3]) & 0xC0;
            port.writeOperatorRegister(carrierLevel(ch), opl::kslTotalLevel, channel, carrier);
            port.writeChannelRegister(
                static_cast<std::uint8_t>((p[3] << opl::feedbackShift) & opl::feedbackMask),
                opl::feedbackConnection, channel);
            constexpr std::array<int, 2> rectifyBit{vrc7::modulatorRectifyBit,
                                                    vrc7::carrierRectifyBit};
            for (std::uint8_t op : {modulator, carrier})
                port.writeOperatorRegister((p[3] >> rectifyBit[op]) & 1, opl::waveform, channel,
                                           op);
        } else {
            // Bytes 0 and 1 the multipliers, 4 and 5 attack and decay, 6 and 7 the releases.
            constexpr std::array<std::uint8_t, 8> family{
                opl::amVibEgKsrMult, opl::amVibEgKsrMult, 0, 0, opl::attackDecay, opl::attackDecay,
                opl::sustainRelease, opl::sustainRelease};
            port.writeOperatorRegister(p[index], family[index], channel, slot);
        }
    }
}

// Rhythm mode on: the drum patches go in before a key can sound them. Off: the drums stop
// before channels 6-8 take their melody patches back.
void onRhythm(TranslationState& state, OplPort& port, std::uint8_t value) {
    const bool wasOn = (state.rhythm & ym2413::rhythmOn) != 0;
    const bool on = (value & ym2413::rhythmOn) != 0;
    state.rhythm = value;
    if (on && !wasOn)
        for (std::uint8_t channel = ym2413::firstDrumChannel; channel < ym2413::channelCount;
             ++channel)
            programDrumChannel(state, port, channel);
    port.writeRhythmDepth(static_cast<std::uint8_t>(
        opl::deepAmAndVibrato | (on ? opl::rhythmMode | (value & opl::drumKeys) : 0)));
    if (wasOn && !on)
        for (std::uint8_t channel = ym2413::firstDrumChannel; channel < ym2413::channelCount;
             ++channel)
            programChipChannel(state, port, melody(state), channel);
}

void onFnumLow(TranslationState& state, OplPort& port, std::uint8_t channel, std::uint8_t value) {
    if (!isDrumChannel(state, channel))
        return onChipFnumLowWrite(state, port, melody(state), channel, value);
    ChannelShadowEntry& ch = state.shadow[channel];
    ch.fnumLow = value;
    const OplFrequency f = oplFrequency(ch.fnumLow, ch.fnumHigh, state.ym2413Clock);
    port.writeChannelRegister(f.fnumLow, opl::fnumLow, channel);
    port.writeChannelRegister(f.keyBlockFnumHigh, opl::keyBlockFnumHigh, channel);
}

// A drum channel's pitch; its release stays its patch's whatever the key and sustain bits.
// Away from the NTSC clock bit 8 and the block can move the F-number's low bits too.
void onFnumHigh(TranslationState& state, OplPort& port, std::uint8_t channel, std::uint8_t value) {
    if (!isDrumChannel(state, channel))
        return onChipFnumHighWrite(state, port, melody(state), channel, value);
    ChannelShadowEntry& ch = state.shadow[channel];
    const OplFrequency before = oplFrequency(ch.fnumLow, ch.fnumHigh, state.ym2413Clock);
    ch.fnumHigh = value;
    const OplFrequency f = oplFrequency(ch.fnumLow, ch.fnumHigh, state.ym2413Clock);
    if (f.fnumLow != before.fnumLow) port.writeChannelRegister(f.fnumLow, opl::fnumLow, channel);
    port.writeChannelRegister(f.keyBlockFnumHigh, opl::keyBlockFnumHigh, channel);
}

void onInstrumentVolume(TranslationState& state, OplPort& port, std::uint8_t channel,
                        std::uint8_t value) {
    if (!isDrumChannel(state, channel))
        return onChipInstrumentVolumeWrite(state, port, melody(state), channel, value);
    // Both nibbles are volumes; the bass drum's modulator keeps its patch's level.
    ChannelShadowEntry& ch = state.shadow[channel];
    ch.instrument = static_cast<std::uint8_t>(value >> vrc7::instrumentShift);
    ch.volume = value & vrc7::volumeMask;
    if (channel != ym2413::firstDrumChannel)
        port.writeOperatorRegister(drumModulatorLevel(state, channel), opl::kslTotalLevel, channel,
                                   modulator);
    port.writeOperatorRegister(carrierLevel(ch), opl::kslTotalLevel, channel, carrier);
}
}  // namespace

OplFrequency oplFrequency(std::uint8_t fnumLow, std::uint8_t fnumHigh, std::uint32_t clock) {
    const unsigned fnum = (fnumHigh & vrc7::fnumBit8) << 8 | fnumLow;
    unsigned block = (fnumHigh >> vrc7::blockShift) & blockMax;
    const std::uint64_t numerator = std::uint64_t{fnum} * 2 * clock;
    std::uint64_t denominator = ym2413::ntscClock;
    const auto rounded = [&] { return (numerator + denominator / 2) / denominator; };
    std::uint64_t oplFnum = rounded();
    for (; oplFnum > oplFnumMax && block < blockMax; ++block) {
        denominator *= 2;
        oplFnum = rounded();
    }
    oplFnum = std::min<std::uint64_t>(oplFnum, oplFnumMax);
    const bool key = (fnumHigh & vrc7::keyOn) != 0;
    return {static_cast<std::uint8_t>(oplFnum & 0xFF),
            static_cast<std::uint8_t>((key ? 0x20 : 0) | block << 2 | oplFnum >> 8)};
}

void playAsYm2413(TranslationState& state, std::uint32_t clock) {
    state.chip = SoundChip::Ym2413;
    state.ym2413Clock = clock != 0 ? clock : ym2413::ntscClock;
}

bool isDrumChannel(const TranslationState& state, std::uint8_t channel) {
    return channel >= ym2413::firstDrumChannel && (state.rhythm & ym2413::rhythmOn) != 0;
}

void routeYm2413Write(TranslationState& state, OplPort& port, std::uint8_t reg,
                      std::uint8_t value) {
    // The custom patch reaches the melody channels only; the drums keep theirs.
    if (reg < 0x08) return onChipCustomPatchWrite(state, port, melody(state), reg, value);
    if (reg == ym2413::rhythmControl) return onRhythm(state, port, value);
    const auto channel = static_cast<std::uint8_t>(reg & 0x0F);
    if (reg < 0x10 || reg > 0x3F || channel >= ym2413::channelCount) return;
    switch (vrc7::groupOf(reg)) {
        case vrc7::fnumLow:
            return onFnumLow(state, port, channel, value);
        case vrc7::fnumHighKey:
            return onFnumHigh(state, port, channel, value);
        default:
            return onInstrumentVolume(state, port, channel, value);
    }
}

}  // namespace vrc7opl
