/*
 * Steps the playback core over small inputs held in memory and checks what reaches the bus, how
 * long the waits are and what the counts say. The stepping tests open an input, call step() until
 * End or a failure, and read the recorded writes against counts().elapsed. Start-up and finish()
 * send register writes of their own, so a test that looks at the writes in between clears the bus
 * first. Two tests fill translation().later by hand, to check the timing apart from the instrument
 * set that asks for such writes. The rest cover the choice of instrument set, the 2A03's part, and
 * the passes that count an input without an output.
 */
#include "player/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_file.h"
#include "support/nsf_songs.h"
#include "support/recording_bus.h"
#include "support/vgm_builder.h"

namespace vrc7opl {

namespace {

// A dump in memory behind the file calls.
FileCalls memoryFile(std::string text) {
    // The text is moved into a shared fake file, which the returned calls go on reading after this
    // function ends.
    auto file = std::make_shared<FakeFile>();
    file->bytes = std::move(text);
    return fakeFileCalls(file);
}

// The F-number byte $AB comes out doubled, as $156: $56 goes to $A2 and the bit above it to $B2.
const std::vector<std::pair<int, int>> fnumLowChannel2{{0xA2, 0x56}, {0xB2, 0x01}};

// Follows the pairs through the steps: 11 and 22 are both address lines and go together, 9A with
// AB and 4B with 55 are whole pairs, and the last 33 has no data line, which gives TruncatedPair
// before End.
TEST(Playback, StepsRouteWritesByGroupAndCountFramesAndWrites) {
    RecordingBus bus;
    const FileCalls file = memoryFile(
        "frame\r\n9010: 11\r\n9010: 22\r\n9010: 9A\r\n9030: AB\r\n"  // F-number low of channel 2
        "9010: 4B\r\n9030: 55\r\n"                                   // custom patch byte 3
        "9010: 33\r\n");
    Playback playback(bus, file);
    playback.startUpChip();
    EXPECT_EQ(playback.translation().patches[14][1], 0x61) << "the patch table is filled";
    ASSERT_EQ(playback.open("steps.txt"), std::nullopt);
    // Drops what start-up and open sent, so that the pairs compared below come from the steps
    // alone.
    bus.writes.clear();
    std::vector<StepKind> kinds;
    // The starting value only lets the loop begin; End is recorded too, as the last kind.
    for (StepKind kind = StepKind::Wait; kind != StepKind::End;) {
        kind = playback.step().kind;
        kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, (std::vector<StepKind>{StepKind::Wait, StepKind::RegisterWrite,
                                            StepKind::RegisterWrite, StepKind::TruncatedPair,
                                            StepKind::End}))
        << "an address line followed by another one is dropped with it";
    EXPECT_EQ(bus.registerPairs(), fnumLowChannel2);
    // A custom patch byte is kept in the translation: the bus saw the two F-number writes and
    // nothing for this one.
    EXPECT_EQ(playback.translation().patches[0][3], 0x55);
    EXPECT_EQ(playback.counts().frames, 1u);
    // Counts the input's whole pairs, not the bus writes: the F-number pair made two of those and
    // the patch byte none, while the cut-off pair is left out.
    EXPECT_EQ(playback.counts().registerWrites, 2u);
}

// The first pair already makes two bus writes, $A0 and $B0, so the bus has failed when the first
// step returns. That step still says RegisterWrite; the failure is told at the frame, once
// frameEnd has been called.
TEST(Playback, EveryFrameEndsOnTheBusAndAnOutputThatLostWritesEndsTheRunThere) {
    struct FailingBus final : PortBus {
        int writes = 0;
        int frameEnds = 0;
        void writeRegister(std::uint8_t, std::uint8_t, std::uint8_t) override { ++writes; }
        void frameEnd() override { ++frameEnds; }
        std::optional<Failure> failure() const override {
            // Two is what one F-number pair writes, so the bus fails with the input's first pair.
            if (writes < 2) return std::nullopt;
            return Failure{"the board is gone"};
        }
    } bus;
    const FileCalls file = memoryFile("9010: 10\r\n9030: 01\r\nframe\r\nframe\r\n");
    Playback playback(bus, file);
    ASSERT_EQ(playback.open("gone.txt"), std::nullopt);
    EXPECT_EQ(playback.step().kind, StepKind::RegisterWrite);
    const PlaybackStep step = playback.step();
    EXPECT_EQ(step.kind, StepKind::OutputFailed);
    EXPECT_EQ(step.failure.message, "the board is gone");
    // The input has two frames, so a count of 1 also shows that the run went no further.
    EXPECT_EQ(bus.frameEnds, 1) << "before the failure was asked for";
}

// What a run sent, each write with the music time it was sent at.
struct TimedPair {
    // Read from counts().elapsed after the step that sent the write. A step that writes has length
    // 0, so this is the moment of sending.
    Ticks at;
    int reg;
    int value;
    bool operator==(const TimedPair&) const = default;
};

TEST(Playback, AWriteTheTranslationAsksForLaterIsSentAtItsTimeInsideTheWait) {
    constexpr Ticks ms = ticksPerSecond / 1000;
    RecordingBus bus;
    Playback playback(bus, memoryFile("9010: 10\r\n9030: 55\r\nframe\r\nframe\r\n"));
    ASSERT_EQ(playback.open("later.txt"), std::nullopt);
    // The note is written at music time 0, before the list is filled, so 4 ms and 20 ms after the
    // write are also 4 ms and 20 ms of music time.
    ASSERT_EQ(playback.step().kind, StepKind::RegisterWrite);
    // As the chip set's damp does: key on again 4 ms, and another write 20 ms, after the write.
    playback.translation().later = {{4 * ms, 0xB0, 0x31}, {20 * ms, 0xB1, 0x32}};
    bus.writes.clear();
    std::vector<std::pair<StepKind, Ticks>> steps;
    std::vector<TimedPair> sent;
    for (PlaybackStep step = playback.step(); step.kind != StepKind::End; step = playback.step()) {
        steps.emplace_back(step.kind, step.length);
        for (const auto& [reg, value] : bus.registerPairs())
            sent.push_back({playback.counts().elapsed, reg, value});
        // Cleared after each step, or a write would be listed again with a later time.
        bus.writes.clear();
    }
    // The first frame is cut at 4 ms; the second at 20 ms, 3 1/3 ms into it.
    const std::vector<std::pair<StepKind, Ticks>> expectedSteps{
        {StepKind::Wait, 4 * ms},
        {StepKind::ScheduledWrite, 0},
        {StepKind::Wait, ticksPerFrame - 4 * ms},
        {StepKind::Wait, 20 * ms - ticksPerFrame},
        {StepKind::ScheduledWrite, 0},
        {StepKind::Wait, 2 * ticksPerFrame - 20 * ms},
    };
    // With frames of 16 2/3 ms the waits are 4, 12 2/3, 3 1/3 and 13 1/3 ms, which add up to the
    // two frames' 33 1/3 ms.
    EXPECT_EQ(steps, expectedSteps);
    EXPECT_EQ(sent, (std::vector<TimedPair>{{4 * ms, 0xB0, 0x31}, {20 * ms, 0xB1, 0x32}}));
    EXPECT_EQ(playback.counts().elapsed, 2 * ticksPerFrame) << "the waits' total is kept";
    // There are four waits but two frames: a wait cut by a scheduled write still counts as one
    // frame.
    EXPECT_EQ(playback.counts().frames, 2u);
}

// Plays a note, releases it and strikes it again while it still sounds. The set is chosen by hand,
// since a dump would otherwise play the Original one. The second key on must not come at once: the
// damp goes first, and the translation needs the music time to know how far the release has
// fallen.
TEST(Playback, TheChipSetsDampedKeyOnComesAtItsTimeForTheTranslationSeesTheMusicTime) {
    RecordingBus bus;
    // Instrument 1 keyed on, off after six frames, on again a frame later.
    Playback playback(bus,
                      memoryFile("9010: 30\r\n9030: 10\r\n9010: 20\r\n9030: 18\r\n"
                                 "frame\r\nframe\r\nframe\r\nframe\r\nframe\r\nframe\r\n"
                                 "9010: 20\r\n9030: 08\r\nframe\r\n"
                                 "9010: 20\r\n9030: 18\r\nframe\r\n"),
                      PlaybackSettings{InstrumentSet::Chip});
    ASSERT_EQ(playback.open("damp.txt"), std::nullopt);
    std::vector<TimedPair> keys;
    for (PlaybackStep step = playback.step(); step.kind != StepKind::End; step = playback.step()) {
        // Keeps channel 0's key and octave register alone. The value $18 gives $30, key on in
        // octave 4, and $08 gives $10, the same octave with the key off.
        for (const auto& [reg, value] : bus.registerPairs())
            if (reg == 0xB0) keys.push_back({playback.counts().elapsed, reg, value});
        bus.writes.clear();
    }
    // The release's 3.9 dB take the VRC7 4.31 ms to damp.
    EXPECT_EQ(keys, (std::vector<TimedPair>{{0, 0xB0, 0x30},
                                            {6 * ticksPerFrame, 0xB0, 0x10},
                                            {7 * ticksPerFrame, 0xB0, 0x10},
                                            {7 * ticksPerFrame + 1'900'251, 0xB0, 0x30}}));
}

TEST(Playback, AStopDropsTheWritesStillDue) {
    RecordingBus bus;
    Playback playback(bus, memoryFile("9010: 10\r\n9030: 55\r\nframe\r\n"));
    ASSERT_EQ(playback.open("later.txt"), std::nullopt);
    ASSERT_EQ(playback.step().kind, StepKind::RegisterWrite);
    // Due in the middle of the coming frame, so the next step stops there with the write still to
    // be sent.
    playback.translation().later = {{ticksPerFrame / 2, 0xB0, 0x31}};
    bus.writes.clear();
    EXPECT_EQ(playback.step().length, ticksPerFrame / 2);
    playback.finish();  // a key pressed during the first half
    const auto pairs = bus.registerPairs();
    // The exact number shows that finish() added nothing to the sweep; the count below shows that
    // the dropped write is not among the 256 either.
    EXPECT_EQ(pairs.size(), 256u) << "the sweep alone";
    EXPECT_EQ(std::count(pairs.begin(), pairs.end(), std::pair<int, int>{0xB0, 0x31}), 0);
}

// A dump keeps the DOS player's set; a VGM and an NSF play the chip's own sound unless a set
// is chosen. Started up before the open (as the player is), the chip gets what the set adds
// after the sweep (the waveform select) once the input tells it.
TEST(Playback, TheInputsFormatChoosesTheInstrumentSetUnlessOneIsChosen) {
    const std::string dump = "9010: 10\r\n9030: 40\r\nframe\r\n";
    const std::string vgm = test::VgmBuilder{}.write(0x10, 0x40).frame().bytes();
    const std::string nsf = test::nsfSongFile({});
    struct Case {
        const std::string* file;
        // Empty means that the user chose no set and the format decides.
        std::optional<InstrumentSet> chosen;
        InstrumentSet plays;
    };
    const Case cases[] = {
        {&dump, std::nullopt, InstrumentSet::Original},
        {&vgm, std::nullopt, InstrumentSet::Chip},
        {&nsf, std::nullopt, InstrumentSet::Chip},
        {&dump, InstrumentSet::Chip, InstrumentSet::Chip},
        {&vgm, InstrumentSet::Original, InstrumentSet::Original},
        {&nsf, InstrumentSet::Original, InstrumentSet::Original},
    };
    // Bit 5 of the OPL2's register 1 lets the chip use waveforms other than the sine.
    const std::pair<int, int> waveformSelect{0x01, 0x20};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(instrumentSetName(c.plays)) + " from " + c.file->substr(0, 4));
        RecordingBus bus;
        Playback playback(bus, memoryFile(*c.file), {c.chosen});
        playback.startUpChip();
        const auto startUp = bus.registerPairs();
        ASSERT_EQ(playback.open("song"), std::nullopt);
        EXPECT_EQ(playback.translation().instruments, c.plays);
        const auto pairs = bus.registerPairs();
        const bool selectAtStartUp = std::ranges::find(startUp, waveformSelect) != startUp.end();
        // The size is compared first, so that a select already sent at start-up is not taken for
        // one sent by open.
        const bool selectAtOpen = pairs.size() > startUp.size() && pairs.back() == waveformSelect;
        EXPECT_EQ(selectAtStartUp || selectAtOpen, c.plays == InstrumentSet::Chip);
        // A chosen Chip set is known at start-up and selects there. One that comes from the format
        // is known only after open, and the Original set selects at neither.
        EXPECT_EQ(selectAtOpen, c.plays == InstrumentSet::Chip && !c.chosen);
    }
}

