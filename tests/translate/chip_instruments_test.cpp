// The chip instrument set's register writes, on worked sequences.
#include "translate/chip_instruments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/playback.h"
#include "support/expected_writes.h"
#include "support/recording_bus.h"
#include "translate/chip_translations.h"
#include "translate/instrument_handlers.h"
#include "translate/instrument_set.h"
#include "translate/patches.h"
#include "translate/register_routing.h"

namespace vrc7opl {

namespace {
using Pairs = std::vector<std::pair<int, int>>;

// One register write as the song would make it. Register and value are ints so that the tables
// need no casts; ChipTranslator::write cuts both to 8 bits, so entries must stay within 0x00 to
// 0xFF.
struct Vrc7Write {
    int reg;
    int value;
    // An absolute time, not a delay since the previous entry. An entry that leaves it out plays at
    // 0, even after a timed one, so once a list has a timed write the later entries must give
    // their times too.
    Ticks at = 0;  // the music time of the write
};

constexpr Ticks ms = ticksPerSecond / 1000;

// A fresh run of the chip set, as the start-up leaves it; records every OPL write.
struct ChipTranslator {
    // Must stay declared before the port: members are initialised in declaration order, and the
    // port is built on this bus.
    RecordingBus bus;
    OplPort port{bus};
    TranslationState state;
    // The set is chosen explicitly because a default TranslationState plays the original one.
    // Nothing is written to the bus here, so a new run's record is empty.
    ChipTranslator() {
        initPatchTable(state.patches);
        state.instruments = InstrumentSet::Chip;
    }
    // Plays one VRC7 write and returns just the OPL writes it causes at once. The translation
    // state carries over from call to call, while the record and the queue are emptied first.
    // Queued writes of an earlier call are therefore dropped without reaching the bus, and
    // `state.later` afterwards holds only what this call queued.
    Pairs write(int reg, int value, Ticks at = 0) {
        bus.writes.clear();
        state.later.clear();
        // Set before routing, because how far a note has released, and so whether a key-on has to
        // damp it, is reckoned from the current time.
        state.now = at;
        routeRegisterWrite(state, port, static_cast<std::uint8_t>(reg),
                           static_cast<std::uint8_t>(value));
        return bus.registerPairs();
    }
};

// One worked case: `before` is played for its effect on the state and its output is discarded,
// then `write` is played and its output must equal `expected`, order included. An empty `expected`
// means that the write must reach the OPL with nothing.
struct Sequence {
    std::string name;
    std::vector<Vrc7Write> before;
    Vrc7Write write;
    Pairs expected;
};

// Channel 0 loaded with a custom patch of zeros but byte 2 (0x45), keyed off.
const Pairs customPatch45{{0x20, 0x00}, {0x23, 0x00}, {0x40, 0x85}, {0x43, 0x00},
                          {0xC0, 0x00}, {0xE0, 0x00}, {0xE3, 0x00}, {0x60, 0x00},
                          {0x63, 0x00}, {0x80, 0x00}, {0x83, 0x07}};  // keyed off, the percussive
                                                                      // carrier's rate is 7

// Channel 0's operators are at 0x00 (modulator) and 0x03 (carrier); channel 1's at 0x01 and
// 0x04; channel 3's at 0x08 and 0x0B.
const Sequence sequences[] = {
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
      {0x63, 0x91},  // attack rate 8 goes one up
      {0x80, 0x40},  // keyed off, the modulator holds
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
      {0x81, 0x50},
      {0x84, 0x06}}},
    {"key scale level 3 passes as it is; the volume lands in the carrier's level; a percussive "
     "carrier loaded keyed off gets release rate 7",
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
      {0x88, 0x00},
      {0x8B, 0x07}}},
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
    {"a custom byte reaches the channels on instrument 0 that sound, its KSL 1 re-coded",
     {{0x20, 0x10}, {0x23, 0x10}},
     {0x02, 0x45},
     {{0x40, 0x85}, {0x48, 0x85}}},
    {"a custom byte reaches a channel still releasing, not one released to silence",
     {{0x20, 0x10}, {0x21, 0x10}, {0x21, 0x00}, {0x24, 0x10}, {0x24, 0x00, 1900 * ms}},
     {0x02, 0x45, 2000 * ms},
     {{0x40, 0x85}, {0x49, 0x85}}},  // channels 0 and 4, not 1
    {"custom byte 3 sets KSL, feedback and waveforms only where instrument 0 plays",
     {{0x31, 0x10},
      {0x32, 0x10},
      {0x33, 0x10},
      {0x34, 0x10},
      {0x35, 0x10},
      {0x30, 0x03},
      {0x20, 0x10}},
     {0x03, 0x9B},  // carrier KSL 2 (3 dB/oct), both rectified, feedback 3
     {{0x43, 0x4C}, {0xC0, 0x06}, {0xE0, 0x01}, {0xE3, 0x01}}},
    {"a key-off with the sustain bit releases at rate 5; the modulator holds (rate 0)",
     {{0x30, 0x10}, {0x10, 0x00}, {0x20, 0x18}},
     {0x20, 0x28},
     {{0x80, 0x40}, {0x83, 0x25}, {0xB0, 0x50}}},
    {"the next key-on restores the patch's release rates",
     {{0x30, 0x10}, {0x10, 0x00}, {0x20, 0x18}, {0x20, 0x28}},
     {0x20, 0x38, 2000 * ms},  // the release long silent
     {{0x80, 0x42}, {0x83, 0x27}, {0xB0, 0x70}}},
    {"a key-off without the sustain bit keeps the patch's release rate",
     {{0x30, 0x10}, {0x20, 0x18}},
     {0x20, 0x08},
     {{0x80, 0x40}, {0xB0, 0x10}}},
    {"a percussive carrier keyed off without the sustain bit releases at rate 7",
     {{0x30, 0x20}, {0x10, 0x00}, {0x20, 0x18}},  // instrument 2: EG type 0, RR 2
     {0x20, 0x08},
     {{0x80, 0x20}, {0x83, 0x17}, {0xB0, 0x10}}},
    {"the percussive carrier's next key-on restores the patch's release rate",
     {{0x30, 0x20}, {0x10, 0x00}, {0x20, 0x18}, {0x20, 0x08}},
     {0x20, 0x18, 2000 * ms},
     {{0x80, 0x23}, {0x83, 0x12}, {0xB0, 0x30}}},
    {"a percussive carrier keyed off with the sustain bit releases at rate 5",
     {{0x30, 0x20}, {0x10, 0x00}, {0x20, 0x18}},
     {0x20, 0x28},
     {{0x80, 0x20}, {0x83, 0x15}, {0xB0, 0x50}}},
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
      {0x80, 0x20},
      {0x83, 0x15}}},
    {"sustain level 15 (45 dB on the VRC7) becomes the OPL's 14 (42 dB) on both operators",
     {{0x30, 0x00}, {0x10, 0x00}, {0x20, 0x18}},
     {0x06, 0xF3},
     {{0x80, 0xE3}}},
    {"the carrier's sustain level 15 stays 14 at a key-off with the sustain bit",
     {{0x30, 0x00}, {0x07, 0xF2}, {0x10, 0x00}, {0x20, 0x18}},
     {0x20, 0x28},
     {{0x83, 0xE5}, {0xB0, 0x50}}},
    {"sustain level 14 passes as it is",
     {{0x20, 0x10}, {0x23, 0x10}},
     {0x07, 0xE2},
     {{0x83, 0xE2}, {0x8B, 0xE2}}},
    {"attack rates 4 to 8 go one up; 3 and 9 pass as they are",
     {{0x20, 0x10}, {0x23, 0x10}},
     {0x04, 0x4A},
     {{0x60, 0x5A}, {0x68, 0x5A}}},
    {"attack rate 8 goes one up on the carrier, 3 stays on the modulator",
     {{0x20, 0x10}, {0x04, 0x3F}},
     {0x05, 0x81},
     {{0x63, 0x91}}},
    {"attack rate 9 passes as it is", {{0x20, 0x10}}, {0x05, 0x92}, {{0x63, 0x92}}},
    {"a silent channel gets the whole custom patch at its next key-on",
     {{0x02, 0x45}},
     {0x20, 0x18},
     [] {
         // The stale patch is loaded as for a channel keyed off, so 0x83 first gets 0x07. The
         // key-on then puts back the patch's own 0x00 and sets the key: 0x18 is key on at block 4,
         // which the OPL takes as 0x20 + (4 << 2) = 0x30.
         Pairs w = customPatch45;
         w.insert(w.end(), {{0x83, 0x00}, {0xB0, 0x30}});
         return w;
     }()},
    {"a silent channel gets the whole custom patch at its next instrument write",
     {{0x02, 0x45}},
     {0x30, 0x00},
     customPatch45},
    {"once up to date, the same instrument's next write is the level alone again",
     {{0x02, 0x45}, {0x30, 0x00}},
     {0x30, 0x05},
     {{0x43, 0x14}}},
    {"the pitch is translated as in the original set",
     {},
     {0x12, 0xAB},
     {{0xA2, 0x56}, {0xB2, 0x01}}},
    {"channels 6 and 7 stay silent", {}, {0x36, 0x10}, {}},
    {"channels 6 and 7 stay silent, also at a sustained key-off", {}, {0x27, 0x28}, {}},
};

