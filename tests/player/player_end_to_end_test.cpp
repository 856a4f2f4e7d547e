// The built player as a process: transcript, exit statuses and the logged port writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/help_request.h"
#include "support/dump_builder.h"
#include "support/expected_writes.h"
#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {
using e2e::ChildProcess;
using e2e::Outcome;
using e2e::TempDir;

// Bounds each wait on its own, so a test that first waits for output and then for the exit can
// take up to 40 s before it fails.
constexpr double deadline = 20.0;  // seconds; a run that takes longer has hung

const std::string banner =
    "A cheesey VRC7 'emulator'.  It uses your soundcard's OPLx chip to\r\n"
    "emulate a VRC7.  Input is via register dump.\r\n"
    "It writes to 388/389 so it should work with everyone's soundcard now.\r\n";
// Holds only for a dump called small.txt, as the name is part of it. A run that plays to its end
// adds "\r\nstopped playing\r\n"; one stopped by a key or a signal adds nothing.
const std::string announce = "\r\nPlaying SMALL.TXT\r\n\r\nPress a key to stop\r\n";

// The transcript is the banner, the measurement line and then exactly `rest`.
void expectTranscript(const std::string& out, const std::string& rest) {
    // Must be an ASSERT: with less output than the banner, the substr below would throw. A failure
    // leaves only this helper, and the calling test goes on to its next check.
    ASSERT_EQ(out.substr(0, banner.size()), banner);
    const std::string afterBanner = out.substr(banner.size());
    // The line is skipped by its length, not compared, because the measured number changes from
    // run to run.
    const std::size_t line = e2e::measurementLineLength(afterBanner);
    ASSERT_NE(line, std::string::npos) << afterBanner;
    EXPECT_EQ(afterBanner.substr(line), rest);
}

// The expected log: the pieces joined, in the log's columns.
std::vector<std::string> logOf(const std::vector<PortWrites>& parts) {
    return logColumns(joined(parts));
}

// Runs the player from start to exit with `dir` as its working directory, so plain file names in
// `args` and `output` resolve there. Tests that must act while the player runs, or add to its
// environment, use ChildProcess themselves.
Outcome run(const TempDir& dir, std::vector<std::string> args, const std::string& output) {
    ChildProcess player(std::move(args), output, dir.path);
    return player.finish(deadline);
}

TEST(PlayerEndToEnd, PlaysASmallDumpWithTheWholeTranscriptAndPortWriteSequence) {
    TempDir dir;
    // In 1F, binary 0001 1111, bit 4 is the key, bits 3 to 1 are the block and bit 0 is F-number
    // bit 8, so with AC the F-number becomes 0x1AC, which is 428.
    e2e::writeFile(dir / "small.txt",
                   "9010: 30\r\n9030: E5\r\n"  // instrument 14, volume 5 on channel 0
                   "not a record\r\n"
                   "9010: 10\r\n9030: AC\r\n"  // F-number low 0xAC
                   "frame\r\n"
                   "9010: 20\r\n9030: 1F\r\n"  // key on, block 7, F-number bit 8
                   "frame\r\n"
                   "9010: 11\r\n");  // an address line left without its data
    const Outcome result = run(dir, {"small.txt"}, "log:" + (dir / "ports.log").string());
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    expectTranscript(result.out, announce + "\r\nstopped playing\r\n");
    // The OPL F-number is twice the VRC7's. With the low byte alone, 2 * 0xAC = 0x158 gives A0=58
    // and B0=01. The key-on makes it 2 * 0x1AC = 0x358: the low byte stays 58, so only B0 is
    // written again, as 3F: key bit 0x20, block 7 as 0x1C, high bits 3. The text lines and the
    // lone address leave no writes.
    EXPECT_EQ(e2e::loggedWrites(dir / "ports.log"),
              logOf({startUpWrites(), portWrites(instrument14OnChannel0),
                     portWrites({{0xA0, 0x58}, {0xB0, 0x01}, {0xB0, 0x3F}}), sweepWrites()}));
}

