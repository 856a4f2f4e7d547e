// The built player as a process: transcript, exit statuses and the logged port writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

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

constexpr double deadline = 20.0;  // seconds; a run that takes longer has hung

const std::string banner =
    "A cheesey VRC7 'emulator'.  It uses your soundcard's OPLx chip to\r\n"
    "emulate a VRC7.  Input is via register dump.\r\n"
    "It writes to 388/389 so it should work with everyone's soundcard now.\r\n";
const std::string announce = "\r\nPlaying SMALL.TXT\r\n\r\nPress a key to stop\r\n";

// The transcript is the banner, the measurement line and then exactly `rest`.
void expectTranscript(const std::string& out, const std::string& rest) {
    ASSERT_EQ(out.substr(0, banner.size()), banner);
    const std::string afterBanner = out.substr(banner.size());
    const std::size_t line = e2e::measurementLineLength(afterBanner);
    ASSERT_NE(line, std::string::npos) << afterBanner;
    EXPECT_EQ(afterBanner.substr(line), rest);
}

// The expected log: the pieces joined, in the log's columns.
std::vector<std::string> logOf(const std::vector<PortWrites>& parts) {
    return logColumns(joined(parts));
}

Outcome run(const TempDir& dir, std::vector<std::string> args, const std::string& output) {
    ChildProcess player(std::move(args), output, dir.path);
    return player.finish(deadline);
}

TEST(PlayerEndToEnd, PlaysASmallDumpWithTheWholeTranscriptAndPortWriteSequence) {
    TempDir dir;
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
    EXPECT_EQ(e2e::loggedWrites(dir / "ports.log"),
              logOf({startUpWrites(), portWrites(instrument14OnChannel0),
                     portWrites({{0xA0, 0x58}, {0xB0, 0x01}, {0xB0, 0x3F}}), sweepWrites()}));
}

TEST(PlayerEndToEnd, NamesAreShownUpperCasedAndOpenedAsTyped) {
    TempDir dir;
    e2e::writeFile(dir / "two words.txt", "frame\r\n");
    const Outcome twoWords = run(dir, {"  two", "words.txt"}, "none");
    EXPECT_EQ(twoWords.exitStatus, 0);
    expectTranscript(twoWords.out,
                     "\r\nPlaying TWO WORDS.TXT\r\n\r\nPress a key to stop\r\n"
                     "\r\nstopped playing\r\n");

    const Outcome missing = run(dir, {"TWO", "WORDS.TXT"}, "none");
    EXPECT_EQ(missing.exitStatus, 1);
    expectTranscript(missing.out,
                     "\r\nPlaying TWO WORDS.TXT\r\n\r\nPress a key to stop\r\n"
                     "\r\nFile not found in module DUMPOPEN at address 0000:0000\r\n");
}

TEST(PlayerEndToEnd, RefusesAShortOrMissingNameAfterTheMeasurement) {
    TempDir dir;
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"A.B"}, {"   ", "abc"}}) {
        const Outcome result = run(dir, args, "none");
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 2);
        expectTranscript(result.out, "No filename specified! exiting.\r\n");
    }
}

TEST(PlayerEndToEnd, HelpAndVersionAloneAreAnsweredBeforeAnythingElseUnlessSuchAFileExists) {
    TempDir dir;
    const Outcome help = run(dir, {"--help"}, "log:ports.log");
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out, helpText(HelpRequest::Usage)) << "no screen clear, no measurement";
    EXPECT_FALSE(std::filesystem::exists(dir.path / "ports.log")) << "no output was opened";
    const Outcome version = run(dir, {"--version"}, "none");
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, std::string("vrc7opl ") + VRC7OPL_VERSION + "\n");

    // A dump that happens to be called so plays as always.
    std::ofstream(dir.path / "--help", std::ios::binary) << "frame\r\n";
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
    };
    const std::vector<Case> cases{
        {"nofile.txt", "NOFILE.TXT", "File not found"},
        {"nodir/song.txt", "NODIR/SONG.TXT", "Path not found"},
        {"./sub", "./SUB", "Path/File access error"},
    };
    for (const Case& c : cases) {
        const Outcome result = run(dir, {c.name}, "log:" + (dir / "ports.log").string());
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        expectTranscript(result.out, "\r\nPlaying " + c.shown +
                                         "\r\n\r\nPress a key to stop\r\n\r\n" + c.reason +
                                         " in module DUMPOPEN at address 0000:0000\r\n");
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
    const std::vector<Case> cases{
        {"speaker", 2, "vrc7opl: unknown VRC7OPL_OUTPUT 'speaker'"},
        {"log:" + (dir / "no/such/dir/ports.log").string(), 1, "vrc7opl: cannot create log file"},
    };
    for (const Case& c : cases) {
        const Outcome result = run(dir, {"small.txt"}, c.output);
        EXPECT_EQ(result.exitStatus, c.status) << c.output;
        EXPECT_EQ(result.out, "") << c.output;
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    }
    // The other settings: one line each, status 2, and nothing on the console.
    for (const auto& [variable, line] : {
             std::pair{"VRC7OPL_INSTRUMENTS=rom",
                       "vrc7opl: unknown VRC7OPL_INSTRUMENTS 'rom' (accepted: original, chip)\n"},
             std::pair{
                 "VRC7OPL_CORE=opl3",
                 "vrc7opl: unknown VRC7OPL_CORE 'opl3' (accepted: nuked, mame, ken, woody)\n"},
         }) {
        e2e::Command command = e2e::playerCommand({"small.txt"}, "none");
        command.env.push_back(variable);
        const Outcome refused = ChildProcess(command, dir.path).finish(deadline);
        EXPECT_EQ(refused.exitStatus, 2) << variable;
        EXPECT_EQ(refused.out, "") << variable;
        EXPECT_EQ(refused.err, line);
    }
}

