#include "translate/patches.h"

#include "translate/chip_instruments.h"

namespace vrc7opl {

namespace {
constexpr std::uint8_t modulator = 0;
constexpr std::uint8_t carrier = 1;

// Register families of the OPL2.
constexpr std::uint8_t multiplierBase = 0x20;  // AM, vibrato, EG type, KSR, multiplier
constexpr std::uint8_t levelBase = 0x40;       // key scale level, total level
constexpr std::uint8_t attackDecayBase = 0x60;
constexpr std::uint8_t sustainReleaseBase = 0x80;
constexpr std::uint8_t keyBlockBase = 0xB0;
constexpr std::uint8_t feedbackBase = 0xC0;  // feedback bits 1-3, connection bit 0
constexpr std::uint8_t waveformBase = 0xE0;

// Byte 0/1 multipliers, byte 2 modulator level, byte 3 KSL/rectify/feedback, bytes 4-7 envelopes.
constexpr Patch fixedPatch14{0x21, 0x61, 0x2A, 0x03, 0xF3, 0xE2, 0xB6, 0xD9};
constexpr Patch fixedPatch15{0x21, 0x63, 0x37, 0x03, 0xF3, 0xE2, 0xB6, 0xD9};
}  // namespace

void initPatchTable(PatchTable& patches) {
    patches[14] = fixedPatch14;
    patches[15] = fixedPatch15;
}

void onCustomPatchWrite(TranslationState& state, OplPort& port, std::uint8_t index,
                        std::uint8_t value) {
    if (state.instruments == InstrumentSet::Chip)
        return onChipCustomPatchWrite(state, port, index, value);
    state.patches[0][index & 7] = value;
}

void loadPatch(TranslationState& state, OplPort& port, std::uint8_t patch, std::uint8_t channel) {
    const Patch& p = state.patches[patch & 15];
    port.writeChannelRegister(0x00, keyBlockBase, channel);
    port.writeOperatorRegister(p[0], multiplierBase, channel, modulator);
    port.writeOperatorRegister(p[1], multiplierBase, channel, carrier);
    port.writeOperatorRegister(p[2], levelBase, channel, modulator);
    port.writeOperatorRegister(0x00, levelBase, channel, carrier);
    state.shadow[channel].carrierKsl = p[3] & 0xC0;
    port.writeChannelRegister(static_cast<std::uint8_t>((p[3] * 2) & 0x0E), feedbackBase, channel);
    port.writeOperatorRegister((p[3] >> 3) & 1, waveformBase, channel, modulator);
    port.writeOperatorRegister((p[3] >> 4) & 1, waveformBase, channel, carrier);
    port.writeOperatorRegister(p[4], attackDecayBase, channel, modulator);
    port.writeOperatorRegister(p[5], attackDecayBase, channel, carrier);
    port.writeOperatorRegister(p[6], sustainReleaseBase, channel, modulator);
    port.writeOperatorRegister(p[7], sustainReleaseBase, channel, carrier);
}

void onInstrumentVolumeWrite(TranslationState& state, OplPort& port, std::uint8_t channel,
                             std::uint8_t value) {
    if (state.instruments == InstrumentSet::Chip)
        return onChipInstrumentVolumeWrite(state, port, channel, value);
    if (channel >= vrc7ChannelCount) return;  // no such VRC7 channel: no sound
    loadPatch(state, port, selectPatch(value >> 4), channel);
    // VRC7 volume steps are 3 dB, OPL total level steps 0.75 dB.
    auto level = static_cast<std::uint8_t>(state.shadow[channel].carrierKsl + (value & 0x0F) * 4);
    port.writeOperatorRegister(level, levelBase, channel, carrier);
}

}  // namespace vrc7opl