// SDL's dummy driver takes only a power-of-two buffer: asked for another size, its thread
// cleared past the end of SDL's own buffer (a crash, or a heap overflow under ASan).
TEST(PlayerEndToEnd, TheCardPlaysADumpToItsEndOnSdlsDummyDriver) {
    TempDir dir;
    e2e::writeFile(dir / "short.txt",
                   "9010: 30\r\n9030: E5\r\n9010: 10\r\n9030: AC\r\n"
                   "9010: 20\r\n9030: 1F\r\nframe\r\nframe\r\nframe\r\n");
    // Built by hand instead of through run(), because the dummy driver is chosen by a variable in
    // the child's environment.
    e2e::Command command = e2e::playerCommand({"short.txt"}, "audio");
    command.env.push_back("SDL_AUDIODRIVER=dummy");
    const Outcome result = ChildProcess(command, dir.path).finish(deadline);
    ASSERT_FALSE(result.timedOut);
    // Checked apart from the exit status, so a crash is told from an orderly failure.
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expectTranscript(result.out,
                     "\r\nPlaying SHORT.TXT\r\n\r\nPress a key to stop\r\n\r\nstopped playing\r\n");
}

TEST(PlayerEndToEnd, NamesAreShownUpperCasedAndOpenedAsTyped) {
    TempDir dir;
    e2e::writeFile(dir / "two words.txt", "frame\r\n");
    // The arguments are joined with one space and the leading blanks dropped: "  two" and
    // "words.txt" open "two words.txt".
    const Outcome twoWords = run(dir, {"  two", "words.txt"}, "none");
    EXPECT_EQ(twoWords.exitStatus, 0);
    expectTranscript(twoWords.out,
                     "\r\nPlaying TWO WORDS.TXT\r\n\r\nPress a key to stop\r\n"
                     "\r\nstopped playing\r\n");

    // The transcript shows the same name as before, but no file is spelled so on a case-sensitive
    // file system. The failure proves that the upper case is for show and never reaches the open.
    const Outcome missing = run(dir, {"TWO", "WORDS.TXT"}, "none");
    EXPECT_EQ(missing.exitStatus, 1);
    expectTranscript(missing.out,
                     "\r\nPlaying TWO WORDS.TXT\r\n\r\nPress a key to stop\r\n"
                     "\r\nFile not found in module DUMPOPEN at address 0000:0000\r\n");
}

TEST(PlayerEndToEnd, RefusesAShortOrMissingNameAfterTheMeasurement) {
    TempDir dir;
    // Three ways to a name that is too short: none at all, three characters, and three characters
    // left once the blank argument is trimmed away.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"A.B"}, {"   ", "abc"}}) {
        const Outcome result = run(dir, args, "none");
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 2);
        expectTranscript(result.out, "No filename specified! exiting.\r\n");
    }
}

TEST(PlayerEndToEnd, HelpAndVersionAloneAreAnsweredBeforeAnythingElseUnlessSuchAFileExists) {
    TempDir dir;
    // Names a log that would appear in `dir` if the player got as far as opening its output; the
    // check for its absence below depends on that.
    const Outcome help = run(dir, {"--help"}, "log:ports.log");
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out, helpText(HelpRequest::Usage)) << "no screen clear, no measurement";
    EXPECT_FALSE(std::filesystem::exists(dir.path / "ports.log")) << "no output was opened";
    const Outcome version = run(dir, {"--version"}, "none");
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, std::string("vrc7opl ") + VRC7OPL_VERSION + "\n");

    // A dump that happens to be called so plays as always.
    std::ofstream(dir.path / "--help", std::ios::binary) << "frame\r\n";
    // Must come after the help run above: from here on a file called --help exists, and the same
    // argument now means a dump to play.
    const Outcome played = run(dir, {"--help"}, "none");
    EXPECT_EQ(played.exitStatus, 0);
    expectTranscript(played.out,
                     "\r\nPlaying --HELP\r\n\r\nPress a key to stop\r\n\r\nstopped playing\r\n");
}

