// An NSF through the playback core and the player: the song chosen, where it ends (the NSFe's
// time and fade, a length given, 5 s of silence), what the player tells of it on stderr, and a
// file with a program that cannot run reported in one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "input/nsf_reader.h"
#include "player/main_flow.h"
#include "player/playback.h"
#include "support/fake_file.h"
#include "support/nsf_songs.h"
#include "support/player_process_runner.h"
#include "support/player_run.h"
#include "support/recording_bus.h"

namespace vrc7opl {

namespace {
using test::NsfeSong;
using test::NsfSong;

// The fake file sits behind a shared pointer because it must outlive this function: the calls
// handed back read from it after the local pointer is gone.
FileCalls fileOf(const std::string& bytes) {
    auto file = std::make_shared<FakeFile>();
    file->bytes = bytes;
    return fakeFileCalls(file);
}

// The count is cast before it is multiplied, so the product is worked out in Ticks. The division
// comes first and is a whole one: ms(1500) is 1500 times the ticks of one millisecond.
Ticks ms(std::int64_t count) { return static_cast<Ticks>(count) * (ticksPerSecond / 1000); }

// Runs countInput over small songs and compares the elapsed ticks exactly. The numbers show which
// length wins: a file time of 1000 ms with a 500 ms fade ends at 1500 ms although 10 s are given,
// a time of -1 falls back to the 2 s given, and so does a known time once the third option is
// false. A song that stays keyed off ends after silenceLength, long before its 150 s.
TEST(NsfPlayback, TheSongEndsAtTheFilesLengthAGivenOneOrFiveSecondsKeyedOff) {
    struct Case {
        const char* name;
        std::string file;
        NsfOptions options;
        Ticks length;
    };
    const std::string keyedOn = test::nsfSongFile({});
    NsfSong off;
    // Without a key on, silence can end this song. The keyed-on file beside it stops at the 0.75 s
    // it is given.
    off.keyOn = false;
    const std::string keyedOff = test::nsfSongFile(off);
    // Nothing was keyed on: the silence counts from the start.
    const Case cases[] = {
        {"NSFe time and fade",
         test::nsfeSongFile({{1000}, {500}, {}}),
         {std::nullopt, 10.0},
         ms(1500)},
        {"NSFe time without fade",
         test::nsfeSongFile({{1250}, {}, {}}),
         {std::nullopt, 10.0},
         ms(1250)},
        {"NSFe time not known: the seconds",
         test::nsfeSongFile({{-1}, {500}, {}}),
         {std::nullopt, 2.0},
         ms(2000)},
        {"NSFe time not to be used",
         test::nsfeSongFile({{1000}, {500}, {}}),
         {std::nullopt, 2.0, false},
         ms(2000)},
        {"NSF: the seconds", keyedOn, {std::nullopt, 0.75}, ms(750)},
        {"NSF keyed off: 5 s of silence first",
         keyedOff,
         {std::nullopt, 150.0},
         NsfReader::silenceLength},
    };
    for (const Case& c : cases) {
        const auto counts = countInput("song.nsf", fileOf(c.file), {}, c.options);
        // The count can be missing, so the test stops here rather than read elapsed from nothing.
        ASSERT_TRUE(counts) << c.name;
        EXPECT_EQ(counts->elapsed, c.length) << c.name;
    }
}

// Checks the same lines in two ways: as inputNotices makes them from an opened Playback, then as a
// whole PlayerRun tells them. The run may add a line at its end, which the opened input alone does
// not give.
TEST(NsfPlayback, InputInfoTellsTheFormatAndThePlayerTellsTheSongAndWhatIsNotPlayed) {
    struct Case {
        const char* name;
        std::string file;
        NsfOptions options;
        std::vector<std::string> notices;
        // What the run adds at its end.
        std::string endNotice = {};
    };
    // Three songs, starting at the second: with no song chosen the line reads song 2 of 3, and a
    // chosen 3 overrides the starting song.
    NsfSong three;
    three.songs = 3;
    three.startSong = 2;
    three.consoleChannels = true;
    NsfSong others;
    others.chips = nsf::vrc7Chip | nsf::vrc6Chip | nsf::namco163Chip;
    others.title = "";
    others.copyright = "";
    NsfSong bare;
    bare.title = bare.artist = bare.copyright = "";
    // Two songs of 1000 ms with no fade. Choosing the second puts its own title before the game's:
    // "Ending" from "Game".
    NsfeSong titled{{1000, 1000}, {0, 0}, {"Opening", "Ending"}};
    NsfSong console;
    // No expansion chip bit is set, so the chips line names the NES's five channels alone.
    console.chips = 0;
    const std::string bothLine = "song.nsf: playing the NES's five channels and the VRC7's six";
    const Case cases[] = {
        {"the starting song",
         test::nsfSongFile(three),
         {std::nullopt, 1.0},
         {"\"Game\" by Composer (1991 Maker), song 2 of 3", bothLine}},
        {"song 3 of 3",
         test::nsfSongFile(three),
         {3, 1.0},
         {"\"Game\" by Composer (1991 Maker), song 3 of 3", bothLine}},
        {"other chips",
         test::nsfSongFile(others),
         {std::nullopt, 1.0},
         {"by Composer, song 1 of 1", bothLine, "song.nsf: its VRC6 part is not played",
          "song.nsf: its Namco 163 part is not played"}},
        {"the 2A03 alone",
         test::nsfSongFile(console),
         {std::nullopt, 1.0},
         {"\"Game\" by Composer (1991 Maker), song 1 of 1",
          "song.nsf: playing the NES's five channels"},
         // Its program writes the VRC7's ports, which a file without the VRC7 does not have.
         "song.nsf wrote nothing to its sound chips (is it a music file?)"},
        {"no texts", test::nsfSongFile(bare), {std::nullopt, 1.0}, {"song 1 of 1", bothLine}},
        {"an NSFe's song title",
         test::nsfeSongFile(titled),
         {2, std::nullopt},
         {"\"Ending\" from \"Game\" by Composer (1991 Maker), song 2 of 2", bothLine}},
    };
    for (const Case& c : cases) {
        SilentBus nowhere;
        Playback playback(nowhere, fileOf(c.file), {InstrumentSet::Original, c.options});
        ASSERT_EQ(playback.open("song.nsf"), std::nullopt) << c.name;
        const InputInfo info = playback.inputInfo();
        EXPECT_EQ(info.format, "nsf");
        // The reader is known here by its base type. Another kind of reader would give null, which
        // the next check catches before image() is called.
        const auto* reader = dynamic_cast<const NsfReader*>(info.reader);
        ASSERT_NE(reader, nullptr);
        // The flag must agree with the file's own first bytes, which are NSFE for the titled song
        // alone.
        EXPECT_EQ(reader->image().extended, c.file.starts_with("NSFE")) << c.name;
        EXPECT_EQ(inputNotices(info, "song.nsf"), c.notices) << c.name;

        // The same bytes are played again from a new fake file. The exit status is 0 even for the
        // song that ends with the notice about nothing written.
        PlayerRun run;
        EXPECT_EQ(run.run(fileOf(c.file), "song.nsf", {InstrumentSet::Original, c.options}), 0)
            << c.name;
        // This text is the same for the whole table and gives the file's name in upper case. The
        // song and chip lines are looked for in run.notices instead.
        EXPECT_EQ(run.tail(),
                  "\r\nPlaying SONG.NSF\r\n\r\nPress a key to stop\r\n\r\nstopped playing\r\n");
        // The end notice goes last, since whole lists are compared, order included.
        std::vector<std::string> told = c.notices;
        if (!c.endNotice.empty()) told.push_back(c.endNotice);
        EXPECT_EQ(run.notices, told) << c.name;
    }
}

// A song whose program writes nothing still has the 2A03's start (its region and a player's
// writes before INIT), which count as writes: it plays its silence without the line about none.
TEST(NsfPlayback, ASongThatWritesNothingIsNamedForWhatItLacksThoughThePlayerSetsTheApuUp) {
    // INIT at $8000 and the code at $8100 are a bare RTS each, and no texts are set, so the first
    // line is just "song 1 of 1". The run still returns 0.
    test::NsfBuilder nsf;
    nsf.set8(nsf::chipsField, nsf::vrc7Chip).code(0x8000, {test::rtsOpcode});
    nsf.code(0x8100, {test::rtsOpcode});
    PlayerRun run;
    EXPECT_EQ(run.run(fileOf(test::asText(nsf.bytes())), "quiet.nsf"), 0);
    EXPECT_EQ(run.notices,
              (std::vector<std::string>{
                  "song 1 of 1", "quiet.nsf: playing the NES's five channels and the VRC7's six",
                  "quiet.nsf wrote nothing to its sound chips (is it a music file?)"}));
}

// Takes three failures through the whole player: a program that jams, a song number past the
// file's only song, and a song whose time and fade add up to 0. The exit status is 1, and the
// message goes to both outputs, with the module's name added in the report alone.
TEST(NsfPlayback, AFileThatCannotRunIsOneReportLineAndOneStderrLine) {
    struct Case {
        const char* name;
        std::string file;
        NsfOptions options;
        std::string line;
        std::string notice;
    };
    test::NsfBuilder jams;
    // The jam opcode is the first byte INIT runs, so the message can name both its value, $02, and
    // its address, $8000.
    jams.set8(nsf::chipsField, nsf::vrc7Chip).code(0x8000, {test::jamOpcode});
    std::string cut = test::nsfSongFile({});
    cut.resize(0x40);
    const Case cases[] = {
        {"a JAM in INIT",
         test::asText(jams.bytes()),
         {},
         "the 6502 jammed on the opcode $02 at $8000 in INIT of song 1 in module NSFREAD",
         "cannot read 'song.nsf': the 6502 jammed on the opcode $02 at $8000 in INIT of song 1"},
        {"no such song",
         test::nsfSongFile({}),
         {2},
         "there is no song 2: the file has 1 song in module NSFREAD",
         "cannot read 'song.nsf': there is no song 2: the file has 1 song"},
        {"a song of no length",
         test::nsfeSongFile({{0}, {0}, {}}),
         {},
         "song.nsf: song 1 has no length in module NSFREAD",
         "song.nsf: song 1 has no length"},
    };
    for (const Case& c : cases) {
        PlayerRun run;
        EXPECT_EQ(run.run(fileOf(c.file), "song.nsf", {InstrumentSet::Original, c.options}), 1)
            << c.name;
        // The opening text is already out when the failure comes, and the message stands where
        // "stopped playing" would.
        EXPECT_EQ(run.tail(),
                  "\r\nPlaying SONG.NSF\r\n\r\nPress a key to stop\r\n\r\n" + c.line + "\r\n")
            << c.name;
        // The list holds this one line: a file that fails gets no song or chip lines before it.
        EXPECT_EQ(run.notices, std::vector<std::string>{c.notice}) << c.name;
    }
}

// The built player takes the song and the length from its environment.
TEST(NsfPlayback, ThePlayerTakesVrc7oplTrackAndVrc7oplSeconds) {
    e2e::TempDir dir;
    NsfSong three;
    three.songs = 3;
    e2e::writeFile(dir / "song.nsf", test::nsfSongFile(three));
    // Starts the player inside the temporary directory, so the bare name song.nsf finds the file.
    // The settings are taken by value so that their strings can be moved into the environment.
    const auto runWith = [&dir](std::vector<std::string> settings) {
        e2e::Command command = e2e::playerCommand({"song.nsf"}, "log:/dev/null");
        for (std::string& setting : settings) command.env.push_back(std::move(setting));
        e2e::ChildProcess player(command, dir.path);
        return player.finish(30.0);
    };
    const e2e::Outcome played = runWith({"VRC7OPL_TRACK=3", "VRC7OPL_SECONDS=0.5"});
    EXPECT_EQ(played.exitStatus, 0) << played.err;
    // The built player puts its name before each stderr line, which the notices of the runs above
    // do not have.
    EXPECT_EQ(played.err,
              "vrc7opl: \"Game\" by Composer (1991 Maker), song 3 of 3\nvrc7opl: song.nsf: playing "
              "the NES's five channels and the VRC7's six\n");
    EXPECT_TRUE(played.out.ends_with("stopped playing\r\n")) << played.out;

    // Songs count from 1, so 0 is refused like a word or a negative length. The status is 2, apart
    // from the 1 of a file that cannot be played, and stdout stays empty because the refusal comes
    // before the opening text.
    for (const char* setting : {"VRC7OPL_TRACK=0", "VRC7OPL_TRACK=two", "VRC7OPL_SECONDS=-1"}) {
        const e2e::Outcome refused = runWith({setting});
        EXPECT_EQ(refused.exitStatus, 2) << setting;
        EXPECT_TRUE(refused.err.starts_with("vrc7opl: invalid VRC7OPL_")) << refused.err;
        EXPECT_EQ(refused.out, "") << setting;
    }
}

}  // namespace

}  // namespace vrc7opl
