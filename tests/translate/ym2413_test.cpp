// A YM2413 song's register writes as the OPL2 gets them, and its drums as the card plays them.
#include "translate/ym2413.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/card_test_support.h"
#include "support/recording_bus.h"
#include "support/translation_run.h"
#include "translate/chip_translations.h"
#include "translate/instrument_handlers.h"
#include "translate/patches.h"
#include "translate/register_routing.h"

namespace vrc7opl {

namespace {
using Pairs = std::vector<std::pair<int, int>>;

// A fresh YM2413 run of the original instrument set (a YM2413 plays alike in both).
struct Ym2413Translator : TranslationRun {
    explicit Ym2413Translator(std::uint32_t clock = ym2413::ntscClock) {
        playAsYm2413(state, clock);
    }
};

const Pairs rhythmPatches{
    // Bass drum on channel 6 (operators 0x10, 0x13): feedback 7, a rectified modulator.
    {0x30, 0x01},
    {0x33, 0x01},
    {0x50, 0x18},
    {0x53, 0x00},
    {0xC6, 0x0E},
    {0xF0, 0x01},
    {0xF3, 0x00},
    {0x70, 0xDF},
    {0x73, 0xF8},
    {0x90, 0x6A},
    {0x93, 0x6D},
    // Hi-hat and snare on channel 7 (0x11, 0x14).
    {0x31, 0x01},
    {0x34, 0x01},
    {0x51, 0x00},
    {0x54, 0x00},
    {0xC7, 0x00},
    {0xF1, 0x00},
    {0xF4, 0x00},
    {0x71, 0xC8},
    {0x74, 0xD8},
    {0x91, 0xA7},
    {0x94, 0x48},
    // Tom and cymbal on channel 8 (0x12, 0x15).
    {0x32, 0x05},
    {0x35, 0x01},
    {0x52, 0x00},
    {0x55, 0x00},
    {0xC8, 0x00},
    {0xF2, 0x00},
    {0xF5, 0x00},
    {0x72, 0xF8},
    {0x75, 0xAA},
    {0x92, 0x59},
    {0x95, 0x55},
};

Pairs rhythmOnWrites() {
    Pairs writes = rhythmPatches;
    writes.push_back({0xBD, 0xE0});
    return writes;
}

const WorkedSequence sequences[] = {
    // With the chip set's envelope: the carrier's attack 7 goes one up (0x78 -> 0x88), the
    // modulator, keyed off, holds (0x00), the sustained carrier keeps its release (0x17).
    {"channel 6 plays the YM2413's instrument 1 on OPL2 channel 6",
     {},
     {0x36, 0x15},
     {{0x30, 0x71},
      {0x33, 0x61},
      {0x50, 0x1E},
      {0x53, 0x14},
      {0xC6, 0x0E},
      {0xF0, 0x00},
      {0xF3, 0x01},
      {0x70, 0xD0},
      {0x73, 0x88},
      {0x90, 0x00},
      {0x93, 0x17}}},
    {"channel 8's F-number reaches OPL2 channel 8", {}, {0x18, 0xAB}, {{0xA8, 0x56}, {0xB8, 0x01}}},
    {"channel 7's key-on: the custom patch's percussive carrier leaves rate 7, then key, block "
     "and bit 8",
     {{0x17, 0x80}},
     {0x27, 0x1D},
     {{0x94, 0x00}, {0xB7, 0x3B}}},
    {"a key-off without the sustain bit: the percussive carrier releases at rate 7",
     {{0x17, 0x80}, {0x27, 0x1D}},
     {0x27, 0x0D},
     {{0x94, 0x07}, {0xB7, 0x1B}}},
    {"the test register makes no sound", {}, {0x0F, 0xFF}, {}},
    {"no channel 9", {}, {0x39, 0x15}, {}},
    {"rhythm mode on: the drum patches, then 0xBD with its depth bits",
     {},
     {0x0E, 0x20},
     rhythmOnWrites()},
    {"the bass drum's key", {{0x0E, 0x20}}, {0x0E, 0x30}, {{0xBD, 0xF0}}},
    {"the snare's key", {{0x0E, 0x20}}, {0x0E, 0x28}, {{0xBD, 0xE8}}},
    {"the tom's key", {{0x0E, 0x20}}, {0x0E, 0x24}, {{0xBD, 0xE4}}},
    {"the cymbal's key", {{0x0E, 0x20}}, {0x0E, 0x22}, {{0xBD, 0xE2}}},
    {"the hi-hat's key", {{0x0E, 0x20}}, {0x0E, 0x21}, {{0xBD, 0xE1}}},
    {"drum keys without rhythm mode key nothing", {}, {0x0E, 0x1F}, {{0xBD, 0xC0}}},
    {"the bass drum's volume is 0x36's low nibble, on its carrier",
     {{0x0E, 0x20}},
     {0x36, 0xF7},
     {{0x53, 0x1C}}},
    {"0x37: the hi-hat's volume high on the modulator, the snare's low on the carrier",
     {{0x0E, 0x20}},
     {0x37, 0x35},
     {{0x51, 0x0C}, {0x54, 0x14}}},
    {"0x38: the tom's volume high on the modulator, the cymbal's low on the carrier",
     {{0x0E, 0x20}},
     {0x38, 0x9F},
     {{0x52, 0x24}, {0x55, 0x3C}}},
    {"the custom patch reaches a sounding melody channel, neither the silent ones nor the drums",
     {{0x0E, 0x20}, {0x20, 0x10}, {0x26, 0x10}},
     {0x02, 0x45},
     {{0x40, 0x85}}},
    {"a silent channel takes the custom patch changed meanwhile at its key-on",
     {{0x02, 0x45}},
     {0x21, 0x10},
     {{0x21, 0x00},
      {0x24, 0x00},
      {0x41, 0x85},
      {0x44, 0x00},
      {0xC1, 0x00},
      {0xE1, 0x00},
      {0xE4, 0x00},
      {0x61, 0x00},
      {0x64, 0x00},
      {0x81, 0x00},
      {0x84, 0x07},
      {0x84, 0x00},
      {0xB1, 0x20}}},
    // Keyed off, the modulators hold and the percussive carriers release at rate 7: instrument
    // 2's 0x23 and 0x13 become 0x20 and 0x17, the custom patch's 0x00s 0x00 and 0x07.
    {"rhythm mode off: the drums stop, then channels 6-8 take their instrument nibbles back",
     {{0x37, 0x25}, {0x0E, 0x3F}},
     {0x0E, 0x00},
     {{0xBD, 0xC0}, {0x30, 0x00}, {0x33, 0x00}, {0x50, 0x00}, {0x53, 0x00}, {0xC6, 0x00},
      {0xF0, 0x00}, {0xF3, 0x00}, {0x70, 0x00}, {0x73, 0x00}, {0x90, 0x00}, {0x93, 0x07},
      {0x31, 0x13}, {0x34, 0x41}, {0x51, 0x1A}, {0x54, 0x14}, {0xC7, 0x0A}, {0xF1, 0x01},
      {0xF4, 0x00}, {0x71, 0xD8}, {0x74, 0xF7}, {0x91, 0x20}, {0x94, 0x17}, {0x32, 0x00},
      {0x35, 0x00}, {0x52, 0x00}, {0x55, 0x00}, {0xC8, 0x00}, {0xF2, 0x00}, {0xF5, 0x00},
      {0x72, 0x00}, {0x75, 0x00}, {0x92, 0x00}, {0x95, 0x07}}},
    {"a drum's key-off releases at its patch's rate, whatever the sustain bit",
     {{0x0E, 0x20}, {0x26, 0x10}},
     {0x26, 0x20},
     {{0xB6, 0x00}}},
};

TEST(Ym2413, WorkedSequences) { expectWorkedSequences<Ym2413Translator>(sequences); }

TEST(Ym2413, TheClockScalesTheFnumberAndCarriesIntoTheBlock) {
    constexpr std::uint32_t pal = 3546893;
    constexpr std::uint32_t fast = 4000000;
    struct Case {
        const char* name;
        std::uint32_t clock;
        int fnumLow;
        int fnumHigh;
        OplFrequency expected;
    };
    const Case cases[] = {
        {"NTSC: doubled, as for the VRC7", ym2413::ntscClock, 0xFF, 0x19, {0xFE, 0x33}},
        {"PAL: 1022 becomes 1013", pal, 0xFF, 0x19, {0xF5, 0x33}},
        {"PAL: 512 becomes 507, below bit 9", pal, 0x00, 0x01, {0xFB, 0x01}},
        {"PAL: nothing stays nothing", pal, 0x00, 0x0E, {0x00, 0x1C}},
        {"a faster clock carries into the next block", fast, 0xFF, 0x17, {0x3B, 0x32}},
        {"and holds at 1023 in block 7", fast, 0xFF, 0x0F, {0xFF, 0x1F}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oplFrequency(static_cast<std::uint8_t>(c.fnumLow),
                               static_cast<std::uint8_t>(c.fnumHigh), c.clock),
                  c.expected)
            << c.name;

    // Away from NTSC bit 8 moves the OPL's low bits, so the key write sends them again, after
    // the percussive carrier's release (rate 7 keyed off, the patch's 0 keyed on).
    Ym2413Translator palRun(pal);
    palRun.write(0x10, 0x00);
    EXPECT_EQ(palRun.write(0x20, 0x11), (Pairs{{0x83, 0x00}, {0xA0, 0xFB}, {0xB0, 0x21}}));
    EXPECT_EQ(palRun.write(0x20, 0x01), (Pairs{{0x83, 0x07}, {0xB0, 0x01}}));
}

// Channel 7, past the VRC7's six, on instrument 2 (modulator 0x23, carrier 0x13) at block 6:
// keyed off at 0, its carrier's rate 7 (key scale offset 3) has released it 0.27 dB by 1 ms,
// which the VRC7 damps to -47 dB in 4.67 ms (2,060,628 ticks) before the key-on.
TEST(Ym2413, AMelodyNoteStillSoundingIsDampedBeforeItAttacksAgain) {
    Ym2413Translator run;
    for (auto [reg, value] : Pairs{{0x37, 0x20}, {0x17, 0x80}, {0x27, 0x1D}, {0x27, 0x0D}})
        run.write(reg, value);
    run.state.now = ticksPerSecond / 1000;
    EXPECT_EQ(run.write(0x27, 0x1D), (Pairs{{0x91, 0x2C}, {0x94, 0x1C}, {0xB7, 0x1B}}));
    constexpr Ticks damp = 2'060'628;
    EXPECT_EQ(run.state.later, (std::vector<LaterWrite>{
                                   {damp, 0x91, 0x23}, {damp, 0x94, 0x13}, {damp, 0xB7, 0x3B}}));
}

TEST(Ym2413, ItsStartAddsWaveformSelectWhateverTheSet) {
    Ym2413Translator run;
    afterStartUpSweep(run.state, run.port);
    EXPECT_EQ(run.bus.registerPairs(), (Pairs{{0x01, 0x20}}));
}

// Each drum on the emulated card: it sounds with its bit set, and is silent with it clear.
TEST(Ym2413Drums, EachDrumSoundsWithItsBitAndIsSilentWithoutIt) {
    using namespace card_test;
    struct Drum {
        const char* name;
        std::uint8_t bit;
    };
    const Drum drums[] = {
        {"bass drum", 0x10}, {"snare", 0x08}, {"tom", 0x04}, {"cymbal", 0x02}, {"hi-hat", 0x01}};
    const auto render = [](std::uint8_t keys) {
        VirtualCard card;
        playAsYm2413(card.translation, ym2413::ntscClock);
        afterStartUpSweep(card.translation, card.port);
        // The pitches most YM2413 drivers give the drums, all volumes at full.
        for (auto [reg, value] : std::vector<std::pair<int, int>>{{0x16, 0x20},
                                                                  {0x26, 0x05},
                                                                  {0x17, 0x50},
                                                                  {0x27, 0x05},
                                                                  {0x18, 0xC0},
                                                                  {0x28, 0x01},
                                                                  {0x36, 0x00},
                                                                  {0x37, 0x00},
                                                                  {0x38, 0x00},
                                                                  {0x0E, 0x20}})
            card.vrc7(static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
        card.advance(0.05);
        card.vrc7(0x0E, static_cast<std::uint8_t>(0x20 | keys));
        card.advance(0.15);
        return rms(slice(card.left, 0.05, 0.2));
    };
    // A keyed drum is near 1,500 here; the card's own floor without one a few units.
    EXPECT_LT(render(0), 10.0) << "no key, no drum";
    for (const Drum& d : drums) EXPECT_GT(render(d.bit), 300.0) << d.name;
}

// A PAL song's note on the card: 3,546,893 / 3,579,545 of the NTSC one's pitch, 0.9 % lower.
TEST(Ym2413Clock, APalSongSoundsLowerByTheClocksRatio) {
    using namespace card_test;
    const auto pitch = [](std::uint32_t clock) {
        VirtualCard card;
        playAsYm2413(card.translation, clock);
        card.loadCustomPatch(sinePatch(1));
        card.noteOn(0, 290, 4);
        card.advance(0.5);
        return frequency(slice(card.left, 0.1, 0.5));
    };
    const double ntsc = pitch(ym2413::ntscClock);
    EXPECT_NEAR(ntsc, 290 * 3579545.0 / 72 / (1 << 15), 0.5);
    EXPECT_NEAR(pitch(3546893) / ntsc, 3546893.0 / 3579545.0, 0.001);
}

}  // namespace

}  // namespace vrc7opl