// Each case gets a translator of its own, so no case depends on the one before it.
TEST(ChipInstruments, WorkedSequences) {
    for (const Sequence& s : sequences) {
        ChipTranslator run;
        for (const Vrc7Write& w : s.before) run.write(w.reg, w.value, w.at);
        EXPECT_EQ(run.write(s.write.reg, s.write.value, s.write.at), s.expected) << s.name;
        // No case in this table may queue anything. That is why the key-ons that follow a key-off
        // here come at 2000 ms, when the release is silent; a key-on of a note still sounding
        // belongs in `dampSequences`.
        EXPECT_TRUE(run.state.later.empty()) << s.name;
    }
}

// A Sequence that also states what the write leaves queued.
struct DampSequence {
    std::string name;
    std::vector<Vrc7Write> before;
    Vrc7Write write;
    Pairs expected;
    // Each entry is a delay, register and value. The delay counts from the time of `write`, not
    // from the start of the music, so the tables subtract that time from `dampEnd`.
    std::vector<LaterWrite> later;
};

// Instrument 1 on channel 0 (modulator 0x42, carrier 0x27: both release at rate 2 and 7), keyed
// on at 0 and off at 100 ms; a frame later the carrier's rate 7 at block 4 has released it
// 3.9 dB, which the VRC7 damps to -47 dB in 4.31 ms (1,900,251 ticks).
const std::vector<Vrc7Write> releasedAFrame{
    {0x30, 0x10}, {0x10, 0x00}, {0x20, 0x18}, {0x20, 0x08, 100 * ms}};
