#include "translate/ym2413.h"

#include <algorithm>

#include "translate/chip_instruments.h"

namespace vrc7opl {

namespace {
using opl::carrier;
using opl::modulator;

constexpr unsigned oplFnumMax = 1023;
constexpr unsigned blockMax = 7;

const Patch& patchOf(const TranslationState& state, std::uint8_t channel) {
    if (isDrumChannel(state, channel))
        return ym2413RhythmPatches[channel - ym2413::firstDrumChannel];
    const std::uint8_t instrument = state.shadow[channel].instrument;
    return instrument == 0 ? state.patches[0] : ym2413PatchRom[instrument & 15];
}

// Volume steps are 3 dB, OPL total level steps 0.75 dB. In rhythm mode the hi-hat and the
// tom sound on their channels' modulators, at the volume the instrument nibble holds.
std::uint8_t modulatorLevel(const TranslationState& state, std::uint8_t channel) {
    const std::uint8_t patchLevel = recodeKsl(patchOf(state, channel)[2]);
    if (!isDrumChannel(state, channel) || channel == ym2413::firstDrumChannel) return patchLevel;
    return static_cast<std::uint8_t>((patchLevel & 0xC0) + state.shadow[channel].instrument * 4);
}

std::uint8_t carrierLevel(const ChannelShadowEntry& ch) {
    return static_cast<std::uint8_t>(ch.carrierKsl + ch.volume * 4);
}

// A drum's release is its patch's; the sustain bit is a melody channel's.
std::uint8_t carrierRelease(const TranslationState& state, std::uint8_t channel,
                            std::uint8_t fnumHigh) {
    const Patch& p = patchOf(state, channel);
    return isDrumChannel(state, channel) ? p[7] : chipCarrierRelease(p, fnumHigh);
}

// Sends to `channel` what byte `index` of its patch sets on the OPL, and nothing else.
void writePatchByte(TranslationState& state, OplPort& port, std::uint8_t channel,
                    std::uint8_t index) {
    ChannelShadowEntry& ch = state.shadow[channel];
    const Patch& p = patchOf(state, channel);
    const std::uint8_t slot = index & 1;
    if (index == 2) {
        port.writeOperatorRegister(modulatorLevel(state, channel), opl::kslTotalLevel, channel,
                                   modulator);
    } else if (index == 3) {
        ch.carrierKsl = recodeKsl(p[3]) & 0xC0;
        port.writeOperatorRegister(carrierLevel(ch), opl::kslTotalLevel, channel, carrier);
        port.writeChannelRegister(
            static_cast<std::uint8_t>((p[3] << opl::feedbackShift) & opl::feedbackMask),
            opl::feedbackConnection, channel);
        constexpr std::array<int, 2> rectifyBit{vrc7::modulatorRectifyBit, vrc7::carrierRectifyBit};
        for (std::uint8_t op : {modulator, carrier})
            port.writeOperatorRegister((p[3] >> rectifyBit[op]) & 1, opl::waveform, channel, op);
    } else if (index == 7) {
        port.writeOperatorRegister(carrierRelease(state, channel, ch.fnumHigh), opl::sustainRelease,
                                   channel, carrier);
    } else {
        // Bytes 0 and 1 the multipliers, 4 and 5 attack and decay, 6 the modulator's release.
        constexpr std::array<std::uint8_t, 8> family{
            opl::amVibEgKsrMult, opl::amVibEgKsrMult, 0, 0, opl::attackDecay,
            opl::attackDecay,    opl::sustainRelease, 0};
        port.writeOperatorRegister(p[index], family[index], channel, slot);
    }
}

// Both operators of `channel` from its patch, without a key-off, so a sounding note goes on.
void programChannel(TranslationState& state, OplPort& port, std::uint8_t channel) {
    for (std::uint8_t index = 0; index < 8; ++index) writePatchByte(state, port, channel, index);
}

void onCustomPatch(TranslationState& state, OplPort& port, std::uint8_t index, std::uint8_t value) {
    index &= 7;
    state.patches[0][index] = value;
    for (std::uint8_t channel = 0; channel < ym2413::channelCount; ++channel)
        if (!isDrumChannel(state, channel) && state.shadow[channel].instrument == 0)
            writePatchByte(state, port, channel, index);
}

// Rhythm mode on: the drum patches go in before a key can sound them. Off: the drums stop
// before channels 6-8 take their melody patches back.
void onRhythm(TranslationState& state, OplPort& port, std::uint8_t value) {
    const bool wasOn = (state.rhythm & ym2413::rhythmOn) != 0;
    const bool on = (value & ym2413::rhythmOn) != 0;
    state.rhythm = value;
    const auto programDrumChannels = [&] {
        for (std::uint8_t channel = ym2413::firstDrumChannel; channel < ym2413::channelCount;
             ++channel)
            programChannel(state, port, channel);
    };
    if (on && !wasOn) programDrumChannels();
    port.writeRhythmDepth(static_cast<std::uint8_t>(
        opl::deepAmAndVibrato | (on ? opl::rhythmMode | (value & opl::drumKeys) : 0)));
    if (wasOn && !on) programDrumChannels();
}

void onFnumLow(TranslationState& state, OplPort& port, std::uint8_t channel, std::uint8_t value) {
    ChannelShadowEntry& ch = state.shadow[channel];
    ch.fnumLow = value;
    const OplFrequency f = oplFrequency(ch.fnumLow, ch.fnumHigh, state.ym2413Clock);
    port.writeChannelRegister(f.fnumLow, opl::fnumLow, channel);
    port.writeChannelRegister(f.keyBlockFnumHigh, opl::keyBlockFnumHigh, channel);
}

// As the chip set's: the carrier's release first when the sustain bit or the key changes it.
// Away from the NTSC clock bit 8 and the block can move the F-number's low bits too.
void onFnumHigh(TranslationState& state, OplPort& port, std::uint8_t channel, std::uint8_t value) {
    ChannelShadowEntry& ch = state.shadow[channel];
    const std::uint8_t releaseBefore = carrierRelease(state, channel, ch.fnumHigh);
    const OplFrequency before = oplFrequency(ch.fnumLow, ch.fnumHigh, state.ym2413Clock);
    ch.fnumHigh = value;
    if (const std::uint8_t after = carrierRelease(state, channel, value); after != releaseBefore)
        port.writeOperatorRegister(after, opl::sustainRelease, channel, carrier);
    const OplFrequency f = oplFrequency(ch.fnumLow, ch.fnumHigh, state.ym2413Clock);
    if (f.fnumLow != before.fnumLow) port.writeChannelRegister(f.fnumLow, opl::fnumLow, channel);
    port.writeChannelRegister(f.keyBlockFnumHigh, opl::keyBlockFnumHigh, channel);
}

void onInstrumentVolume(TranslationState& state, OplPort& port, std::uint8_t channel,
                        std::uint8_t value) {
    ChannelShadowEntry& ch = state.shadow[channel];
    const auto instrument = static_cast<std::uint8_t>(value >> vrc7::instrumentShift);
    ch.volume = value & vrc7::volumeMask;
    if (isDrumChannel(state, channel)) {
        // Both nibbles are volumes; the bass drum's modulator keeps its patch's level.
        ch.instrument = instrument;
        if (channel != ym2413::firstDrumChannel)
            port.writeOperatorRegister(modulatorLevel(state, channel), opl::kslTotalLevel, channel,
                                       modulator);
        port.writeOperatorRegister(carrierLevel(ch), opl::kslTotalLevel, channel, carrier);
        return;
    }
    if (instrument == ch.instrument) {
        port.writeOperatorRegister(carrierLevel(ch), opl::kslTotalLevel, channel, carrier);
        return;
    }
    ch.instrument = instrument;
    programChannel(state, port, channel);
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
    state.chip = ChipKind::Ym2413;
    state.ym2413Clock = clock != 0 ? clock : ym2413::ntscClock;
}

bool isDrumChannel(const TranslationState& state, std::uint8_t channel) {
    return channel >= ym2413::firstDrumChannel && (state.rhythm & ym2413::rhythmOn) != 0;
}

void routeYm2413Write(TranslationState& state, OplPort& port, std::uint8_t reg,
                      std::uint8_t value) {
    if (reg < 0x08) return onCustomPatch(state, port, reg, value);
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