TEST(PlayerEndToEnd, ReportsAFailedOpenWithItsReasonAndStatusOneAndNoSound) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    struct Case {
        std::string name;
        std::string shown;
        std::string reason;
        std::string systemReason;
    };
    // The first two fail with the same system error. The transcript still tells them apart: in the
    // first the directory exists and only the file is missing, in the second the directory itself
    // is missing. The third name exists but cannot be read as a file.
    const std::vector<Case> cases{
        {"nofile.txt", "NOFILE.TXT", "File not found", "No such file or directory"},
        {"nodir/song.txt", "NODIR/SONG.TXT", "Path not found", "No such file or directory"},
        {"./sub", "./SUB", "Path/File access error", "Is a directory"},
    };
    for (const Case& c : cases) {
        const Outcome result = run(dir, {c.name}, "log:" + (dir / "ports.log").string());
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        expectTranscript(result.out, "\r\nPlaying " + c.shown +
                                         "\r\n\r\nPress a key to stop\r\n\r\n" + c.reason +
                                         " in module DUMPOPEN at address 0000:0000\r\n");
        // The transcript leaves the name out; stderr says it, in the program's own voice.
        EXPECT_EQ(result.err, "vrc7opl: cannot read '" + c.name + "': " + c.systemReason + "\n")
            << c.name;
        // A failed open leaves the start-up writes alone, without a silence sweep. The cases share
        // one log path, so equality also requires each run to start the log afresh; an appended
        // log would hold the start-up twice in the second case.
        EXPECT_EQ(e2e::loggedWrites(dir / "ports.log"), logOf({startUpWrites()})) << c.name;
    }
}

TEST(PlayerEndToEnd, AnUnusableOutputSettingEndsBeforeAnythingIsPrinted) {
    TempDir dir;
    e2e::writeFile(dir / "small.txt", "frame\r\n");
    struct Case {
        std::string output;
        int status;
        std::string message;
    };
    // Status 2 is for a setting the player does not understand, status 1 for one it understands
    // but cannot carry out.
    const std::vector<Case> cases{
        {"speaker", 2, "vrc7opl: unknown VRC7OPL_OUTPUT 'speaker'"},
        {"log:" + (dir / "no/such/dir/ports.log").string(), 1, "vrc7opl: cannot create log file"},
    };
    for (const Case& c : cases) {
        const Outcome result = run(dir, {"small.txt"}, c.output);
        EXPECT_EQ(result.exitStatus, c.status) << c.output;
        EXPECT_EQ(result.out, "") << c.output;
        // rfind with position 0 is a starts-with test: it gives 0 when the message opens the text
        // and npos otherwise. What follows the prefix is left open.
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    }
    // The other settings: one line each, status 2, and nothing on the console.
    for (const auto& [variable, line] : {
             // Each pair is a setting and the whole of stderr it must cause. The gain is tried
             // twice: "loud" is no number, and 21 is a number just past the upper limit of 20.
             std::pair{"VRC7OPL_INSTRUMENTS=rom",
                       "vrc7opl: unknown VRC7OPL_INSTRUMENTS 'rom' (accepted: original, chip)\n"},
             std::pair{
                 "VRC7OPL_CORE=opl3",
                 "vrc7opl: unknown VRC7OPL_CORE 'opl3' (accepted: nuked, mame, ken, woody)\n"},
             std::pair{"VRC7OPL_STATUS=1",
                       "vrc7opl: unknown VRC7OPL_STATUS '1' (accepted: on, off)\n"},
             std::pair{"VRC7OPL_APU_GAIN=loud",
                       "vrc7opl: unknown VRC7OPL_APU_GAIN 'loud' (accepted: a number of dB from "
                       "-60 to 20, or off)\n"},
             std::pair{"VRC7OPL_APU_GAIN=21",
                       "vrc7opl: unknown VRC7OPL_APU_GAIN '21' (accepted: a number of dB from "
                       "-60 to 20, or off)\n"},
         }) {
        // The output is a valid one here, so the refusal can only come from the variable added
        // next.
        e2e::Command command = e2e::playerCommand({"small.txt"}, "none");
        command.env.push_back(variable);
        const Outcome refused = ChildProcess(command, dir.path).finish(deadline);
        EXPECT_EQ(refused.exitStatus, 2) << variable;
        EXPECT_EQ(refused.out, "") << variable;
        EXPECT_EQ(refused.err, line);
    }
}

