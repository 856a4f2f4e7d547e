#include "translate/chip_instruments.h"

#include "translate/frequency_key.h"

namespace vrc7opl {

namespace {
using opl::carrier;
using opl::modulator;

const Patch& patchOf(const TranslationState& state, std::uint8_t instrument) {
    return instrument == 0 ? state.patches[0] : chipPatchRom[instrument & 15];
}

// VRC7 volume steps are 3 dB, OPL total level steps 0.75 dB.
std::uint8_t carrierLevel(const ChannelShadowEntry& ch) {
    return static_cast<std::uint8_t>(ch.carrierKsl + ch.volume * 4);
}

// Sends to `channel` what byte `index` of its patch sets on the OPL, and nothing else.
void writePatchByte(TranslationState& state, OplPort& port, std::uint8_t channel,
                    std::uint8_t index) {
    ChannelShadowEntry& ch = state.shadow[channel];
    const Patch& p = patchOf(state, ch.instrument);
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
            port.writeOperatorRegister((p[3] >> 3) & 1, opl::waveform, channel, modulator);
            port.writeOperatorRegister((p[3] >> 4) & 1, opl::waveform, channel, carrier);
            break;
        case 4:
        case 5:
            port.writeOperatorRegister(chipAttackDecay(p[index]), opl::attackDecay, channel,
                                       static_cast<std::uint8_t>(index - 4));
            break;
        case 6:
            port.writeOperatorRegister(chipModulatorRelease(p, ch.fnumHigh), opl::sustainRelease,
                                       channel, modulator);
            break;
        default:
            port.writeOperatorRegister(chipCarrierRelease(p, ch.fnumHigh), opl::sustainRelease,
                                       channel, carrier);
            break;
    }
}
}  // namespace

void enableWaveformSelect(OplPort& port) {
    port.writeRegister(opl::testWaveformEnable, opl::waveformSelectEnable);
}

void onChipCustomPatchWrite(TranslationState& state, OplPort& port, std::uint8_t index,
                            std::uint8_t value) {
    index &= 7;
    state.patches[0][index] = value;
    for (std::uint8_t channel = 0; channel < vrc7::channelCount; ++channel)
        if (state.shadow[channel].instrument == 0) writePatchByte(state, port, channel, index);
}

void onChipInstrumentVolumeWrite(TranslationState& state, OplPort& port, std::uint8_t channel,
                                 std::uint8_t value) {
    ChannelShadowEntry& ch = state.shadow[channel];
    const auto instrument = static_cast<std::uint8_t>(value >> 4);
    ch.volume = value & 0x0F;
    if (instrument == ch.instrument) {
        port.writeOperatorRegister(carrierLevel(ch), opl::kslTotalLevel, channel, carrier);
        return;
    }
    ch.instrument = instrument;
    for (std::uint8_t index = 0; index < 8; ++index) writePatchByte(state, port, channel, index);
}

void onChipFnumHighWrite(TranslationState& state, OplPort& port, std::uint8_t channel,
                         std::uint8_t value) {
    ChannelShadowEntry& ch = state.shadow[channel];
    const Patch& p = patchOf(state, ch.instrument);
    const std::uint8_t modulatorBefore = chipModulatorRelease(p, ch.fnumHigh);
    const std::uint8_t carrierBefore = chipCarrierRelease(p, ch.fnumHigh);
    ch.fnumHigh = value;
    if (const std::uint8_t after = chipModulatorRelease(p, value); after != modulatorBefore)
        port.writeOperatorRegister(after, opl::sustainRelease, channel, modulator);
    if (const std::uint8_t after = chipCarrierRelease(p, value); after != carrierBefore)
        port.writeOperatorRegister(after, opl::sustainRelease, channel, carrier);
    port.writeChannelRegister(bValue(ch.fnumLow, ch.fnumHigh), opl::keyBlockFnumHigh, channel);
}

}  // namespace vrc7opl
