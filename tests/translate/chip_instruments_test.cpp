// The chip instrument set's register writes, on worked sequences.
#include "translate/chip_instruments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/playback.h"
#include "support/expected_writes.h"
#include "support/recording_bus.h"
#include "support/translation_run.h"
#include "translate/instrument_handlers.h"
#include "translate/instrument_set.h"
#include "translate/patches.h"
#include "translate/register_routing.h"

namespace vrc7opl {

namespace {
using Pairs = std::vector<std::pair<int, int>>;

// A fresh run of the chip set, as the start-up leaves it.
struct ChipTranslator : TranslationRun {
    // The set is part of the state, so it has to be chosen before the first register write: the
    // same write to 0x30 gives different OPL writes in the two sets.
    ChipTranslator() { state.instruments = InstrumentSet::Chip; }
};

// Channel 0's operators are at 0x00 (modulator) and 0x03 (carrier); channel 1's at 0x01 and
// 0x04; channel 3's at 0x08 and 0x0B.
const WorkedSequence sequences[] = {
    {"a built-in instrument is loaded from the chip's table, with no key-off",
     {},
     {0x30, 0x15},  // instrument 1, volume 5
     {{0x20, 0x03},
      {0x23, 0x21},
      {0x40, 0x05},
      {0x43, 0x14},
      {0xC0, 0x0C},
      {0xE0, 0x00},
      {0xE3, 0x00},
      {0x60, 0xE8},
      {0x63, 0x81},
      {0x80, 0x42},
      {0x83, 0x27}}},
    {"instrument 15 is the chip's, not the original player's",
     {},
     {0x31, 0xF0},
     {{0x21, 0x21},
      {0x24, 0x72},
      {0x41, 0x0D},
      {0x44, 0x00},
      {0xC1, 0x00},
      {0xE1, 0x00},
      {0xE4, 0x00},
      {0x61, 0xC1},
      {0x64, 0xD5},
      {0x81, 0x56},
      {0x84, 0x06}}},
    {"key scale level 3 passes as it is; the volume lands in the carrier's level",
     {},
     {0x33, 0xDF},  // instrument 13, volume 15
     {{0x28, 0x01},
      {0x2B, 0x02},
      {0x48, 0xD3},
      {0x4B, 0x3C},
      {0xC3, 0x0A},
      {0xE8, 0x00},
      {0xEB, 0x00},
      {0x68, 0xC9},
      {0x6B, 0x95},
      {0x88, 0x03},
      {0x8B, 0x02}}},
    {"the same instrument at a new volume changes only the carrier's level",
     {{0x30, 0x15}},
     {0x30, 0x17},
     {{0x43, 0x1C}}},
    {"every channel starts on instrument 0, so its first volume write is the level alone",
     {},
     {0x30, 0x07},
     {{0x43, 0x1C}}},
    {"a new instrument on a sounding note reprograms it without keying it off",
     {{0x10, 0x40}, {0x20, 0x18}, {0x30, 0x10}},
     {0x30, 0x23},
     {{0x20, 0x13},
      {0x23, 0x41},
      {0x40, 0x14},
      {0x43, 0x0C},
      {0xC0, 0x0A},
      {0xE0, 0x01},
      {0xE3, 0x00},
      {0x60, 0xD8},
      {0x63, 0xF6},
      {0x80, 0x23},
      {0x83, 0x12}}},
    {"a custom byte reaches every channel on instrument 0, its KSL 1 re-coded for the OPL",
     {},
     {0x02, 0x45},
     {{0x40, 0x85}, {0x41, 0x85}, {0x42, 0x85}, {0x48, 0x85}, {0x49, 0x85}, {0x4A, 0x85}}},
    {"custom byte 3 sets KSL, feedback and waveforms only where instrument 0 plays",
     {{0x31, 0x10}, {0x32, 0x10}, {0x33, 0x10}, {0x34, 0x10}, {0x35, 0x10}, {0x30, 0x03}},
     {0x03, 0x9B},  // carrier KSL 2 (3 dB/oct), both rectified, feedback 3
     {{0x43, 0x4C}, {0xC0, 0x06}, {0xE0, 0x01}, {0xE3, 0x01}}},
    {"a key-off with the sustain bit releases at rate 5",
     {{0x30, 0x10}, {0x10, 0x00}, {0x20, 0x18}},
     {0x20, 0x28},
     {{0x83, 0x25}, {0xB0, 0x50}}},
    {"the next key-on restores the patch's release rate",
     {{0x30, 0x10}, {0x10, 0x00}, {0x20, 0x18}, {0x20, 0x28}},
     {0x20, 0x38},
     {{0x83, 0x27}, {0xB0, 0x70}}},
    {"a key-off without the sustain bit keeps the patch's release rate",
     {{0x30, 0x10}, {0x20, 0x18}},
     {0x20, 0x08},
     {{0xB0, 0x10}}},
    {"an instrument loaded during a sustained release gets the sustain rate",
     {{0x30, 0x10}, {0x20, 0x28}},
     {0x30, 0x20},
     {{0x20, 0x13},
      {0x23, 0x41},
      {0x40, 0x14},
      {0x43, 0x00},
      {0xC0, 0x0A},
      {0xE0, 0x01},
      {0xE3, 0x00},
      {0x60, 0xD8},
      {0x63, 0xF6},
      {0x80, 0x23},
      {0x83, 0x15}}},
    {"the pitch is translated as in the original set",
     {},
     {0x12, 0xAB},
     {{0xA2, 0x56}, {0xB2, 0x01}}},
    {"channels 6 and 7 stay silent", {}, {0x36, 0x10}, {}},
    {"channels 6 and 7 stay silent, also at a sustained key-off", {}, {0x27, 0x28}, {}},
};

// Each row holds its name, the writes that set the scene, the write under test and the OPL writes
// expected from that last one. Levels can be worked by hand: the volume moves up two bits, since
// the OPL counts 0.75 dB steps where the VRC7 counts 3 dB, and the re-coded KSL sits above it.
// Custom byte 3 as 0x9B at volume 3 thus gives 0x40 | 3 << 2 = 0x4C.
TEST(ChipInstruments, WorkedSequences) { expectWorkedSequences<ChipTranslator>(sequences); }

// Bit 5 of OPL register 0x01 lets a YM3812 obey its waveform registers. Without it the 0xE0 group
// has no effect and the rectified instruments would play plain sines.
TEST(ChipInstruments, WaveformSelectIsEnabledAfterTheSweepInTheChipSetOnly) {
    ChipTranslator chip;
    afterStartUpSweep(chip.state, chip.port);
    EXPECT_EQ(chip.bus.registerPairs(), (Pairs{{0x01, 0x20}}));

    // This half needs a bus of its own, as the chip set's write is still recorded on the first
    // one. The state keeps its default set, which stands for the original one here.
    RecordingBus bus;
    OplPort port{bus};
    TranslationState original;
    afterStartUpSweep(original, port);
    EXPECT_TRUE(bus.writes.empty());
}

// Mixer and chip start on one bus and in this order, because the expected list covers both and is
// compared as a whole: a write moved, added or dropped in either fails the test.
TEST(ChipInstruments, EachSetStartsTheChipWithItsOwnWrites) {
    for (InstrumentSet set : {InstrumentSet::Original, InstrumentSet::Chip}) {
        RecordingBus bus;
        OplPort port{bus};
        TranslationState state;
        // startUpChip learns the set from the state alone, so this must come before the call.
        state.instruments = set;
        startUpMixer(port);
        startUpChip(port, state);
        EXPECT_EQ(bus.writes, startUpWrites(set)) << instrumentSetName(set);
    }
}

// Code 1 is 1.5 dB an octave on the VRC7 but 3 dB on the OPL, and code 2 the reverse; codes 0 and
// 3 mean the same on both. Only the top two bits may change: 0x45 is code 1 with level 5, so it
// becomes code 2 with level 5, 0x85.
TEST(ChipInstruments, KslCodesOneAndTwoTradePlaces) {
    EXPECT_EQ(recodeKsl(0x00), 0x00);
    EXPECT_EQ(recodeKsl(0x45), 0x85);
    EXPECT_EQ(recodeKsl(0xBF), 0x7F);
    EXPECT_EQ(recodeKsl(0xC1), 0xC1);
}

// A name added to one direction but not to the other fails the round trip.
TEST(InstrumentSet, NamesParseBothWays) {
    for (InstrumentSet set : {InstrumentSet::Original, InstrumentSet::Chip})
        EXPECT_EQ(parseInstrumentSet(instrumentSetName(set)), set);
    // Parsing takes exact names only: no other case, no trimming of the trailing blank and no
    // match on a mere prefix, as "chips" shows.
    for (const char* name : {"", "Chip", "ORIGINAL", "chip ", "rom", "chips"})
        EXPECT_FALSE(parseInstrumentSet(name).has_value()) << "'" << name << "'";
}
}  // namespace

}  // namespace vrc7opl