// An output without a card drops the 2A03: a line says so, and refuses an input of nothing
// else.
TEST(Playback, TheNesChannelsAreToldUnheardWithoutACardAndAloneRefused) {
    // The line break in the name given below is shown as a question mark, which keeps the notice
    // on one line.
    const std::string line = "a?b.nsf: the NES's own channels are not heard on this output (why)";
    struct Case {
        std::vector<SourceChip> chips;
        std::optional<bool> refused;  // nothing: no line
    };
    const Case cases[] = {
        {{{SoundChip::Vrc7}}, std::nullopt},
        {{{SoundChip::Ym2413}}, std::nullopt},
        {{{SoundChip::Apu2a03}, {SoundChip::Vrc7}}, false},
        {{{SoundChip::Vrc7}, {SoundChip::Apu2a03}}, false},
        {{{SoundChip::Apu2a03}}, true},
    };
    for (const Case& c : cases) {
        InputDescription input;
        input.chips = c.chips;
        const auto unheard = unheardChips(input, "a\nb.nsf", "why");
        // Both sides must agree on whether there is a line at all, so the reads below are of
        // values that exist.
        ASSERT_EQ(unheard.has_value(), c.refused.has_value()) << c.chips.size();
        if (!unheard) continue;
        EXPECT_EQ(unheard->line, line);
        EXPECT_EQ(unheard->nothingElse, *c.refused);
    }
}