constexpr Ticks keyOnAt = 100 * ms + ticksPerFrame;
// The end of the damp is a fixed point in time. A write 1 ms into it expects the remaining delay,
// 1,900,251 ticks less 1 ms, and not a damp begun anew.
constexpr Ticks dampEnd = keyOnAt + 1'900'251;
// Copies `releasedAFrame`, so it must stay defined after it: objects of one source file are
// initialised in the order of their definitions.
const std::vector<Vrc7Write> dampedAtKeyOn = [] {
    auto w = releasedAFrame;
    w.push_back({0x20, 0x18, keyOnAt});
    return w;
}();

// The damp replaces only the release nibble: 0x42 becomes 0x4C and 0x27 becomes 0x2C, and the
// queued writes put the patch's bytes back just before the key bit. In the pitch case the F-number
// 0x80 doubles to 0x100, so 0xA0 gets 0x00 and the carry goes into 0xB0: 0x11 while the key is
// held off, 0x31 at the key-on. The case at exactly `dampEnd` fixes the boundary: the damp is over
// by then, so the pitch goes out with the key on.
const DampSequence dampSequences[] = {
    {"a key-on of a note still sounding releases both operators at rate 12 with the key off, "
     "and keys on once the VRC7 would have damped it",
     releasedAFrame,
     {0x20, 0x18, keyOnAt},
     {{0x80, 0x4C}, {0x83, 0x2C}, {0xB0, 0x10}},
     {{dampEnd - keyOnAt, 0x80, 0x42},
      {dampEnd - keyOnAt, 0x83, 0x27},
      {dampEnd - keyOnAt, 0xB0, 0x30}}},
    {"a pitch written during the damp keeps the key off and goes with the key-on",
     dampedAtKeyOn,
     {0x10, 0x80, keyOnAt + 1 * ms},
     {{0xA0, 0x00}, {0xB0, 0x11}},
     {{dampEnd - keyOnAt - 1 * ms, 0x80, 0x42},
      {dampEnd - keyOnAt - 1 * ms, 0x83, 0x27},
      {dampEnd - keyOnAt - 1 * ms, 0xB0, 0x31}}},
    {"a key-off during the damp leaves the key off at its end, at the key-off's rates",
     dampedAtKeyOn,
     {0x20, 0x08, keyOnAt + 1 * ms},
     {{0xB0, 0x10}},
     {{dampEnd - keyOnAt - 1 * ms, 0x80, 0x40},
      {dampEnd - keyOnAt - 1 * ms, 0x83, 0x27},
      {dampEnd - keyOnAt - 1 * ms, 0xB0, 0x10}}},
    {"after the damp the channel plays as before",
     dampedAtKeyOn,
     {0x10, 0x80, dampEnd},
     {{0xA0, 0x00}, {0xB0, 0x31}},
     {}},
    {"a note keyed on from silence attacks at once",
     {{0x30, 0x10}, {0x10, 0x00}},
     {0x20, 0x18, 5000 * ms},
     {{0x80, 0x42}, {0xB0, 0x30}},
     {}},
    {"a note released past -47 dB attacks at once",
     {{0x30, 0x10}, {0x10, 0x00}, {0x20, 0x18}, {0x20, 0x08, 100 * ms}},
     {0x20, 0x18, 400 * ms},
     {{0x80, 0x42}, {0xB0, 0x30}},
     {}},
};