TEST(PlayerEndToEnd, AnOutputThatLosesWritesEndsWithStatusOne) {
    TempDir dir;
    e2e::writeFile(dir / "small.txt", "frame\r\n");
    const Outcome result = run(dir, {"small.txt"}, "log:/dev/full");
    EXPECT_EQ(result.exitStatus, 1);
    expectTranscript(result.out, announce + "\r\nstopped playing\r\n");
    EXPECT_NE(result.err.find("vrc7opl: writing the log failed: No space left on device"),
              std::string::npos)
        << result.err;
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
    EXPECT_EQ(e2e::loggedWrites(dir / "ports.log"),
              logOf({startUpWrites(), portWrites(instrument14OnChannel0), sweepWrites()}));
}

TEST(PlayerEndToEnd, AnEmptyOrClosedPipeIsNoKeyAndTheDumpPlaysToTheEnd) {
    TempDir dir;
    e2e::writeFile(dir / "small.txt", steadyNoteDump(3));
    ChildProcess player({"small.txt"}, "none", dir.path, ChildProcess::Input::Pipe);
    player.closeInput();
    const Outcome result = player.finish(deadline);
    EXPECT_EQ(result.exitStatus, 0);
    expectTranscript(result.out, announce + "\r\nstopped playing\r\n");
}

TEST(PlayerEndToEnd, ASignalDuringABlockedOpenIsAStopNotAFailure) {
    for (const auto& [signo, status] : {std::pair{SIGINT, 0}, std::pair{SIGTERM, 128 + SIGTERM}}) {
        TempDir dir;
        // Opening a FIFO with no writer blocks until the signal cuts it short.
        ASSERT_EQ(::mkfifo((dir / "small.txt").c_str(), 0600), 0);
        ChildProcess player({"small.txt"}, "log:" + (dir / "ports.log").string(), dir.path);
        ASSERT_TRUE(player.waitForOutput("Press a key to stop\r\n", deadline));
        ::usleep(100000);
        player.signal(signo);
        const Outcome result = player.finish(deadline);
        ASSERT_FALSE(result.timedOut) << signo;
        EXPECT_EQ(result.exitStatus, status) << signo;
        expectTranscript(result.out, announce);
        EXPECT_EQ(e2e::loggedWrites(dir / "ports.log"), logOf({startUpWrites(), sweepWrites()}))
            << signo;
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
        EXPECT_EQ(result.signal, 0) << c.signo;
        EXPECT_EQ(result.exitStatus, c.status) << c.signo;
        expectTranscript(result.out, announce);

        const auto logged = e2e::loggedWrites(dir / "ports.log");
        const auto start = logOf({startUpWrites()});
        const auto silence = logOf({sweepWrites()});
        const std::size_t instrumentWrites = 2 * instrument14OnChannel0.size();
        ASSERT_GT(logged.size(), start.size() + instrumentWrites + silence.size());
        EXPECT_TRUE(std::equal(start.begin(), start.end(), logged.begin())) << c.signo;
        EXPECT_TRUE(std::equal(silence.rbegin(), silence.rend(), logged.rbegin()))
            << c.signo << ": the log ends with the silence sweep";
        EXPECT_LT(logged.size(), start.size() + instrumentWrites + 1200 * 4)
            << c.signo << ": stopped before the end";
    }
}

}  // namespace

}  // namespace vrc7opl
