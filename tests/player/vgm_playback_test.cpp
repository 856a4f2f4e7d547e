// A VGM through the playback core and the player: the same chip writes as the dump of the same
// music, its tag and chip on stderr with the transcript unchanged, and a bad file reported in
// one line with its offset.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/dump_text.h"
#include "input/input_formats.h"
#include "player/main_flow.h"
#include "player/playback.h"
#include "support/player_run.h"
#include "support/recording_bus.h"
#include "support/vgm_builder.h"

namespace vrc7opl {

namespace {
using test::VgmBuilder;

// The lambdas share one buffer and one read position through shared pointers, so copies of the
// returned calls all move the same position. Opening does not rewind it, so each set of calls
// serves a single reading of the file. Any path opens, as descriptor 7, and the descriptor is
// ignored afterwards.
FileCalls memoryFile(std::string bytes) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    auto position = std::make_shared<std::size_t>(0);
    FileCalls calls;
    calls.openReadOnly = [](const char*) { return 7; };
    calls.read = [data, position](int, void* buffer, size_t size) {
        // A read is cut to the bytes left and gives 0 at the end, the end-of-file sign of a POSIX
        // read. The subtraction is unsigned, so the position must not pass the size.
        const std::size_t count = std::min(size, data->size() - *position);
        std::memcpy(buffer, data->data() + *position, count);
        *position += count;
        return static_cast<ssize_t>(count);
    };
    // Only SEEK_SET moves the position; any other whence just reports where it stands.
    calls.seek = [position](int, off_t offset, int whence) -> off_t {
        if (whence == SEEK_SET) *position = static_cast<std::size_t>(offset);
        return static_cast<off_t>(*position);
    };
    calls.close = [](int) { return 0; };
    return calls;
}

// One song twice: as a VGM and as a register dump.
struct Song {
    VgmBuilder vgm;
    std::string dump;
    // Each write goes to both forms in the same call, so the VGM and the dump cannot drift apart.
    // The returned reference lets a tune be written as a chain.
    Song& write(int reg, int value) {
        vgm.write(reg, value);
        appendDumpWrite(dump, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
        return *this;
    }
    Song& frame() {
        vgm.frame();
        appendDumpFrame(dump);
        return *this;
    }
};

// Registers 0 to 7 load the custom patch before channel 0 uses it: 0x30 = 0x03 is instrument 0 at
// volume 3. 0x20 = 0x18 is the key bit 0x10 with block 4, and the later 0x08 drops the key but
// keeps the block. Channel 1 enters after two frames with instrument 14, so the tune covers both
// kinds of patch, a key-off and four frames.
Song tune() {
    Song song;
    const int custom[8] = {0x01, 0x21, 0x10, 0x03, 0xF0, 0xF0, 0x00, 0x0F};
    for (int i = 0; i < 8; ++i) song.write(i, custom[i]);
    song.write(0x30, 0x03).write(0x10, 0x5B).write(0x20, 0x18).frame().frame();
    song.write(0x31, 0xE4).write(0x11, 0x80).write(0x21, 0x16).frame();
    song.write(0x20, 0x08).frame();
    return song;
}

// The steps are kept beside the writes so that a difference in waiting shows even where the chip
// writes agree.
struct Played {
    std::vector<StepKind> steps;
    std::vector<RecordingBus::Write> writes;
};

// In one instrument set, whatever the format's default.
Played play(const std::string& bytes) {
    RecordingBus bus;
    Playback playback(bus, memoryFile(bytes), {InstrumentSet::Original});
    playback.startUpMixer();
    playback.startUpChip();
    Played played;
    EXPECT_EQ(playback.open("song"), std::nullopt);
    // Wait is only a starting value that lets the loop begin. The break stops a run that never
    // reaches End once it has made 1001 steps.
    for (StepKind kind = StepKind::Wait; kind != StepKind::End;) {
        kind = playback.step().kind;
        played.steps.push_back(kind);
        if (played.steps.size() > 1000) break;
    }
    // Finishing comes before the copy, so whatever it writes to the bus is compared too.
    playback.finish();
    played.writes = bus.writes;
    return played;
}

TEST(VgmPlayback, AVgmMakesTheSameStepsAndChipWritesAsTheDumpOfItsMusic) {
    const Song song = tune();
    const Played fromDump = play(song.dump);
    // The gzipped bytes must give the same result as the plain ones, with nothing told to the
    // playback about the packing.
    for (const std::string& vgm : {song.vgm.bytes(), test::gzipped(song.vgm.bytes())}) {
        const Played fromVgm = play(vgm);
        EXPECT_EQ(fromVgm.steps, fromDump.steps);
        EXPECT_TRUE(fromVgm.writes == fromDump.writes);
    }
}

TEST(VgmPlayback, AYm2413SongPlaysAsAYm2413WhicheverSideOfTheStartUpItOpens) {
    VgmBuilder song;
    song.clock = 3546893;  // PAL, no VRC7 bit
    // 0x11 in 0x28 is the key bit 0x10 plus F-number bit 8, hence 256 in block 0. The expected 507
    // is 0x1FB: 0xFB goes to 0xA8, and the remaining 1 joins the OPL key bit 0x20 as 0x21 in 0xB8.
    song.write(0x18, 0x00).write(0x28, 0x11).frame();
    // Channel 8's F-number 0, then 256 in block 0 with the key, scaled to the PAL clock: 507;
    // before the key the custom patch's percussive carrier leaves its key-off rate 7.
    const std::vector<std::pair<int, int>> channel8{
        {0xA8, 0x00}, {0xB8, 0x00}, {0x95, 0x00}, {0xA8, 0xFB}, {0xB8, 0x21}};
    for (bool openFirst : {false, true}) {
        RecordingBus bus;
        Playback playback(bus, memoryFile(song.bytes()));
        if (openFirst) {
            ASSERT_EQ(playback.open("song.vgm"), std::nullopt);
        }
        playback.startUpChip();
        if (!openFirst) {
            ASSERT_EQ(playback.open("song.vgm"), std::nullopt);
        }
        // In either order, everything written so far belongs to opening and start-up. The count is
        // taken before the first step so that those writes can be cut off below, leaving the
        // song's own.
        const std::size_t startUp = bus.writes.size();
        EXPECT_EQ(playback.translation().chip, SoundChip::Ym2413);
        // The original set adds nothing after the sweep; a YM2413 adds waveform select.
        const auto pairs = bus.registerPairs();
        EXPECT_NE(std::find(pairs.begin(), pairs.end(), std::pair{0x01, 0x20}), pairs.end());
        // The first Wait comes after the writes of the song's only frame, so stopping there leaves
        // out anything written later.
        while (playback.step().kind != StepKind::Wait) {
        }
        bus.writes.erase(bus.writes.begin(),
                         bus.writes.begin() + static_cast<std::ptrdiff_t>(startUp));
        EXPECT_EQ(bus.registerPairs(), channel8) << "open first: " << openFirst;
    }
}

TEST(VgmPlayback, InputInfoTellsTheTagTheChipAndTheLoop) {
    Song song = tune();
    // The tag is optional and must exist before its fields are set. The title is given in English
    // and the game in Japanese, so the notice has to draw on both languages.
    song.vgm.gd3 = Gd3Tag{};
    song.vgm.gd3->fields[Gd3Tag::TrackEnglish] = "Title";
    song.vgm.gd3->fields[Gd3Tag::GameJapanese] = "Game";
    // A loop to position 0 must still count as a loop.
    song.vgm.loopAt = 0;
    song.vgm.clock = vrc7Clock;
    RecordingBus bus;
    Playback playback(bus, memoryFile(song.vgm.bytes()));
    ASSERT_EQ(playback.open("song.vgm"), std::nullopt);
    const InputInfo info = playback.inputInfo();
    EXPECT_EQ(info.format, "vgm");
    EXPECT_EQ(info.chips, (std::vector<SourceChip>{{SoundChip::Ym2413, vrc7Clock}}));
    EXPECT_TRUE(info.looped);
    EXPECT_EQ(info.tags, song.vgm.gd3);
    EXPECT_EQ(inputNotices(info, "song.vgm"),
              (std::vector<std::string>{"\"Title\" from \"Game\"",
                                        "song.vgm is a YM2413 song; playing its nine channels"}));

    // A dump names the VRC7 without a clock, and its notices stay empty.
    Playback dump(bus, memoryFile(song.dump));
    ASSERT_EQ(dump.open("song.txt"), std::nullopt);
    EXPECT_EQ(dump.inputInfo().format, registerDumpFormat);
    EXPECT_EQ(dump.inputInfo().chips, (std::vector<SourceChip>{{SoundChip::Vrc7}}));
    EXPECT_TRUE(dump.inputInfo().lengthByCounting);
    EXPECT_TRUE(inputNotices(dump.inputInfo(), "song.txt").empty());
}

TEST(VgmPlayback, ThePlayerShowsTheTagOnStderrAndKeepsItsTranscript) {
    Song song = tune();
    song.vgm.gd3 = Gd3Tag{};
    song.vgm.gd3->fields[Gd3Tag::TrackEnglish] = "Title";
    song.vgm.gd3->fields[Gd3Tag::AuthorEnglish] = "Someone";
    PlayerRun run;
    EXPECT_EQ(run.run(memoryFile(song.vgm.bytes()), "song.vgm"), 0);
    EXPECT_EQ(run.tail(),
              "\r\nPlaying SONG.VGM\r\n\r\nPress a key to stop\r\n\r\nstopped playing\r\n");
    // This song keeps the builder's own clock, so the tag line stands alone, with no line about a
    // YM2413 after it.
    EXPECT_EQ(run.notices, (std::vector<std::string>{"\"Title\" by Someone"}));
}

TEST(VgmPlayback, AVgmWithoutWritesIsNamedForWhatItLacks) {
    VgmBuilder silent;
    silent.frame().frame();
    PlayerRun run;
    // A song without writes is no failure: the status is 0 and only the notice tells of it.
    EXPECT_EQ(run.run(memoryFile(silent.bytes()), "quiet.vgm"), 0);
    EXPECT_EQ(run.notices,
              (std::vector<std::string>{"quiet.vgm holds no YM2413 writes (is it a VRC7 song?)"}));
}

TEST(VgmPlayback, ABadVgmIsOneReportLineAndOneStderrLineWithTheOffsetOfWhatIsWrong) {
    struct Case {
        std::string bytes;
        const char* line;
        const char* notice;
    };
    std::string cut = tune().vgm.bytes();
    // The first write takes three bytes from 0x80, so the cut leaves one byte of the second, at
    // 0x83. The message names the file's end, 0x84, while the address names the command's start.
    cut.resize(VgmBuilder::dataStart + 4);
    VgmBuilder noChip;
    noChip.clock = 0;
    // A YM2413 song that fails before its first event: the failure alone, no notice before it.
    VgmBuilder ym2413;
    ym2413.clock = vrc7Clock;
    // The length is given explicitly because a plain "\0" literal would make an empty string.
    ym2413.raw(std::string(1, '\0'));
    const Case cases[] = {
        {ym2413.bytes(), "unknown command 0x00 at byte 0x80 in module VGMREAD at address 0000:0080",
         "cannot read 'bad.vgm': unknown command 0x00 at byte 0x80 (at byte 0x80)"},
        {cut,
         "truncated command 0x51: the file ends at byte 0x84 in module VGMREAD at address "
         "0000:0083",
         "cannot read 'bad.vgm': truncated command 0x51: the file ends at byte 0x84 (at byte "
         "0x83)"},
        {noChip.bytes(),
         "no YM2413 or VRC7 in this VGM (its YM2413 clock is 0) in module VGMREAD at address "
         "0000:0010",
         "cannot read 'bad.vgm': no YM2413 or VRC7 in this VGM (its YM2413 clock is 0) (at byte "
         "0x10)"},
    };
    for (const Case& c : cases) {
        PlayerRun run;
        EXPECT_EQ(run.run(memoryFile(c.bytes), "bad.vgm"), 1);
        EXPECT_EQ(run.tail(), "\r\nPlaying BAD.VGM\r\n\r\nPress a key to stop\r\n\r\n" +
                                  std::string(c.line) + "\r\n");
        EXPECT_EQ(run.notices, (std::vector<std::string>{c.notice}));
    }
}

}  // namespace

}  // namespace vrc7opl
