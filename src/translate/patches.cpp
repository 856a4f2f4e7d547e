/*
 * Plays the original set's instruments. Custom patch bytes are only stored; an instrument write
 * later copies a whole table row into both operators of a channel. loadPatch leaves the carrier's
 * key scale bits in the shadow, and onInstrumentVolumeWrite joins them with the volume for the
 * final level write.
 */
#include "translate/patches.h"

namespace vrc7opl {

namespace {
using opl::carrier;
using opl::modulator;

// The original DOS player's own two patches, not the VRC7 ROM's instruments 14 and 15.
// Byte 0/1 multipliers, byte 2 modulator level, byte 3 KSL/rectify/feedback, bytes 4-7 envelopes.
constexpr Patch fixedPatch14{0x21, 0x61, 0x2A, 0x03, 0xF3, 0xE2, 0xB6, 0xD9};
constexpr Patch fixedPatch15{0x21, 0x63, 0x37, 0x03, 0xF3, 0xE2, 0xB6, 0xD9};
}  // namespace

void initPatchTable(PatchTable& patches) {
    patches[14] = fixedPatch14;
    patches[15] = fixedPatch15;
}

void onCustomPatchWrite(TranslationState& state, OplPort&, std::uint8_t index, std::uint8_t value) {
    state.patches[0][index & 7] = value;
}

void loadPatch(TranslationState& state, OplPort& port, std::uint8_t patch, std::uint8_t channel) {
    const Patch& p = state.patches[patch & 15];
    // Clears key, block and high F-number bits on the OPL but not in the shadow, so the next
    // F-number write, low or high, sends them again.
    port.writeChannelRegister(0x00, opl::keyBlockFnumHigh, channel);
    port.writeOperatorRegister(p[0], opl::amVibEgKsrMult, channel, modulator);
    port.writeOperatorRegister(p[1], opl::amVibEgKsrMult, channel, carrier);
    port.writeOperatorRegister(p[2], opl::kslTotalLevel, channel, modulator);
    // Stands in until the caller writes the real level, which needs the volume.
    port.writeOperatorRegister(0x00, opl::kslTotalLevel, channel, carrier);
    state.shadow[channel].carrierKsl = p[3] & vrc7::carrierKslMask;
    port.writeChannelRegister(
        static_cast<std::uint8_t>((p[3] << opl::feedbackShift) & opl::feedbackMask),
        opl::feedbackConnection, channel);
    port.writeOperatorRegister((p[3] >> vrc7::modulatorRectifyBit) & 1, opl::waveform, channel,
                               modulator);
    port.writeOperatorRegister((p[3] >> vrc7::carrierRectifyBit) & 1, opl::waveform, channel,
                               carrier);
    port.writeOperatorRegister(p[4], opl::attackDecay, channel, modulator);
    port.writeOperatorRegister(p[5], opl::attackDecay, channel, carrier);
    port.writeOperatorRegister(p[6], opl::sustainRelease, channel, modulator);
    port.writeOperatorRegister(p[7], opl::sustainRelease, channel, carrier);
}

void onInstrumentVolumeWrite(TranslationState& state, OplPort& port, std::uint8_t channel,
                             std::uint8_t value) {
    // Must come before the level is worked out, since it sets carrierKsl and zeroes the carrier's
    // level register.
    loadPatch(state, port, selectPatch(value >> vrc7::instrumentShift), channel);
    // VRC7 volume steps are 3 dB, OPL total level steps 0.75 dB.
    auto level = static_cast<std::uint8_t>(state.shadow[channel].carrierKsl +
                                           (value & vrc7::volumeMask) * 4);
    // Volume 15 gives 60, which stays below the key scale bits. Value 0xE5 loads patch 14, whose
    // key scale bits are 0, and writes level 20, or 15 dB down.
    port.writeOperatorRegister(level, opl::kslTotalLevel, channel, carrier);
}

}  // namespace vrc7opl