// At the end the 2A03's channels go off with the OPL's sweep, and only where the input has it.
TEST(Playback, TheEndTurnsTheNesChannelsOffBesideTheSweep) {
    using Writes = std::vector<RecordingBus::SourceWrite>;
    RecordingBus bus;
    Playback playback(bus, memoryFile(test::nsfSongFile({.consoleChannels = true})));
    ASSERT_EQ(playback.open("song"), std::nullopt);
    // No step is taken, so no write of the song itself can be among the source writes.
    playback.finish();
    // $4015 with its enable bits clear turns the five channels off in one write.
    const Writes off{{SoundChip::Apu2a03, 0x15, 0x00}};
    EXPECT_EQ(bus.sourceWrites, playback.inputInfo().holds(SoundChip::Apu2a03) ? off : Writes{});
    RecordingBus dumpBus;
    Playback dump(dumpBus, memoryFile("frame\r\n"));
    ASSERT_EQ(dump.open("dump"), std::nullopt);
    dump.finish();
    EXPECT_TRUE(dumpBus.sourceWrites.empty());
}

TEST(Playback, TheQuickPassCountsTheFramesOfAWholeInput) {
    // Two frames may share a line, and the last needs no line end: one frame and then two make 3.
    EXPECT_EQ(countFrames("a.txt", memoryFile("frame\r\n9010: 10\r\n9030: 01\r\nframe,frame")), 3u);
    EXPECT_EQ(countFrames("a.txt", memoryFile("")), 0u);
    FileCalls missing = memoryFile("");
    // Fails as the system's open does, with -1 and errno set.
    missing.openReadOnly = [](const char*) {
        errno = ENOENT;
        return -1;
    };
    // An input that cannot be opened gives no count, unlike the empty one above, which gives 0.
    EXPECT_EQ(countFrames("missing.txt", missing), std::nullopt);
}