// The outputs without a card drop the 2A03: a VRC7 and 2A03 song plays there with one line that
// says so, and a 2A03 song is refused with it, as its failure report; the card plays both.
TEST(PlayerEndToEnd, TheNesChannelsAreToldUnheardWithoutACardAndAnNsfOfNothingElseRefused) {
    TempDir dir;
    const std::string examples = VRC7OPL_SOURCE_DIR "/examples/";
    const std::string unheard =
        ": the NES's own channels are not heard on this output (it has no emulated card)";
    struct Case {
        std::string file;
        std::string output;
        int status;
        bool told;
    };
    const std::string log = "log:" + (dir / "ports.log").string();
    const std::string wav = "wav:" + (dir / "out.wav").string();
    // A log alone counts as an output without a card. Beside a WAV file it does not matter: the
    // card is there for the WAV, so the last case plays and says nothing.
    const Case cases[] = {
        {"vrc7-apu-tune.nsf", "none", 0, true},
        {"vrc7-apu-tune.nsf", log, 0, true},
        {"apu-tune.nsf", "none", 1, true},
        {"apu-tune.nsf", log, 1, true},
        {"vrc7-apu-tune.nsf", wav, 0, false},
        {"apu-tune.nsf", wav, 0, false},
        {"apu-tune.nsf", wav + ",log:" + (dir / "both.log").string(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " on " + c.output);
        e2e::Command command = e2e::playerCommand({examples + c.file}, c.output);
        // An NSF tune does not end by itself as a dump does, so the run is cut to half a second.
        command.env.push_back("VRC7OPL_SECONDS=0.5");
        const Outcome result = ChildProcess(command, dir.path).finish(deadline);
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        const std::string line = "vrc7opl: " + examples + c.file + unheard + "\n";
        const auto at = result.err.find(line);
        // Compares both ways: the line must be there when it is due and must be absent when the
        // card plays the channels.
        EXPECT_EQ(at != std::string::npos, c.told) << result.err;
        if (c.told) {
            EXPECT_EQ(result.err.find(line, at + 1), std::string::npos) << "once";
        }
        if (c.status == 1) {
            // The refusal also appears in the transcript, under CARDOUT where a failed open of the
            // dump says DUMPOPEN.
            EXPECT_NE(result.out.find(examples + c.file + unheard + " in module CARDOUT"),
                      std::string::npos)
                << result.out;
        }
    }
}

TEST(PlayerEndToEnd, AnOutputThatIsTheDumpIsRefusedAndTheDumpKept) {
    TempDir dir;
    const std::string dump = steadyNoteDump(3);
    e2e::writeFile(dir / "small.txt", dump);
    // Needed for "sub/../small.txt" to resolve. That path and the absolute one reach the dump
    // under another spelling, so comparing the names as text would not catch them.
    std::filesystem::create_directory(dir / "sub");
    const std::vector<std::string> outputs = {
        "log:small.txt", "wav:small.txt", "wav:other.wav,log:small.txt",
        "audio,log:sub/../small.txt", "wav:" + (dir / "small.txt").string()};
    for (const std::string& output : outputs) {
        const Outcome result = run(dir, {"small.txt"}, output);
        EXPECT_EQ(result.exitStatus, 2) << output;
        EXPECT_EQ(result.out, "") << output;
        EXPECT_EQ(result.err.rfind("vrc7opl: will not write over the input: ", 0), 0u)
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // Opening a file for output normally empties it, so the bytes are compared to show that
        // the refusal came before any open.
        EXPECT_EQ(e2e::readFile(dir / "small.txt"), dump) << output;
    }
    // From the case "wav:other.wav,log:small.txt": the first output is harmless, yet it must not
    // be created when a later one is refused. All are checked before one is opened.
    EXPECT_FALSE(std::filesystem::exists(dir / "other.wav"));
    // A dump that is not there yet: the log would be made and then played.
    const Outcome missing = run(dir, {"missing.txt"}, "log:missing.txt");
    // Status 2, not the 1 of a missing dump: the clash is found before the dump is looked for.
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt"));
}

TEST(PlayerEndToEnd, ControlCharactersInNamesAndSettingsReachTheTerminalAsQuestionMarks) {
    TempDir dir;
    // A name that would clear the screen, and one that would split the line.
    for (const auto& [file, shown] :
         {std::pair<std::string, std::string>{"a\x1b[2Jb.txt", "A?[2JB.TXT"},
          {"new\nline.txt", "NEW?LINE.TXT"}}) {
        e2e::writeFile(dir / file, "frame\r\n");
        const Outcome played = run(dir, {file}, "none");
        EXPECT_EQ(played.exitStatus, 0) << shown;
        expectTranscript(played.out, "\r\nPlaying " + shown +
                                         "\r\n\r\nPress a key to stop\r\n\r\nstopped playing\r\n");
        // stderr gives the name as typed, so only the control characters change here, while the
        // transcript also turns it to upper case.
        std::string opened = file;
        std::replace(opened.begin(), opened.end(), '\x1b', '?');
        std::replace(opened.begin(), opened.end(), '\n', '?');
        // A dump of nothing but frames still plays and exits with 0; this line is a remark, not a
        // failure.
        EXPECT_EQ(played.err, "vrc7opl: " + opened +
                                  " holds no VRC7 register writes (is it a register dump?)\n");
    }
    struct Case {
        std::string output;
        std::string message;
    };
    const Case cases[] = {
        {"\x1b[2Jbogus", "vrc7opl: unknown VRC7OPL_OUTPUT '?[2Jbogus' (accepted: "},
        {"log:no/dir/\x1b]0;title\x07.log",
         "vrc7opl: cannot create log file 'no/dir/?]0;title?.log': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        // The dump was written by the loop above, so the output setting is the only thing wrong in
        // these runs.
        const Outcome refused = run(dir, {"a\x1b[2Jb.txt"}, c.output);
        EXPECT_NE(refused.exitStatus, 0);
        EXPECT_EQ(refused.err.rfind(c.message, 0), 0u) << refused.err;
        // Searches the whole of stderr, since the prefix check above says nothing about the text
        // after it.
        EXPECT_EQ(refused.err.find('\x1b'), std::string::npos) << refused.err;
    }
}

// The log is flushed once a frame: a full disk ends the run at the first frame, however long
// the dump (here one frame, and 20 s).
TEST(PlayerEndToEnd, AnOutputThatLosesWritesEndsWithinAFrameWithStatusOne) {
    for (const std::string& dump : {std::string("frame\r\n"), steadyNoteDump(1200)}) {
        TempDir dir;
        e2e::writeFile(dir / "small.txt", dump);
        const auto start = std::chrono::steady_clock::now();
        // On Linux /dev/full can be opened, but every write to it fails with "No space left on
        // device", so the failure comes during playback and not at the start.
        const Outcome result = run(dir, {"small.txt"}, "log:/dev/full");
        // The time includes process start and the speed measurement. Five seconds leaves room for
        // both and is still far below the 20 s the long dump would play.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(result.exitStatus, 1);
        expectTranscript(result.out, announce);
        EXPECT_EQ(result.err,
                  "vrc7opl: writing the log '/dev/full' failed: No space left on device\n");
    }
}

TEST(PlayerEndToEnd, AByteOnAPipedStdinStopsPlaybackAfterTheFirstEvent) {
    TempDir dir;
    e2e::writeFile(dir / "small.txt", steadyNoteDump(600));
    ChildProcess player({"small.txt"}, "log:" + (dir / "ports.log").string(), dir.path,
                        ChildProcess::Input::Pipe, "x");
    const Outcome result = player.finish(deadline);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    expectTranscript(result.out, announce);
    // The instrument is logged but no note after it: the waiting byte is noticed after the first
    // event, and the silence sweep follows at once.
    EXPECT_EQ(e2e::loggedWrites(dir / "ports.log"),
              logOf({startUpWrites(), portWrites(instrument14OnChannel0), sweepWrites()}));
}

TEST(PlayerEndToEnd, AnEmptyOrClosedPipeIsNoKeyAndTheDumpPlaysToTheEnd) {
    TempDir dir;
    e2e::writeFile(dir / "small.txt", steadyNoteDump(3));
    ChildProcess player({"small.txt"}, "none", dir.path, ChildProcess::Input::Pipe);
    // With no bytes sent, the player meets end of file. A poll reports that as readable too, so it
    // must not be taken for a key.
    player.closeInput();
    const Outcome result = player.finish(deadline);
    EXPECT_EQ(result.exitStatus, 0);
    expectTranscript(result.out, announce + "\r\nstopped playing\r\n");
}

TEST(PlayerEndToEnd, ASignalDuringABlockedOpenIsAStopNotAFailure) {
    // SIGINT counts as a wanted stop and gives 0, like a key. SIGTERM gives the shell's 128 plus
    // the signal number, 128 + 15 = 143.
    for (const auto& [signo, status] : {std::pair{SIGINT, 0}, std::pair{SIGTERM, 128 + SIGTERM}}) {
        TempDir dir;
        // Opening a FIFO with no writer blocks until the signal cuts it short.
        ASSERT_EQ(::mkfifo((dir / "small.txt").c_str(), 0600), 0);
        ChildProcess player({"small.txt"}, "log:" + (dir / "ports.log").string(), dir.path);
        // The name is announced before the dump is opened, so this text shows that the player is
        // about to block. The pause below lets it get there.
        ASSERT_TRUE(player.waitForOutput("Press a key to stop\r\n", deadline));
        ::usleep(100000);
        player.signal(signo);
        const Outcome result = player.finish(deadline);
        ASSERT_FALSE(result.timedOut) << signo;
        EXPECT_EQ(result.exitStatus, status) << signo;
        expectTranscript(result.out, announce);
        // Unlike a failed open, a stop sends the silence sweep even though nothing was played.
        EXPECT_EQ(e2e::loggedWrites(dir / "ports.log"), logOf({startUpWrites(), sweepWrites()}))
            << signo;
    }
}

TEST(PlayerEndToEnd, ALogThatNobodyDrainsEndsAtAStopSignal) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "ports.fifo").c_str(), 0600), 0);
    // Held open for reading and never read: the player's open goes through, its writes fill
    // the pipe and then block.
    const int held = ::open((dir / "ports.fifo").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    DumpBuilder dump;
    for (int frame = 0; frame < 600; ++frame) {
        // Cycles through the six registers 0x10 to 0x15 with a rising value, so each write changes
        // its register: 0x10 gets 0, 6, 12 and so on up to 54, then 0 in the next frame. That
        // makes 600 * 60 = 36000 register writes, far more than a pipe holds.
        for (int i = 0; i < 60; ++i) dump.write(0x10 + i % 6, i);
        dump.frames(1);
    }
    e2e::writeFile(dir / "small.txt", dump.text());
    ChildProcess player({"small.txt"}, "log:" + (dir / "ports.fifo").string(), dir.path);
    ASSERT_TRUE(player.waitForOutput("Press a key to stop\r\n", deadline));
    ::sleep(3);  // the pipe and the log's buffer are full long before
    player.signal(SIGTERM);
    // One second instead of the usual deadline: the stop must break through the blocked write
    // promptly. The FIFO is closed only afterwards, because without a reader the writes would fail
    // instead of blocking.
    const Outcome result = player.finish(1.0);
    ::close(held);
    ASSERT_FALSE(result.timedOut) << "the blocked log ignored SIGTERM";
    // The signal decides the status even though the log lost writes, which alone would give 1.
    EXPECT_EQ(result.exitStatus, 128 + SIGTERM);
    EXPECT_NE(result.err.find("ports.fifo' lost writes"), std::string::npos) << result.err;
}

