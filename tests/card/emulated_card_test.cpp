/*
 * Plays notes on a VirtualCard and measures what comes out of its two sides: pitch, level, silence
 * and likeness between cores. A case builds its own card, so no register or envelope carries over
 * from one to the next. The order is the same throughout: load the custom patch, key the note,
 * make the writes under test, advance the card, then measure a slice that starts late enough to
 * leave out the note's onset. Levels are compared as ratios in dB, mostly against a reference card
 * that played the same note.
 */
#include "card/emulated_card.h"

#include <gtest/gtest.h>

#include "support/card_test_support.h"

namespace vrc7opl {

namespace {
using namespace card_test;

// The emulator's pitch checks the multiple table that the composer tunes its notes by.
double vrc7Frequency(unsigned fnum, unsigned block, unsigned mult) {
    // F-number 0x120 in block 4 gives 288 × 49716 × 16 / 2^19, about 437 Hz, before the multiple.
    // The 49716.0 keeps the whole product in floating point, so nothing is cut off by integer
    // division.
    return fnum * 49716.0 * (1 << block) / (1 << 19) * opl::multiple[mult];
}

struct PitchCase {
    unsigned fnum;
    unsigned block;
    // Serves both as the patch's multiplier and as the index into opl::multiple, so it must stay
    // within 0 to 15.
    std::uint8_t mult;
};

class CardPitch : public testing::TestWithParam<PitchCase> {};

TEST_P(CardPitch, SoundsAtTheVrc7FrequencyOfFnumBlockAndMultiplier) {
    const PitchCase c = GetParam();
    VirtualCard card;
    card.loadCustomPatch(sinePatch(c.mult));
    card.noteOn(2, c.fnum, c.block);
    card.advance(1.1);
    const double expected = vrc7Frequency(c.fnum, c.block, c.mult);
    // Half a percent is less than a tenth of a semitone, so a neighbouring note or a wrong
    // multiple cannot pass.
    EXPECT_NEAR(frequency(slice(card.left, 0.1, 1.1)), expected, expected * 0.005);
    EXPECT_NEAR(frequency(slice(card.right, 0.1, 1.1)), expected, expected * 0.005);
}

// The values reach for the ends of the ranges: 0x1FF is the largest F-number of nine bits, block 0
// the lowest, and multipliers 0 and 15 the first and last of the table.
INSTANTIATE_TEST_SUITE_P(FnumBlockMultiplier, CardPitch,
                         testing::Values(PitchCase{0x120, 4, 1}, PitchCase{0x0C8, 3, 2},
                                         PitchCase{0x1FF, 6, 1}, PitchCase{0x100, 2, 0},
                                         PitchCase{0x0AB, 5, 12}, PitchCase{0x181, 0, 15}));

TEST(CardVolume, EachVrc7VolumeStepIsThreeDecibels) {
    struct Case {
        std::uint8_t louder;
        std::uint8_t quieter;
        double decibels;
    };
    // Indexed by volume, and filled only for the volumes of the loop below; a case that names
    // another would compare against 0.
    double level[16] = {};
    for (std::uint8_t volume : {0, 1, 5, 10}) {
        VirtualCard card;
        card.loadCustomPatch(sinePatch(1));
        card.noteOn(0, 0x120, 4, volume);
        card.advance(0.5);
        level[volume] = rms(slice(card.left, 0.1, 0.5));
    }
    // Steps of 3 dB add up, so five of them make 15 dB; the wide cases catch a small error in the
    // step that the single one would let through.
    for (Case c : {Case{0, 5, 15}, Case{5, 10, 15}, Case{0, 1, 3}}) {
        EXPECT_NEAR(decibels(level[c.louder] / level[c.quieter]), c.decibels, 0.5)
            << int(c.louder) << " against " << int(c.quieter);
    }
}

// How a note ends, and the silence each way must leave.
TEST(CardSilence, KeyOffAndTheStopSweepLeaveSilence) {
    struct Case {
        const char* name;
        // Release 0 holds the note for ever, so in that case nothing but the sweep can end it.
        std::uint8_t release;
        bool keyOff;
        bool sweep;
    };
    for (Case c : {Case{"key off, fast release", 15, true, false},
                   Case{"stop sweep on a note that never releases", 0, false, true},
                   Case{"stop sweep after a key off", 4, true, true}}) {
        VirtualCard card;
        card.loadCustomPatch(sinePatch(1, c.release));
        card.noteOn(0, 0x120, 4);
        // A second channel at another pitch and volume, so that a sweep that stops only the first
        // channel is caught.
        card.noteOn(3, 0x0C8, 3, 2);
        card.advance(0.3337);  // stop mid-wave: the sweep freezes the phase where it is
        // Silence afterwards proves something only if the note was sounding before.
        ASSERT_GT(rms(slice(card.left, 0.1, 0.3)), 1000) << c.name;
        if (c.keyOff) {
            card.noteOff(0);
            card.noteOff(3);
        }
        if (c.sweep) card.port.silenceChip();
        card.advance(1.0);
        // The window opens more than half a second after the stop, and a peak of 2 allows for no
        // more than rounding.
        EXPECT_LE(peak(slice(card.left, 0.9, 1.3)), 2) << c.name;
        EXPECT_LE(peak(slice(card.right, 0.9, 1.3)), 2) << c.name;
    }
}

TEST(CardMixer, FmVolumeRegisterScalesEachSideAndZeroIsSilence) {
    struct Case {
        std::uint8_t mixerRegister;
        std::uint8_t value;
        // The high nibble of 0x26 sets the left side and the low nibble the right. Its lowest bit
        // makes no difference, so 0xE is as loud as 0xF, and each pair of values below is 4 dB
        // quieter: in 0xDA, D gives -4 and A gives -8.
        double leftDb;  // against full volume; -inf for silence
        double rightDb;
    };
    constexpr double off = -INFINITY;
    const Case cases[] = {
        {0x26, 0xFF, 0, 0},   {0x26, 0xEE, 0, 0},   {0x26, 0x99, -12, -12},
        {0x26, 0xF0, 0, off}, {0x26, 0x0E, off, 0}, {0x26, 0x00, off, off},
        {0x26, 0xDA, -4, -8}, {0x22, 0x00, 0, 0},   {0x04, 0x00, 0, 0},
    };
    // This card's mixer is never written, so it also shows that the volume starts at full: 0xFF
    // must match it.
    VirtualCard reference;
    reference.loadCustomPatch(sinePatch(1));
    reference.noteOn(0, 0x120, 4);
    reference.advance(0.4);
    const double full = rms(slice(reference.left, 0.2, 0.4));
    for (const Case& c : cases) {
        VirtualCard card;
        card.loadCustomPatch(sinePatch(1));
        card.noteOn(0, 0x120, 4);
        card.writeMixer(c.mixerRegister, c.value);
        card.advance(0.4);
        const double left = rms(slice(card.left, 0.2, 0.4));
        const double right = rms(slice(card.right, 0.2, 0.4));
        const auto check = [&](double level, double expectedDb, const char* side) {
            // Silence is judged by the level itself: its decibels would be -inf, and the
            // difference of two infinities is not a number, which EXPECT_NEAR cannot accept.
            if (expectedDb == off)
                EXPECT_LT(level, 1) << side << " of " << std::hex << int(c.value);
            else
                EXPECT_NEAR(decibels(level / full), expectedDb, 0.1)
                    << side << " of register " << std::hex << int(c.mixerRegister) << " = "
                    << int(c.value);
        };
        check(left, c.leftDb, "left");
        check(right, c.rightDb, "right");
    }
}

TEST(CardRegisters, TheOpl2TakesNoSecondSetAndTheMixerOnlyItsFmVolume) {
    // A zero that reached the first set's 0xB0 would key the note off, one at 0x43 would
    // leave it at full level, one that reached the FM volume would mute it.
    VirtualCard reference;
    reference.loadCustomPatch(sinePatch(1));
    // Volume 4 rather than 0, so that a stray write that sets full level would be heard as a
    // change.
    reference.noteOn(0, 0x120, 4, 4);
    reference.advance(0.4);
    const double full = rms(slice(reference.left, 0.2, 0.4));
    struct Stray {
        bool mixer;
        std::uint8_t bank;
        std::uint8_t reg;
    };
    // Bank 3 is there beside bank 1 so that a bank number cut down to its low bits is noticed; the
    // mixer's strays include 0x27, right beside the FM volume. For mixer writes the bank is only
    // printed.
    for (const Stray stray : {Stray{false, 1, 0xB0}, Stray{false, 1, 0x43}, Stray{false, 3, 0xB0},
                              Stray{true, 0, 0x22}, Stray{true, 0, 0x27}, Stray{true, 0, 0x00}}) {
        VirtualCard card;
        card.loadCustomPatch(sinePatch(1));
        card.noteOn(0, 0x120, 4, 4);
        if (stray.mixer)
            card.writeMixer(stray.reg, 0x00);
        else
            card.writeRegister(stray.bank, stray.reg, 0x00);
        card.advance(0.4);
        EXPECT_NEAR(rms(slice(card.left, 0.2, 0.4)), full, 1)
            << (stray.mixer ? "mixer " : "bank ") << int(stray.bank) << std::hex << " reg "
            << int(stray.reg);
    }
}

// Every core of the library plays the same note on both sides, and as loud as the default
// core: a render does not change level with the core chosen.
class CardCores : public testing::TestWithParam<OplCore> {};

TEST_P(CardCores, PlaysTheNoteOnBothSidesAtTheDefaultCoresLevel) {
    const OplCore core = GetParam();
    // The name a core prints must be read back as the same core.
    EXPECT_EQ(parseOplCore(oplCoreName(core)), core);
    struct Note {
        unsigned fnum;
        unsigned block;
        std::uint8_t volume;
    };
    // A middle note, a high one near 3.1 kHz, and a low one near 76 Hz at volume 6, about 18 dB
    // down, which is why the floor for the level below is only 200.
    for (const Note note : {Note{0x120, 4, 0}, Note{0x1FF, 6, 0}, Note{0x0C8, 2, 6}}) {
        // When the core under test is Nuked the last comparison is with itself, and only the pitch
        // and side checks tell anything.
        VirtualCard reference(OplCore::Nuked);
        VirtualCard card(core);
        for (VirtualCard* c : {&reference, &card}) {
            c->loadCustomPatch(sinePatch(1));
            c->noteOn(1, note.fnum, note.block, note.volume);
            c->advance(0.6);
        }
        const double expected = vrc7Frequency(note.fnum, note.block, 1);
        EXPECT_NEAR(frequency(slice(card.left, 0.1, 0.6)), expected, expected * 0.005);
        const double left = rms(slice(card.left, 0.1, 0.6));
        EXPECT_GT(left, 200);
        EXPECT_NEAR(decibels(rms(slice(card.right, 0.1, 0.6)) / left), 0, 0.1);
        EXPECT_NEAR(decibels(left / rms(slice(reference.left, 0.1, 0.6))), 0, 0.5)
            << "F-number " << std::hex << note.fnum << " block " << note.block;
    }
}

TEST_P(CardCores, BothSidesAreTheSameSoAToneMixedToMonoKeepsItsLevel) {
    // About 12.4 kHz: sides a sample apart would cancel it by 3 dB in a mono mix.
    VirtualCard card(GetParam());
    card.loadCustomPatch(sinePatch(2));
    card.noteOn(1, 0x1FF, 7);
    card.advance(0.3);
    // Sample for sample, which is stricter than the equal levels asked for above.
    EXPECT_TRUE(card.left == card.right);
    Samples mono(card.left.size());
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (card.left[i] + card.right[i]) / 2;
    const double loss = decibels(rms(slice(mono, 0.1, 0.3)) / rms(slice(card.left, 0.1, 0.3)));
    RecordProperty("mono_loss_db", std::to_string(loss));
    EXPECT_NEAR(loss, 0, 0.05);
}

// The core's name becomes the end of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(AllCores, CardCores,
                         testing::Values(OplCore::Nuked, OplCore::Mame, OplCore::Ken,
                                         OplCore::Woody),
                         [](const auto& info) { return std::string(oplCoreName(info.param)); });

TEST(CardCores, NamesAreTakenInAnyCaseAndOthersAreRefused) {
    EXPECT_EQ(parseOplCore("Nuked"), OplCore::Nuked);
    EXPECT_EQ(parseOplCore("MAME"), OplCore::Mame);
    EXPECT_EQ(parseOplCore("wOOdy"), OplCore::Woody);
    // The whole name has to match: a part of one, a longer one, a trailing space and the empty
    // string are all refused.
    for (const char* name : {"opl3", "", "nuke", "nukedx", "ken "})
        EXPECT_EQ(parseOplCore(name), std::nullopt) << name;
}
}  // namespace

}  // namespace vrc7opl