TEST(ChipInstruments, DampedKeyOns) {
    for (const DampSequence& s : dampSequences) {
        ChipTranslator run;
        for (const Vrc7Write& w : s.before) run.write(w.reg, w.value, w.at);
        EXPECT_EQ(run.write(s.write.reg, s.write.value, s.write.at), s.expected) << s.name;
        // Read after the write above, which empties and refills the queue. A write during a damp
        // must therefore queue the whole rest of it again, as the earlier key-on's entries are
        // gone.
        EXPECT_EQ(run.state.later, s.later) << s.name;
    }
}

// Bit 5 of OPL2 register 0x01 lets the waveform registers 0xE0 to 0xF5 take effect; without it
// every operator plays a plain sine. The chip set's patches use those registers.
TEST(ChipInstruments, WaveformSelectIsEnabledAfterTheSweepInTheChipSetOnly) {
    ChipTranslator chip;
    afterStartUpSweep(chip.state, chip.port);
    EXPECT_EQ(chip.bus.registerPairs(), (Pairs{{0x01, 0x20}}));

    RecordingBus bus;
    OplPort port{bus};
    // Left at its defaults on purpose: the original set is what a state has when nobody chooses
    // one.
    TranslationState original;
    afterStartUpSweep(original, port);
    EXPECT_TRUE(bus.writes.empty());
}

TEST(ChipInstruments, EachSetStartsTheChipWithItsOwnWrites) {
    for (InstrumentSet set : {InstrumentSet::Original, InstrumentSet::Chip}) {
        RecordingBus bus;
        OplPort port{bus};
        TranslationState state;
        // Must come before startUpChip, which learns the set only from the state.
        state.instruments = set;
        startUpMixer(port);
        startUpChip(port, state);
        // Compares the mixer's and the chip's writes as one list, so their order counts as well.
        EXPECT_EQ(bus.writes, startUpWrites(set)) << instrumentSetName(set);
    }
}

// The key scale level is the top two bits, and the six level bits below must pass unchanged. 0x45
// is code 1 with level 0x05 and becomes code 2, 0x85; 0xBF goes the other way to 0x7F. Codes 0 and
// 3 stay, as 0x00 and 0xC1 show.
TEST(ChipInstruments, KslCodesOneAndTwoTradePlaces) {
    EXPECT_EQ(recodeKsl(0x00), 0x00);
    EXPECT_EQ(recodeKsl(0x45), 0x85);
    EXPECT_EQ(recodeKsl(0xBF), 0x7F);
    EXPECT_EQ(recodeKsl(0xC1), 0xC1);
}
}  // namespace

}  // namespace vrc7opl