// The seconds the user sets bound every input, a dump's and a VGM's too, to the tick: a wait that
// runs past them is cut there. Unset, the input's own length plays.
TEST(Playback, TheSecondsSetBoundEveryInputToTheTick) {
    std::string dump;
    for (int frame = 0; frame < 120; ++frame) dump += "9010: 10\r\n9030: 40\r\nframe\r\n";
    test::VgmBuilder vgm;
    for (int frame = 0; frame < 120; ++frame) vgm.write(0x10, 0x40).frame();
    struct Case {
        const char* name;
        std::string file;
        NsfOptions options;
        Ticks elapsed;
    };
    // Both inputs last 120 frames at 60 a second. A VGM frame is 735 samples, a sixtieth of
    // 44,100, so its total is the same two seconds.
    const Ticks twoSeconds = 120 * ticksPerFrame;
    // The bound can shorten an input but not lengthen it: 0.5 s keeps 30 of the dump's frames and
    // 1.25 s keeps 75 of the VGM's, while 5 s leaves the dump at its own two seconds.
    const Case cases[] = {
        {"a dump, unbound", dump, {}, twoSeconds},
        {"a dump, 0.5 s", dump, {std::nullopt, 0.5, true, true}, ticksPerSecond / 2},
        {"a dump, 5 s", dump, {std::nullopt, 5.0, true, true}, twoSeconds},
        {"a VGM, unbound", vgm.bytes(), {}, 120 * 735 * ticksPerVgmSample},
        {"a VGM, 1.25 s", vgm.bytes(), {std::nullopt, 1.25, true, true}, ticksPerSecond * 5 / 4},
    };
    for (const Case& c : cases) {
        const auto counts = countInput("song", memoryFile(c.file), {}, c.options);
        ASSERT_TRUE(counts) << c.name;
        EXPECT_EQ(counts->elapsed, c.elapsed) << c.name;
    }
}

}  // namespace

}  // namespace vrc7opl
