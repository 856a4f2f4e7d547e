#include "card/emulated_card.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <numbers>

#include "hardware/registers.h"

namespace vrc7opl {

namespace {
constexpr float mixerStepDecibels = 4.0F;

// About 5 Hz, as a coupling capacitor into the line input: far below any note.
constexpr float couplingCutoffHz = 5.0F;
const float couplingPole = std::exp(-2.0F * std::numbers::pi_v<float> * couplingCutoffHz /
                                    static_cast<float>(oplNativeRate));

constexpr std::array<std::pair<std::string_view, OplCore>, 4> coreNames{{
    {"nuked", OplCore::Nuked},
    {"mame", OplCore::Mame},
    {"ken", OplCore::Ken},
    {"woody", OplCore::Woody},
}};

// Ken Silverman's emulator scales its output twice as high as the other three, which agree
// with each other within 0.1 dB; the others are left as they are so that the default core's
// samples do not change.
float coreLevel(OplCore core) { return core == OplCore::Ken ? 0.5F : 1.0F; }

float levelGain(unsigned level) {
    if (level == 0) return 0.0F;
    return std::pow(10.0F, -mixerStepDecibels * static_cast<float>(7 - level) / 20.0F);
}

std::int16_t couple(AcCoupling& state, float in, float gain) {
    const float out = in - state.lastIn + couplingPole * state.lastOut;
    state.lastIn = in;
    state.lastOut = out;
    return static_cast<std::int16_t>(std::clamp(out * gain, -32768.0F, 32767.0F));
}
}  // namespace

void EmulatedCard::ChipDeleter::operator()(Copl* chip) const { delete chip; }

std::optional<OplCore> parseOplCore(std::string_view name) {
    const auto sameLetters = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    };
    for (const auto& [text, core] : coreNames)
        if (std::ranges::equal(name, text, sameLetters)) return core;
    return std::nullopt;
}

const char* oplCoreName(OplCore core) {
    for (const auto& [text, known] : coreNames)
        if (known == core) return text.data();
    return "?";
}

StereoGain fmVolumeGain(std::uint8_t registerValue) {
    return {levelGain((registerValue >> mixer::leftShift) & mixer::levelMask),
            levelGain((registerValue >> mixer::rightShift) & mixer::levelMask)};
}

EmulatedCard makeEmulatedCard(OplCore core) {
    EmulatedCard card;
    card.core = core;
    // Every core runs at the chip's own rate, so none of them resamples; each core's one side is
    // spread to both in renderCard. CEmuopl's "stereo" would put the one chip on the left.
    switch (core) {
        case OplCore::Nuked:
            card.chip.reset(new CNemuopl(oplNativeRate));
            card.chipIsStereo = true;
            break;
        case OplCore::Mame:
            card.chip.reset(new CEmuopl(oplNativeRate, true, false));
            break;
        case OplCore::Ken:
            card.chip.reset(new CKemuopl(oplNativeRate, true, false));
            break;
        case OplCore::Woody:
            card.chip.reset(new CWemuopl(oplNativeRate, true, false));
            break;
    }
    card.chip->init();
    card.coreLevel = coreLevel(core);
    card.gain = fmVolumeGain(card.fmVolume);
    return card;
}

void applyPortWrite(EmulatedCard& card, std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case port::oplIndex:
            card.oplIndex = value;
            break;
        case port::oplData:
            card.chip->write(card.oplIndex, value);
            break;
        case port::mixerIndex:
            card.mixerIndex = value;
            break;
        case port::mixerData:
            if (card.mixerIndex == mixer::fmVolume) {
                card.fmVolume = value;
                card.gain = fmVolumeGain(value);
            }
            break;
        default:
            break;
    }
}

void renderCard(EmulatedCard& card, std::int16_t* stereo, std::size_t frames) {
    constexpr std::size_t blockFrames = 512;
    std::array<short, 2 * blockFrames> chipOut;
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min(frames - done, blockFrames);
        card.chip->update(chipOut.data(), static_cast<int>(n));
        std::int16_t* out = stereo + 2 * done;
        const float leftGain = card.gain.left * card.coreLevel;
        const float rightGain = card.gain.right * card.coreLevel;
        for (std::size_t i = 0; i < n; ++i) {
            // The OPL2 has one output; Nuked's two sides are a sample apart, which a mix to
            // mono would hear as a comb, so its left side feeds both.
            const short sample = card.chipIsStereo ? chipOut[2 * i] : chipOut[i];
            out[2 * i] = couple(card.coupling[0], sample, leftGain);
            out[2 * i + 1] = couple(card.coupling[1], sample, rightGain);
        }
        done += n;
    }
    card.position += static_cast<std::int64_t>(frames);
}

}  // namespace vrc7opl
