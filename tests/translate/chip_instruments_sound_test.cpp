// The chip instrument set as it sounds on the emulated card.
#include <gtest/gtest.h>

#include <numbers>

#include "support/card_test_support.h"

namespace vrc7opl {

namespace {
using namespace card_test;

// Normalised autocorrelation of `s` at `lag`: 1 where the wave repeats after `lag` samples.
double autocorrelation(const Samples& s, std::size_t lag) {
    double cross = 0, head = 0, tail = 0;
    for (std::size_t i = 0; i + lag < s.size(); ++i) {
        cross += s[i] * s[i + lag];
        head += s[i] * s[i];
        tail += s[i + lag] * s[i + lag];
    }
    return head > 0 && tail > 0 ? cross / std::sqrt(head * tail) : 0;
}

// The pitch heard: the shortest period over which the wave repeats (an autocorrelation peak
// above 0.9), placed between samples. A rich FM tone has many zero crossings per period, so
// the crossings cannot tell it.
double fundamental(const Samples& s, double lowest, double highest, int rate = oplNativeRate) {
    const auto first = static_cast<std::size_t>(rate / highest);
    const auto last = static_cast<std::size_t>(rate / lowest);
    std::vector<double> r(last + 2);
    for (std::size_t lag = first - 1; lag <= last + 1; ++lag) r[lag] = autocorrelation(s, lag);
    for (std::size_t lag = first; lag <= last; ++lag) {
        if (r[lag] < 0.9 || r[lag] < r[lag - 1] || r[lag] < r[lag + 1]) continue;
        const double bend = r[lag - 1] - 2 * r[lag] + r[lag + 1];
        const double shift = bend != 0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / bend : 0;
        return rate / (static_cast<double>(lag) + shift);
    }
    return 0;
}

class ChipPitch : public testing::TestWithParam<OplCore> {};

TEST_P(ChipPitch, EveryBuiltInInstrumentSoundsAtTheWrittenPitch) {
    // F-number 290, block 4: 440 Hz on the VRC7.
    const double expected = 290 * 49716.0 * 16 / (1 << 19);
    for (std::uint8_t instrument = 1; instrument <= 15; ++instrument) {
        VirtualCard card(GetParam(), InstrumentSet::Chip);
        card.noteOn(1, 290, 4, 0, instrument);
        card.advance(0.4);
        const Samples note = slice(card.left, 0.05, 0.4);
        EXPECT_NEAR(fundamental(note, 100, 2000), expected, expected * 0.01)
            << "instrument " << int(instrument);
    }
}

INSTANTIATE_TEST_SUITE_P(NukedAndMame, ChipPitch, testing::Values(OplCore::Nuked, OplCore::Mame),
                         [](const auto& info) { return std::string(oplCoreName(info.param)); });

// How far a wave's positive peaks outreach its negative ones: 1 for a sine, about 2 for a
// rectified (half-wave) sine once the card's coupling has taken out its DC.
double asymmetry(const Samples& s) {
    double high = 0, low = 0;
    for (double v : s) {
        high = std::max(high, v);
        low = std::min(low, v);
    }
    return low < 0 ? high / -low : 0;
}

TEST(ChipWaveforms, TheRectifiedSinePlaysOnBothCoresOnlyWithTheChipSet) {
    struct Case {
        OplCore core;
        InstrumentSet instruments;
        bool rectified;
    };
    const Case cases[] = {
        {OplCore::Nuked, InstrumentSet::Chip, true},
        {OplCore::Mame, InstrumentSet::Chip, true},
        {OplCore::Mame, InstrumentSet::Original, false},  // no waveform select on a YM3812
    };
    for (const Case& c : cases) {
        VirtualCard card(c.core, c.instruments);
        auto patch = sinePatch(1);
        patch[3] = 0x10;  // carrier rectified
        card.loadCustomPatch(patch);
        card.noteOn(0, 290, 4);
        card.advance(0.5);
        const double a = asymmetry(slice(card.left, 0.3, 0.5));
        if (c.rectified)
            EXPECT_GT(a, 1.5) << oplCoreName(c.core);
        else
            EXPECT_NEAR(a, 1, 0.1) << oplCoreName(c.core);
    }
}

// Level in dB of each `window` seconds from `from` to `to`, against `reference`.
std::vector<double> levels(const Samples& s, double from, double to, double window,
                           double reference) {
    std::vector<double> out;
    for (double t = from; t + window <= to + 1e-9; t += window)
        out.push_back(decibels(rms(slice(s, t, t + window)) / reference));
    return out;
}

TEST(ChipVolume, AVolumeChangeMidNoteStepsTheLevelWithoutAGap) {
    VirtualCard card(OplCore::Nuked, InstrumentSet::Chip);
    card.loadCustomPatch(sinePatch(1));
    card.noteOn(0, 290, 4, 0);
    card.advance(0.3);
    const std::uint8_t volumes[] = {1, 3, 7};
    for (std::uint8_t v : volumes) {
        card.vrc7(0x30, v);
        card.advance(0.2);
    }
    const double loudest = rms(slice(card.left, 0.1, 0.3));
    for (std::size_t i = 0; i < std::size(volumes); ++i) {
        const double from = 0.3 + 0.2 * static_cast<double>(i);
        const double level = decibels(rms(slice(card.left, from + 0.02, from + 0.2)) / loudest);
        EXPECT_NEAR(level, -3.0 * volumes[i], 0.3) << "volume " << int(volumes[i]);
    }
    // No gap: every 5 ms from the first change on is as loud as the quietest step, within 1 dB.
    double quietest = 0;
    for (double l : levels(card.left, 0.28, 0.9, 0.005, loudest)) quietest = std::min(quietest, l);
    EXPECT_GT(quietest, -3.0 * 7 - 1);
}

TEST(ChipVolume, ADriverThatResendsItsRegistersEveryFrameLetsTheNoteDecay) {
    // A percussive sine (the envelope does not hold at its sustain level) fading at rate 6.
    auto patch = sinePatch(1, 6);
    patch[1] = 0x01;
    struct Case {
        InstrumentSet instruments;
        double lowest, highest;  // dB after 0.5 s, against the first 50 ms
    };
    for (Case c : {Case{InstrumentSet::Chip, -60, -25}, Case{InstrumentSet::Original, -3, 3}}) {
        VirtualCard card(OplCore::Nuked, c.instruments);
        card.loadCustomPatch(patch);
        for (int frame = 0; frame < 36; ++frame) {
            card.noteOn(0, 290, 4);
            card.advance(1.0 / 60);
        }
        const double level =
            decibels(rms(slice(card.left, 0.5, 0.55)) / rms(slice(card.left, 0.0, 0.05)));
        EXPECT_GT(level, c.lowest) << instrumentSetName(c.instruments);
        EXPECT_LT(level, c.highest) << instrumentSetName(c.instruments);
    }
}

TEST(ChipKeyScaleLevel, KslOneFollowsTheVrc7sOneAndAHalfDecibelsAnOctave) {
    // F-number 511, block 7: the top octave, where the OPL's law takes 6 dB an octave over
    // seven octaves, 42 dB at code 3, 21 dB at 3 dB/oct and 10.5 dB at 1.5 dB/oct.
    struct Case {
        InstrumentSet instruments;
        std::uint8_t vrc7Ksl;
        double decibels;
    };
    const Case cases[] = {
        {InstrumentSet::Chip, 1, -10.5},
        {InstrumentSet::Chip, 2, -21},
        {InstrumentSet::Chip, 3, -42},
        {InstrumentSet::Original, 1, -21},  // read as the YM3812's 3 dB/oct
    };
    auto levelAt = [](InstrumentSet instruments, std::uint8_t ksl) {
        VirtualCard card(OplCore::Nuked, instruments);
        auto patch = sinePatch(1);
        patch[3] = static_cast<std::uint8_t>(ksl << 6);
        card.loadCustomPatch(patch);
        card.noteOn(0, 511, 7);
        card.advance(0.3);
        return rms(slice(card.left, 0.1, 0.3));
    };
    for (const Case& c : cases) {
        const double att = decibels(levelAt(c.instruments, c.vrc7Ksl) / levelAt(c.instruments, 0));
        EXPECT_NEAR(att, c.decibels, 0.75)
            << instrumentSetName(c.instruments) << " KSL " << int(c.vrc7Ksl);
    }
}

TEST(ChipSustain, TheSustainBitLengthensTheRelease) {
    struct Case {
        InstrumentSet instruments;
        bool sustain;
        double lowest, highest;  // dB 50 to 100 ms after the key-off, against before it
    };
    const Case cases[] = {
        {InstrumentSet::Chip, true, -8, -1},
        {InstrumentSet::Chip, false, -200, -40},
        {InstrumentSet::Original, true, -200, -40},
    };
    for (const Case& c : cases) {
        VirtualCard card(OplCore::Nuked, c.instruments);
        card.loadCustomPatch(sinePatch(1, 15));
        const std::uint8_t sustain = c.sustain ? 0x20 : 0x00;
        card.vrc7(0x30, 0x00);
        card.vrc7(0x10, 290 & 0xFF);
        card.vrc7(0x20, static_cast<std::uint8_t>(sustain | 0x10 | 4 << 1 | 290 >> 8));
        card.advance(0.3);
        card.vrc7(0x20, static_cast<std::uint8_t>(sustain | 4 << 1 | 290 >> 8));
        card.advance(0.1);
        const double level = decibels(std::max(rms(slice(card.left, 0.35, 0.4)), 1e-9) /
                                      rms(slice(card.left, 0.1, 0.3)));
        EXPECT_GT(level, c.lowest) << instrumentSetName(c.instruments) << " " << c.sustain;
        EXPECT_LT(level, c.highest) << instrumentSetName(c.instruments) << " " << c.sustain;
    }
}

// The left side of the custom patch on channel 0 in the chip set, held 0.3 s, keyed off and
// rendered 0.2 s on.
Samples heldThenReleased(const std::array<std::uint8_t, 8>& patch) {
    VirtualCard card(OplCore::Nuked, InstrumentSet::Chip);
    card.loadCustomPatch(patch);
    card.noteOn(0, 290, 4);
    card.advance(0.3);
    card.noteOff(0);
    card.advance(0.2);
    return card.left;
}

TEST(ChipRelease, APercussiveCarrierRingsOutAtRateSevenWhateverItsPatchSays) {
    // A percussive sine (carrier EG type 0) whose own release rate is 1: some seconds long.
    auto patch = sinePatch(1, 1);
    patch[1] = 0x01;
    const Samples left = heldThenReleased(patch);
    const double held = rms(slice(left, 0.2, 0.3));
    const double level = decibels(std::max(rms(slice(left, 0.44, 0.45)), 1e-9) / held);
    RecordProperty("percussive_release_db_at_150ms", std::to_string(level));
    EXPECT_LT(level, -20);
}

// The root mean square of the part of `s` at `hz`: its projection on a sine and a cosine.
double componentRms(const Samples& s, double hz, int rate = oplNativeRate) {
    double c = 0, q = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        c += s[i] * std::cos(phase);
        q += s[i] * std::sin(phase);
    }
    const auto n = static_cast<double>(s.size());
    return n > 0 ? std::sqrt(2 * (c * c + q * q)) / n : 0;
}

// What the modulator adds to the carrier's sine: the level of everything off the fundamental.
double sidebandRms(const Samples& s, double hz) {
    const double total = rms(s);
    const double fundamental = componentRms(s, hz);
    return std::sqrt(std::max(total * total - fundamental * fundamental, 0.0));
}

TEST(ChipRelease, TheModulatorHoldsItsLevelAfterTheKeyOff) {
    // The carrier never releases (EG type 1, release rate 0), the modulator's own rate is 15:
    // what the key-off changes in the sound is the modulator's doing alone.
    const std::array<std::uint8_t, 8> patch{0x21, 0x21, 0x10, 0x00, 0xF0, 0xF0, 0x0F, 0x00};
    const double hz = 290 * 49716.0 * 16 / (1 << 19);
    const Samples left = heldThenReleased(patch);
    const double held = sidebandRms(slice(left, 0.2, 0.3), hz);
    ASSERT_GT(held, 0.1 * rms(slice(left, 0.2, 0.3)));
    const double change = decibels(std::max(sidebandRms(slice(left, 0.4, 0.5), hz), 1e-9) / held);
    RecordProperty("modulator_change_db", std::to_string(change));
    EXPECT_NEAR(change, 0, 0.5);
}

// Seconds from the key-on until the level in 1 ms windows first reaches 90 % of where it
// settles.
double attackTime(const Samples& s, double settledFrom, double settledTo) {
    const double settled = rms(slice(s, settledFrom, settledTo));
    return onset(s, 0.9 * settled, oplNativeRate, 0.001);
}

TEST(ChipAttack, AttackRatesFourToEightComeWithinASquareRootOfTwoOfTheVrc7s) {
    struct Case {
        std::uint8_t rate;
        double vrc7Seconds;  // 90 % on the chip
    };
    for (Case c : {Case{4, 0.145}, Case{6, 0.038}}) {
        VirtualCard card(OplCore::Nuked, InstrumentSet::Chip);
        auto patch = sinePatch(1);
        patch[5] = static_cast<std::uint8_t>(c.rate << 4);
        card.loadCustomPatch(patch);
        card.noteOn(0, 290, 4);
        card.advance(0.8);
        const double ratio = attackTime(card.left, 0.6, 0.8) / c.vrc7Seconds;
        RecordProperty("attack_ratio_ar" + std::to_string(c.rate), std::to_string(ratio));
        EXPECT_GT(ratio, 1 / std::sqrt(2.0)) << "rate " << int(c.rate);
        EXPECT_LT(ratio, std::sqrt(2.0)) << "rate " << int(c.rate);
    }
}

TEST(ChipDamp, ANoteStillSoundingDipsBeforeItAttacksAgainForNoMoreThanTenMilliseconds) {
    // A sine with a slow release (rate 4), keyed off and on again a frame later.
    auto patch = sinePatch(1, 4);
    patch[1] = 0x21;  // sustained
    VirtualCard card(OplCore::Nuked, InstrumentSet::Chip);
    card.loadCustomPatch(patch);
    card.noteOn(0, 290, 4);
    card.advance(0.3);
    card.noteOff(0);
    card.advance(1.0 / 60);
    const double keyOn = card.now();
    card.noteOn(0, 290, 4);
    card.advance(0.1);
    const double before = rms(slice(card.left, keyOn - 0.005, keyOn));
    const std::vector<double> after = levels(card.left, keyOn, keyOn + 0.03, 0.0005, before);
    const double deepest = *std::min_element(after.begin(), after.end());
    // The dip lasts while the level is 6 dB or more below where it was at the key-on.
    std::size_t last = 0;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] < -6) last = i + 1;
    const double dipSeconds = static_cast<double>(last) * 0.0005;
    RecordProperty("damp_dip_db", std::to_string(deepest));
    RecordProperty("damp_dip_ms", std::to_string(dipSeconds * 1000));
    EXPECT_LT(deepest, -12);
    EXPECT_LE(dipSeconds, 0.010);
    EXPECT_NEAR(decibels(rms(slice(card.left, keyOn + 0.03, keyOn + 0.1)) /
                         rms(slice(card.left, 0.1, 0.3))),
                0, 0.5);
}
}  // namespace

}  // namespace vrc7opl
