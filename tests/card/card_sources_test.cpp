// A new chip for the card is a CardSource and one row of the table: a toy square-wave chip
// (support/square_source.h) is mixed beside the OPL at the gain of its row.
#include "card/card_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "card/emulated_card.h"
#include "outputs/virtual_card_bus.h"
#include "support/recording_sink.h"
#include "support/square_source.h"

namespace vrc7opl {

namespace {

constexpr std::int64_t sourceStart = oplNativeRate / 10;
constexpr std::int64_t length = oplNativeRate * 3 / 10;

struct Run {
    bool oplNote = false;
    bool square = false;
    std::span<const CardSourceRow> table = squareTable;
    std::optional<StereoGain> gainSet{};  // set on the card before the square's first write
};

// Interleaved stereo frames: an OPL note from the start, the square from sourceStart on.
std::vector<std::int16_t> render(const Run& run) {
    EmulatedCard card = makeEmulatedCard(OplCore::Nuked, run.table);
    if (run.gainSet) setSourceGain(card, SoundChip::Apu2a03, *run.gainSet);
    VirtualCardBus bus(card);
    RecordingSink sink;
    bus.connect(sink, nullptr);
    if (run.oplNote) {
        const std::uint8_t note[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00},
                                        {0x60, 0xF4}, {0x63, 0xF4}, {0x80, 0x77}, {0x83, 0x77},
                                        {0xA0, 0x98}, {0xB0, 0x31}};
        for (const auto& [reg, value] : note) bus.writeRegister(0, reg, value);
    }
    // A chip the table has no row for is dropped.
    bus.writeSource(SoundChip::Ym2413, 0, 100);
    bus.advanceTo(sourceStart);
    if (run.square) bus.writeSource(SoundChip::Apu2a03, 0, 100);
    bus.advanceTo(length);
    bus.renderToPosition();
    return sink.samples;
}

double rms(const std::vector<std::int16_t>& stereo, int side, std::int64_t from) {
    double sum = 0;
    std::size_t count = 0;
    for (auto i = static_cast<std::size_t>(2 * from + side); i < stereo.size(); i += 2, ++count)
        sum += static_cast<double>(stereo[i]) * stereo[i];
    return std::sqrt(sum / static_cast<double>(count));
}

TEST(CardSources, AToyChipIsMixedBesideTheOplFromItsFirstWriteAtItsRowsGain) {
    const auto opl = render({.oplNote = true});
    const auto square = render({.square = true});
    const auto both = render({.oplNote = true, .square = true});
    ASSERT_EQ(both.size(), 2u * length);

    // Until the square is written, the card is the default card, sample for sample.
    EXPECT_EQ(opl, render({.oplNote = true, .table = cardSources()}));
    EXPECT_TRUE(std::equal(opl.begin(), opl.begin() + 2 * sourceStart, both.begin()));
    EXPECT_TRUE(std::all_of(square.begin(), square.begin() + 2 * sourceStart,
                            [](std::int16_t sample) { return sample == 0; }))
        << "silent before its first write";

    // Then the two are summed, each rounded once.
    for (std::size_t i = 0; i < both.size(); ++i)
        ASSERT_LE(std::abs(both[i] - (opl[i] + square[i])), 2) << "sample " << i / 2;
    ASSERT_GT(rms(opl, 0, sourceStart), 1000);
    EXPECT_NEAR(rms(square, 0, sourceStart), 6400 * 0.5, 40);
    EXPECT_NEAR(rms(square, 1, sourceStart), 6400 * 0.25, 20);

    // A gain set before the first write holds from it.
    const auto swapped = render({.square = true, .gainSet = StereoGain{0.25F, 0.5F}});
    EXPECT_NEAR(rms(swapped, 0, sourceStart), rms(square, 1, sourceStart), 1);
    EXPECT_NEAR(rms(swapped, 1, sourceStart), rms(square, 0, sourceStart), 1);
}

}  // namespace

}  // namespace vrc7opl