TEST(PlayerEndToEnd, AStopSignalWhileAnOutputFifoOpensEndsTheRunWithItsStatus) {
    for (const std::string output : {"log:out.fifo", "wav:out.fifo", "wav:a.wav,log:out.fifo"}) {
        TempDir dir;
        e2e::writeFile(dir / "small.txt", steadyNoteDump(3));
        // No reader ever comes: the open waits until the signal.
        ASSERT_EQ(::mkfifo((dir / "out.fifo").c_str(), 0600), 0);
        ChildProcess player({"small.txt"}, output, dir.path);
        ::usleep(300000);
        // Sent after a fixed pause because there is no text to wait for: the outputs are opened
        // before anything is printed.
        player.signal(SIGTERM);
        const Outcome result = player.finish(deadline);
        ASSERT_FALSE(result.timedOut) << output;
        EXPECT_EQ(result.exitStatus, 128 + SIGTERM) << output;
        // The open that the signal cut short is not reported as a failure to create the file.
        EXPECT_EQ(result.err, "") << output;
    }
}

TEST(PlayerEndToEnd, SignalsDuringPlaybackSilenceTheChipAndSetTheExitStatus) {
    struct Case {
        int signo;
        int status;
    };
    for (const Case c : {Case{SIGINT, 0}, Case{SIGTERM, 128 + SIGTERM}, Case{SIGHUP, 128 + SIGHUP},
                         Case{SIGQUIT, 128 + SIGQUIT}}) {
        TempDir dir;
        e2e::writeFile(dir / "small.txt", steadyNoteDump(1200));  // 20 s
        ChildProcess player({"small.txt"}, "log:" + (dir / "ports.log").string(), dir.path);
        ASSERT_TRUE(player.waitForOutput("Press a key to stop\r\n", deadline));
        ::usleep(100000);  // some frames into playback
        player.signal(c.signo);
        const Outcome result = player.finish(deadline);
        ASSERT_FALSE(result.timedOut) << c.signo;
        // The player must exit by itself and not be killed by the signal's default action, or the
        // sweep would never be written.
        EXPECT_EQ(result.signal, 0) << c.signo;
        EXPECT_EQ(result.exitStatus, c.status) << c.signo;
        expectTranscript(result.out, announce);

        const auto logged = e2e::loggedWrites(dir / "ports.log");
        const auto start = logOf({startUpWrites()});
        const auto silence = logOf({sweepWrites()});
        // Twice the size because each register write takes two port writes, the address and then
        // the data, and the log has an entry for each.
        const std::size_t instrumentWrites = 2 * instrument14OnChannel0.size();
        // Must be an ASSERT, as the comparisons below would read past the ends of a shorter log.
        // Being strictly greater also shows that something was played between the instrument and
        // the sweep.
        ASSERT_GT(logged.size(), start.size() + instrumentWrites + silence.size());
        EXPECT_TRUE(std::equal(start.begin(), start.end(), logged.begin())) << c.signo;
        // Walks both backwards from the end, so the sweep must be the very last thing logged,
        // whatever number of frames came before it.
        EXPECT_TRUE(std::equal(silence.rbegin(), silence.rend(), logged.rbegin()))
            << c.signo << ": the log ends with the silence sweep";
        // Allows four port writes, or two register writes, for each of the 1200 frames: 4800 on
        // top of the start and the instrument.
        EXPECT_LT(logged.size(), start.size() + instrumentWrites + 1200 * 4)
            << c.signo << ": stopped before the end";
    }
}

}  // namespace

}  // namespace vrc7opl
