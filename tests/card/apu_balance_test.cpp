// The balance of the two chips of a VRC7 cartridge on the card: db_vrc7 (bbbradsmith's
// nes-audio-tests) plays a full-volume 2A03 square and then the VRC7's full-volume
// pseudo-square at the same pitch, which the console makes equally loud. Ours, through the
// chip set's translation, must too.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "card/card_sources.h"
#include "card/source_level.h"
#include "support/card_test_support.h"

namespace vrc7opl {

namespace {

using card_test::decibels;
using card_test::rms;
using card_test::slice;
using card_test::VirtualCard;

constexpr double toneSeconds = 2.0;

// The test's 2A03 square: pulse 1 at 50 % duty, constant volume 15, timer 253 (440.4 Hz).
void apuSquare(VirtualCard& card) {
    for (const auto& [reg, value] : std::array<std::pair<std::uint8_t, std::uint8_t>, 4>{
             {{0x15, 0x0F}, {0x00, 0xBF}, {0x02, 253}, {0x03, 0xF0}}})
        card.writeSource(SoundChip::Apu2a03, reg, value);
}

// The test's VRC7 pseudo-square: modulator at twice the carrier, at half its output level with
// full feedback, both sustained; the custom instrument at volume 0 (the loudest), F-number 290
// in block 4 (440 Hz).
void vrc7Square(VirtualCard& card) {
    card.loadCustomPatch({0x22, 0x21, 0x20, 0x07, 0xF0, 0xF0, 0x0F, 0x0F});
    card.noteOn(0, 290, 4, 0, 0);
}

// The strongest period from 300 to 600 Hz, by autocorrelation: a square through the console's
// high-pass filters crosses zero more often than once a period.
double pitch(const card_test::Samples& s) {
    std::size_t best = 0;
    double bestSum = 0;
    for (auto lag = static_cast<std::size_t>(oplNativeRate / 600);
         lag <= static_cast<std::size_t>(oplNativeRate / 300); ++lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < s.size(); ++i) sum += s[i] * s[i + lag];
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best == 0 ? 0 : static_cast<double>(oplNativeRate) / static_cast<double>(best);
}

// The left side's RMS of the tone's steady part, and its pitch.
struct Tone {
    double level;
    double pitch;
};
Tone render(void (*play)(VirtualCard&), std::optional<SourceLevel> apuLevel = std::nullopt) {
    VirtualCard card(OplCore::Nuked, InstrumentSet::Chip);
    if (apuLevel) setSourceLevel(card.card, SoundChip::Apu2a03, *apuLevel);
    play(card);
    card.advance(toneSeconds);
    const auto steady = slice(card.left, 0.5, toneSeconds);
    return {rms(steady), pitch(steady)};
}

TEST(ApuBalance, Db_vrc7sSquaresComeOutEquallyLoudAtTheSamePitch) {
    const Tone apu = render(apuSquare);
    const Tone vrc7 = render(vrc7Square);
    const double difference = decibels(apu.level / vrc7.level);
    RecordProperty("apu_minus_vrc7_db", std::to_string(difference));
    EXPECT_NEAR(apu.pitch, vrc7.pitch, 440.0 / 100);  // within one lag
    EXPECT_GT(vrc7.level, 1000);
    EXPECT_NEAR(difference, 0.0, 1.0) << "2A03 " << apu.level << " RMS, VRC7 " << vrc7.level;
}

// VRC7OPL_APU_GAIN and --apu-gain move the 2A03 alone, in dB; off mutes it.
TEST(ApuBalance, TheSourceLevelMovesTheSquareByItsDecibelsAndOffMutesIt) {
    const double base = render(apuSquare).level;
    for (const double gain : {-12.0, -6.0, 6.0}) {
        const double moved = render(apuSquare, SourceLevel{gain, false}).level;
        EXPECT_NEAR(decibels(moved / base), gain, 0.05) << gain;
    }
    EXPECT_EQ(render(apuSquare, SourceLevel{0, true}).level, 0.0);
    EXPECT_EQ(render(vrc7Square, SourceLevel{0, true}).level, render(vrc7Square).level)
        << "the OPL keeps its level";
}

}  // namespace

}  // namespace vrc7opl
