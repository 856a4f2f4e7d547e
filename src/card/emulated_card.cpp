/*
 * Mixes an OPL and the table's chips into one 16-bit stereo stream. A write goes straight to its
 * source or changes a gain; renderCard then pulls mono blocks from each source that exists,
 * couples, scales and adds them, so a write is heard from the next rendered sample on. All state
 * is in EmulatedCard, which has to come from makeEmulatedCard: the OPL is reached as the front of
 * its source list.
 */
#include "card/emulated_card.h"

#include <algorithm>
#include <array>
#include <numbers>

#include "hardware/registers.h"

namespace vrc7opl {

namespace {
constexpr float mixerStepDecibels = 4.0F;

// About 5 Hz, as a coupling capacitor into the line input: far below any note.
constexpr float couplingCutoffHz = 5.0F;
// The share of its last output a coupling keeps: exp(-2 pi * 5 / 49716), about 0.99937, so a
// steady level falls to 1/e in about 1,580 samples (32 ms).
const float couplingPole = std::exp(-2.0F * std::numbers::pi_v<float> * couplingCutoffHz /
                                    static_cast<float>(oplNativeRate));

float levelGain(unsigned level) {
    // Off is a case of its own: the formula would give level 0 a gain of -28 dB, not silence.
    if (level == 0) return 0.0F;
    return std::pow(10.0F, -mixerStepDecibels * static_cast<float>(7 - level) / 20.0F);
}

float couple(AcCoupling& state, float in) {
    const float out = in - state.lastIn + couplingPole * state.lastOut;
    state.lastIn = in;
    state.lastOut = out;
    return out;
}

// The OPL's gain: the mixer's FM volume at the core's level.
void setOplGain(EmulatedCard& card) {
    const StereoGain fm = fmVolumeGain(card.fmVolume);
    card.sources.front().gain = {fm.left * card.coreLevel, fm.right * card.coreLevel};
}

// The slot of `chip`'s source, added (without a source yet) when the card has none.
MixedSource* slotOf(EmulatedCard& card, SoundChip chip) {
    for (MixedSource& slot : card.sources)
        if (slot.row && slot.row->chip == chip) return &slot;
    const auto row = std::ranges::find(card.table, chip, &CardSourceRow::chip);
    if (row == card.table.end()) return nullptr;
    // Growing the vector can move the slots, so no slot pointer may be kept across this. The row
    // is pointed to, not copied: the table must outlive the card.
    MixedSource& slot = card.sources.emplace_back();
    slot.row = &*row;
    slot.gain = row->gain;
    return &slot;
}
}  // namespace

StereoGain fmVolumeGain(std::uint8_t registerValue) {
    return {levelGain((registerValue >> mixer::leftShift) & mixer::levelMask),
            levelGain((registerValue >> mixer::rightShift) & mixer::levelMask)};
}

EmulatedCard makeEmulatedCard(OplCore core, std::span<const CardSourceRow> table) {
    EmulatedCard card;
    card.core = core;
    card.table = table;
    // Its row stays null, so slotOf never takes the OPL for a table chip.
    card.sources.emplace_back().source = makeOplSource(core);
    card.coreLevel = oplCoreLevel(core);
    setOplGain(card);
    return card;
}

void writeOpl(EmulatedCard& card, std::uint16_t reg, std::uint8_t value) {
    card.sources.front().source->write(reg, value);
}

void writeMixer(EmulatedCard& card, std::uint8_t reg, std::uint8_t value) {
    if (reg != mixer::fmVolume) return;
    card.fmVolume = value;
    setOplGain(card);
}

void writeSource(EmulatedCard& card, SoundChip chip, std::uint16_t reg, std::uint8_t value) {
    MixedSource* slot = slotOf(card, chip);
    if (!slot) return;
    if (!slot->source) slot->source = slot->row->make();
    slot->source->write(reg, value);
}

void setSourceGain(EmulatedCard& card, SoundChip chip, StereoGain gain) {
    // A chip not yet written gets its slot here, so its first write finds this gain, not the
    // row's.
    if (MixedSource* slot = slotOf(card, chip)) slot->gain = gain;
}

void applyCardWrite(EmulatedCard& card, const CardWrite& write) {
    switch (write.to) {
        case CardWrite::To::Opl:
            writeOpl(card, write.reg, write.value);
            break;
        case CardWrite::To::Mixer:
            writeMixer(card, static_cast<std::uint8_t>(write.reg), write.value);
            break;
        case CardWrite::To::Source:
            writeSource(card, write.chip, write.reg, write.value);
            break;
    }
}

void renderCard(EmulatedCard& card, std::int16_t* stereo, std::size_t frames) {
    constexpr std::size_t blockFrames = 512;
    std::array<float, blockFrames> mono;
    std::array<float, 2 * blockFrames> mix;
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min(frames - done, blockFrames);
        std::fill_n(mix.begin(), 2 * n, 0.0F);
        for (MixedSource& slot : card.sources) {
            // A slot that was only given a gain has no source yet.
            if (!slot.source) continue;
            slot.source->render(mono.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
                // The gain follows the coupling, so a volume change never enters the filter's
                // state as a step.
                mix[2 * i] += couple(slot.coupling[0], mono[i]) * slot.gain.left;
                mix[2 * i + 1] += couple(slot.coupling[1], mono[i]) * slot.gain.right;
            }
        }
        std::int16_t* out = stereo + 2 * done;
        // Clamped only after all sources are added; converting a float beyond 16 bits would be
        // undefined.
        for (std::size_t i = 0; i < 2 * n; ++i)
            out[i] = static_cast<std::int16_t>(std::clamp(mix[i], -32768.0F, 32767.0F));
        done += n;
    }
    card.position += static_cast<std::int64_t>(frames);
}

}  // namespace vrc7opl
