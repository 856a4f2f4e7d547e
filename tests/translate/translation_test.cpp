/*
 * Sends VRC7 register writes through the translation and compares the OPL writes that come out,
 * nearly always for the original instrument set. A Translator joins a recording bus, the port onto
 * it and the translation state. Each write returns only its own output, but the state carries
 * over, so the order of calls within a test matters: an earlier pitch or custom byte shapes what a
 * later write sends. Where the bus does not tell enough, tests look into the channel shadows and
 * the patch table, or call bValue and selectPatch directly.
 */
#include <gtest/gtest.h>

#include "support/expected_writes.h"
#include "support/recording_bus.h"
#include "translate/frequency_key.h"
#include "translate/patches.h"
#include "translate/register_routing.h"

namespace vrc7opl {

namespace {
using Pairs = RegisterPairs;

// A fresh run: patch table initialised, shadows zero, recording every OPL write.
struct Translator {
    // Stays ahead of the port, which is built on it: members are initialised in the order they are
    // declared.
    RecordingBus bus;
    OplPort port{bus};
    TranslationState state;
    explicit Translator(InstrumentSet set = InstrumentSet::Original) {
        initPatchTable(state.patches);
        state.instruments = set;
    }

    // Drops the recording but not the state. The pairs are returned by value, so a result kept
    // from one call outlives the clearing done by the next.
    Pairs write(int reg, int value) {
        bus.writes.clear();
        routeRegisterWrite(state, port, static_cast<std::uint8_t>(reg),
                           static_cast<std::uint8_t>(value));
        return bus.registerPairs();
    }
};

TEST(FrequencyKey, PitchSequenceOnChannel2) {
    Translator run;
    EXPECT_EQ(run.write(0x12, 0xAB), (Pairs{{0xA2, 0x56}, {0xB2, 0x01}}));
    // F-number 0x1AB, block 3, key on: OPL F-number 0x356.
    EXPECT_EQ(run.write(0x22, 0x17), (Pairs{{0xB2, 0x2F}}));
    // Sustain lands in bit 6, which the OPL ignores.
    EXPECT_EQ(run.write(0x22, 0x37), (Pairs{{0xB2, 0x6F}}));
    // Repeats are sent again, with no key off between them.
    EXPECT_EQ(run.write(0x22, 0x37), (Pairs{{0xB2, 0x6F}}));
}

// The high byte moves up one bit, losing its top bit, and the low byte's bit 7 drops into the gap:
// 0xC0 becomes 0x80, and 0xFF with 0x80 becomes 0xFE | 1 = 0xFF.
TEST(FrequencyKey, BValueCombinesBothShadows) {
    struct Case {
        int fnumLow, fnumHigh, b;
    };
    const Case cases[] = {
        {0x80, 0xFF, 0xFF}, {0x7F, 0xFF, 0xFE}, {0x00, 0xC0, 0x80},
        {0x7F, 0xC0, 0x80}, {0xAB, 0x17, 0x2F}, {0x00, 0x00, 0x00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            bValue(static_cast<std::uint8_t>(c.fnumLow), static_cast<std::uint8_t>(c.fnumHigh)),
            c.b)
            << std::hex << c.fnumLow << " " << c.fnumHigh;
}

TEST(FrequencyKey, LowWriteDoublesTheFnumberAndKeepsTheKeyFromTheShadow) {
    Translator run;
    run.write(0x23, 0x10);  // key on, block 0
    EXPECT_EQ(run.write(0x13, 0xFF), (Pairs{{0xA3, 0xFE}, {0xB3, 0x21}}));
}

TEST(FrequencyKey, LowWriteAfterPatchLoadKeysTheNoteOnAgain) {
    Translator run;
    run.write(0x11, 0x40);
    run.write(0x21, 0x15);  // key on, block 2
    Pairs load = run.write(0x31, 0xE0);
    // The load keys the note off on the OPL only; the shadow still holds 0x15 with its key bit.
    // The next low write rebuilds 0xB1 from it as 0x15 << 1 = 0x2A, which has the OPL's key bit
    // 0x20 set.
    ASSERT_EQ(load.front(), (std::pair<int, int>{0xB1, 0x00}));
    EXPECT_EQ(run.write(0x11, 0x40), (Pairs{{0xA1, 0x80}, {0xB1, 0x2A}}));
}

TEST(Patches, InstrumentFourteenOnChannelZero) {
    Translator run;
    EXPECT_EQ(run.write(0x30, 0xE5), instrument14OnChannel0);
}

TEST(Patches, CustomPatchIsStoredSilentlyAndLoadedByTheNextInstrumentWrite) {
    Translator run;
    const int custom[8] = {0x01, 0x21, 0x10, 0xD9, 0xF0, 0xF0, 0x00, 0x0F};
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(run.write(i, custom[i]).empty()) << "byte " << i;
    // Instrument 1 plays the custom patch here. Register 0x44 is written twice: zero within the
    // load, then KSL and volume together, 0xC0 | 15 << 2 = 0xFC. Byte 3, 0xD9, also yields
    // feedback 1 (0x02) and both rectified waveforms.
    EXPECT_EQ(run.write(0x31, 0x1F), (Pairs{{0xB1, 0x00},
                                            {0x21, 0x01},
                                            {0x24, 0x21},
                                            {0x41, 0x10},
                                            {0x44, 0x00},
                                            {0xC1, 0x02},
                                            {0xE1, 0x01},
                                            {0xE4, 0x01},
                                            {0x61, 0xF0},
                                            {0x64, 0xF0},
                                            {0x81, 0x00},
                                            {0x84, 0x0F},
                                            {0x44, 0xFC}}));
    EXPECT_EQ(run.state.shadow[1].carrierKsl, 0xC0);
}

TEST(Patches, AllZeroCustomPatchBeforeAnyCustomWrite) {
    Translator run;
    Pairs writes = run.write(0x30, 0x0F);
    // A load is one key-off, eleven patch registers and the final level. The count is asserted
    // because the lines below index into the list.
    ASSERT_EQ(writes.size(), 13u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(writes[i].second, 0) << "write " << i + 1;
    EXPECT_EQ(writes[12], (std::pair<int, int>{0x43, 0x3C}));
}

TEST(Patches, ByteThreeSplitsIntoFeedbackWaveformsAndKsl) {
    Translator run;
    // 0x2F is feedback 7, moved up one bit to 0x0E, with bit 3 rectifying the modulator; bit 4,
    // the carrier's, is clear.
    run.write(0x03, 0x2F);  // bit 5 has no function
    Pairs writes = run.write(0x30, 0x00);
    EXPECT_EQ(writes[5], (std::pair<int, int>{0xC0, 0x0E}));
    EXPECT_EQ(writes[6], (std::pair<int, int>{0xE0, 0x01}));
    EXPECT_EQ(writes[7], (std::pair<int, int>{0xE3, 0x00}));
    EXPECT_EQ(run.state.shadow[0].carrierKsl, 0x00);
}

TEST(Patches, SelectPatchBoundIsThirteen) {
    for (int instrument = 0; instrument <= 13; ++instrument)
        EXPECT_EQ(selectPatch(static_cast<std::uint8_t>(instrument)), 0) << instrument;
    EXPECT_EQ(selectPatch(14), 14);
    EXPECT_EQ(selectPatch(15), 15);

    // Instrument 13 plays the custom patch, 14 its own: the modulator's multiplier tells.
    Translator run;
    run.write(0x00, 0x07);
    // Index 1 is the modulator's first register, just after the key-off at index 0; index 2 is the
    // carrier's.
    EXPECT_EQ(run.write(0x30, 0xDF)[1], (std::pair<int, int>{0x20, 0x07}));
    EXPECT_EQ(run.write(0x30, 0xEF)[1], (std::pair<int, int>{0x20, 0x21}));
    EXPECT_EQ(run.write(0x30, 0xFF)[2], (std::pair<int, int>{0x23, 0x63}));
}

TEST(Patches, RepeatedInstrumentWriteReloadsWithKeyOffEachTime) {
    Translator run;
    Pairs first = run.write(0x32, 0xE3);
    EXPECT_EQ(run.write(0x32, 0xE3), first);
    EXPECT_EQ(first.front(), (std::pair<int, int>{0xB2, 0x00}));
}

// Bits 4 and 5 pick the group and bits 0 to 2 the channel or byte; the others are ignored. 0x9A
// therefore acts as 0x12, and 0x4B as 0x03.
TEST(Routing, RegisterNumbersRouteByGroupAndLowThreeBits) {
    Translator run;
    run.write(0x4B, 0x55);  // custom patch byte 3
    EXPECT_EQ(run.state.patches[0][3], 0x55);
    run.write(0x0B, 0x66);
    EXPECT_EQ(run.state.patches[0][3], 0x66);
    EXPECT_EQ(run.write(0x9A, 0x01), (Pairs{{0xA2, 0x02}, {0xB2, 0x00}}));
    EXPECT_EQ(run.write(0xE5, 0x10).size(), 1u);  // group 0x20, channel 5
}

TEST(Routing, ChannelsSixAndSevenAreIgnoredOutsideTheCustomPatchInBothSets) {
    for (InstrumentSet set : {InstrumentSet::Original, InstrumentSet::Chip}) {
        SCOPED_TRACE(instrumentSetName(set));
        Translator run(set);
        const TranslationState before = run.state;
        for (int reg : {0x16, 0x17, 0x1E, 0x1F, 0x26, 0x27, 0x2E, 0x2F, 0x36, 0x37, 0xF7, 0xFE}) {
            EXPECT_TRUE(run.write(reg, 0xFF).empty()) << std::hex << reg;
            // A silent bus is not enough: the write must not have changed another channel's shadow
            // or a patch either.
            EXPECT_EQ(run.state.shadow, before.shadow) << std::hex << reg;
            EXPECT_EQ(run.state.patches, before.patches) << std::hex << reg;
        }
        // The output is not compared, because the sets differ: the chip set passes a custom byte
        // on at once, the original one only stores it.
        run.write(0x07, 0x9C);  // group 0x00: the number is the byte index
        EXPECT_EQ(run.state.patches[0][7], 0x9C);
        run.write(0x06, 0x9D);
        EXPECT_EQ(run.state.patches[0][6], 0x9D);
    }
}
}  // namespace

}  // namespace vrc7opl
