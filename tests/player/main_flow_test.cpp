/*
 * Runs the player from its start-up to its exit status inside the test process, with the console,
 * clock, keyboard, signals, files and sound chip all replaced by recording fakes. Most tests fill
 * in a FlowRun, call run() once, and then compare the console text, the register pairs and the
 * ordered list of calls. Time moves only when the clock is read or a frame wait sleeps, so results
 * do not depend on the machine's speed. The counters and records are not reset by run(), so each
 * run needs a new FlowRun.
 */
#include "player/main_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/exit_status.h"
#include "player/playback.h"
#include "support/dump_builder.h"
#include "support/expected_writes.h"
#include "support/fake_file.h"
#include "support/recording_bus.h"
#include "support/vgm_builder.h"

namespace vrc7opl {

namespace {

// Its length matters too: afterMeasurement() requires the measurement line to start exactly where
// this text ends.
const std::string banner =
    "A cheesey VRC7 'emulator'.  It uses your soundcard's OPLx chip to\r\n"
    "emulate a VRC7.  Input is via register dump.\r\n"
    "It writes to 388/389 so it should work with everyone's soundcard now.\r\n";

// The whole run in one process: an in-memory dump, a recording bus, a console string, a clock
// that moves 5 ms per reading, and a key poll and signals that fire at a chosen poll.
struct FlowRun {
    // The dump.
    std::shared_ptr<FakeFile> file = std::make_shared<FakeFile>();

    // The keyboard and signals.
    bool interactive = false;
    // Polls are counted before they are compared, so 0 matches none and means that no key is
    // pressed.
    int keyAtPoll = 0;        // the poll (from 1) that finds a key press
    int keyInWait = 0;        // the frame wait (from 1) that a key press ends
    int signalAfterPoll = 0;  // `signo` arrives right after this poll (0: before playback)
    // 0 means that no signal arrives, whatever signalAfterPoll says.
    int signo = 0;

    // What happened.
    RecordingBus bus;
    std::string out;
    // Register writes and console text are not listed here; they are in bus and out.
    std::vector<std::string> calls;    // the steps of the console, keyboard and files, in order
    std::vector<std::string> notices;  // the lines for stderr
    int polls = 0;
    int waits = 0;
    int status = -1;
    // With a status line: what the screen got, in order: the console's text, "notice LINE",
    // "status LINE", "erase".
    bool statusLine = false;
    // Console text is kept here as well as in out, because out alone cannot show where a notice or
    // a status line fell between two pieces of text.
    std::vector<std::string> screen;

    int run(std::string_view commandLine) {
        PlayerPlatform platform;
        platform.console = Console{[this](std::string_view t) {
                                       out.append(t);
                                       screen.emplace_back(t);
                                   },
                                   false};
        // The time is shared by two callbacks: reading the clock moves it by 5 ms, and the frame
        // wait's sleep moves it to the deadline. Both must hold the same value, or a sleep would
        // not be seen by the pacing.
        auto now = std::make_shared<double>(5000.0);
        platform.clock = [now] { return *now += 0.005; };
        platform.keys.poll = [this] {
            ++polls;
            calls.push_back("poll");
            return polls == keyAtPoll;
        };
        // The frame wait's sleep: it moves the clock to the deadline, or ends at once for a key.
        platform.keys.waitForKeyUntil = [this, now](double deadline) {
            ++waits;
            calls.push_back("sleep");
            // A key ends the wait before the clock is moved. Without one the clock goes to the
            // deadline, but never backwards when that has already passed.
            if (waits == keyInWait) return true;
            *now = std::max(*now, deadline);
            return false;
        };
        // Once the signal has arrived it stays pending, because the poll count only grows. With
        // signalAfterPoll at 0 it is there from the very first look.
        platform.keys.stopSignal = [this] {
            return signo != 0 && polls >= signalAfterPoll ? signo : 0;
        };
        platform.keys.interactive = interactive;
        platform.notice = [this](std::string_view line) {
            notices.emplace_back(line);
            screen.push_back("notice " + std::string(line));
        };
        if (statusLine) {
            platform.status.show = [this](std::string_view line) {
                screen.push_back("status " + std::string(line));
            };
            platform.status.erase = [this] { screen.push_back("erase"); };
            platform.status.columns = [] { return 80; };
        }
        platform.keys.waitForFreshKey = [this] { calls.push_back("wait for a fresh key"); };
        // The file's calls, with the opens and closes in the order of everything else.
        platform.fileCalls = fakeFileCalls(file);
        // The capture copies the fake's own function before the assignment replaces it. Calling
        // platform.fileCalls.openReadOnly inside the lambda instead would make it call itself.
        platform.fileCalls.openReadOnly =
            [this, open = platform.fileCalls.openReadOnly](const char* path) {
                calls.push_back(std::string("open ") + path);
                return open(path);
            };
        platform.fileCalls.close = [this, close = platform.fileCalls.close](int fd) {
            calls.push_back("close");
            return close(fd);
        };
        status = runPlayer(platform, bus, commandLine);
        return status;
    }

    // The OPL register pairs after the start-up (mixer pair, 256-pair sweep, 0xBD).
    std::vector<std::pair<int, int>> playbackPairs() const {
        // 256 sweep pairs and the 0xBD pair make 257; the mixer's pair is not among them. The
        // erase is limited to the pairs there are, because a failed EXPECT does not stop the
        // function.
        auto pairs = bus.registerPairs();
        EXPECT_GE(pairs.size(), 257u);
        pairs.erase(pairs.begin(), pairs.begin() + std::min<std::size_t>(257, pairs.size()));
        return pairs;
    }

    // The transcript after the measurement line.
    std::string afterMeasurement() const {
        constexpr std::string_view head = "Figuring out your CPU's speed... It is:  ";
        const std::size_t line = out.find(head);
        const std::size_t end = out.find("\r\n", line);
        // The marker text equals no expected transcript, so a measurement line that is missing,
        // misplaced or unfinished fails the caller's comparison with a readable reason.
        if (line != banner.size() || end == std::string::npos) return "<no measurement line>";
        // Two characters are skipped for the line's own CR LF.
        return out.substr(end + 2);
    }
};

// Puts the expected stretches of a run one after another, in playing order, so that a case can be
// written as notes followed by the silencing sweep.
std::vector<std::pair<int, int>> joined(std::vector<std::vector<std::pair<int, int>>> parts) {
    std::vector<std::pair<int, int>> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The pairs expected from value 0xAB in register 0x12: 0xAB doubled is 0x156, with 0x56 going to
// 0xA2 and the 0x01 above it to 0xB2.
const std::vector<std::pair<int, int>> fnumLowChannel2{{0xA2, 0x56}, {0xB2, 0x01}};

// Three events that reach the chip or the clock, with skipped records and a last address line.
const std::string smallDump =
    "9010: 30\r\n9030: E5\r\n"  // RegisterWrite
    "junk\r\n\r\n"              // skipped: no poll
    "frame\r\n"                 // FrameMark
    "9010: 12\r\n9030: AB\r\n"  // RegisterWrite, F-number low channel 2
    "9010: 4B\r\n9030: 07\r\n"  // RegisterWrite, custom patch byte 3: no OPL write
    "9010: 11\r\n";             // TruncatedPair

TEST(MainFlow, StartUpRunsInOrderBeforeTheNameIsLookedAt) {
    FlowRun run;
    // One list takes console text, port writes, notices and file opens alike, since their order
    // relative to each other is what is tested.
    std::vector<std::string> order;
    PlayerPlatform platform;
    // A local class cannot use the function's local variables, so it reaches the list through a
    // pointer, which must be set before the run. Each register write is noted as two port writes,
    // index first and then data, such as 224=26 and 225=FF.
    struct OrderBus final : PortBus {
        std::vector<std::string>* order;
        void writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) override {
            note(oplPortPair(bank), reg, value);
        }
        void writeMixer(std::uint8_t reg, std::uint8_t value) override {
            note(mixerPortPair, reg, value);
        }
        void note(const PortPair& ports, std::uint8_t index, std::uint8_t value) {
            char text[32];
            std::snprintf(text, sizeof text, "%03X=%02X", ports.index, index);
            order->push_back(text);
            std::snprintf(text, sizeof text, "%03X=%02X", ports.data, value);
            order->push_back(text);
        }
    } bus;
    bus.order = &order;
    // The true here makes the run begin with the clear-screen sequence, the first entry expected
    // below; FlowRun passes false and gets none.
    platform.console = Console{[&](std::string_view t) { order.push_back(std::string(t)); }, true};
    // The output's set-up notices come after the clear, which would wipe them.
    platform.afterScreenCleared = [&] { order.push_back("notices"); };
    auto now = std::make_shared<double>(0.0);
    // Fixed steps of 50 ms make the measured figure the same on any machine: the 33333 expected
    // below.
    platform.clock = [now] { return *now += 0.05; };
    platform.keys.poll = [] { return false; };
    platform.keys.stopSignal = [] { return 0; };
    // The name "a.b" is refused before any open, so an "open" entry in the list would fail the
    // comparison.
    platform.fileCalls.openReadOnly = [&](const char*) {
        order.push_back("open");
        return -1;
    };
    EXPECT_EQ(runPlayer(platform, bus, "a.b"), exit_status::refused);

    // The mixer pair before the banner, the rest of the start-up after it.
    std::vector<std::string> startUp;
    // The expected writes are formatted just as OrderBus::note formats the real ones, so both can
    // be compared as text.
    for (const RecordingBus::Write& w : startUpWrites()) {
        char text[16];
        std::snprintf(text, sizeof text, "%03X=%02X", w.port, w.value);
        startUp.push_back(text);
    }
    ASSERT_EQ(std::vector<std::string>(startUp.begin(), startUp.begin() + 2),
              (std::vector<std::string>{"224=26", "225=FF"}));
    // The list is split after the first two writes because the banner comes between the mixer's
    // pair and the rest of the start-up.
    std::vector<std::string> expected{"\x1b[H\x1b[2J", "notices", startUp[0], startUp[1]};
    for (auto line : bannerLines) expected.push_back(std::string(line) + "\r\n");
    expected.insert(expected.end(), startUp.begin() + 2, startUp.end());
    expected.insert(expected.end(), {"Figuring out your CPU's speed... ", "It is: ", " 33333 \r\n",
                                     "No filename specified! exiting.\r\n"});
    EXPECT_EQ(order, expected);
}

// The last case is ten characters long, more than "song.txt", which is played elsewhere. It is
// refused because its leading blanks do not count and only four characters remain.
TEST(MainFlow, AShortNameIsRefusedAfterTheMeasurementWithNothingMoreDone) {
    for (const char* commandLine : {"", "A.B", "      abcd"}) {
        FlowRun run;
        EXPECT_EQ(run.run(commandLine), exit_status::refused) << commandLine;
        EXPECT_EQ(run.out.substr(0, banner.size()), banner);
        EXPECT_EQ(run.afterMeasurement(), "No filename specified! exiting.\r\n") << commandLine;
        EXPECT_TRUE(run.calls.empty()) << "nothing opened, no key poll";
        // Two port writes for the mixer, 512 for the 256 sweep pairs and two for 0xBD. More would
        // mean that the refusal itself touched the chip.
        EXPECT_EQ(run.bus.writes.size(), 2u + 512u + 2u) << "start-up writes only";
    }
}

TEST(MainFlow, PlaysToTheEndPollingOnceAfterEveryEventAndSilencesTheChip) {
    FlowRun run;
    run.file->bytes = smallDump;
    // The leading blanks are dropped before the open. The name is shown in upper case but opened
    // as typed, which matters where file names are case-sensitive.
    EXPECT_EQ(run.run("   small.txt"), exit_status::played);
    EXPECT_EQ(run.afterMeasurement(),
              "\r\nPlaying SMALL.TXT\r\n\r\nPress a key to stop\r\n\r\nstopped playing\r\n");
    // The custom patch byte and the lone address at the end are events too, yet they add no pairs
    // here. The last sweep is the silencing.
    EXPECT_EQ(run.playbackPairs(), joined({instrument14OnChannel0, fnumLowChannel2, sweepPairs()}));
    // Five polls for five events: three register writes, the frame mark and the truncated pair.
    // The skipped "junk" and blank lines add none, and the frame's sleep comes before its own
    // poll.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"open small.txt", "poll", "sleep", "poll",
                                                   "poll", "poll", "poll", "close"}))
        << "the frame wait sleeps on the keyboard";
    EXPECT_TRUE(run.notices.empty());
}

TEST(MainFlow, ADumpWithoutRegisterWritesIsNamedOnStderrAfterTheUsualEnd) {
    // The cases are an empty file, frames alone, the start of a program file, and an address
    // without its data. The "ELF" literal is kept apart because a hex escape takes in every hex
    // digit that follows, and E is one.
    for (const char* dump : {"", "frame\r\nframe\r\n",
                             "\x7f"
                             "ELF\x02\x01",
                             "9010: 30\r\n"}) {
        FlowRun run;
        run.file->bytes = dump;
        EXPECT_EQ(run.run("song.txt"), exit_status::played);
        // The notice does not replace the normal end: the run still counts as played and prints
        // its last line.
        EXPECT_TRUE(run.out.ends_with("\r\nstopped playing\r\n"));
        EXPECT_EQ(run.notices,
                  (std::vector<std::string>{"song.txt holds no VRC7 register writes (is it a "
                                            "register dump?)"}));
    }
}

TEST(MainFlow, ADumpWithNoEventsFinishesPollingOnlyBetweenItsBlocks) {
    struct Case {
        const char* dump;
        std::size_t readSize;
        std::vector<std::string> calls;
    };
    // The second case ends at the 0x1A byte, so the frame after it is not played. The third holds
    // 22 bytes, read as 8, 8 and 6 and then the end of the file: three polls, one before each read
    // but the first.
    const std::vector<Case> cases{
        {"", 512, {"open empty.txt", "close"}},
        {"\x1a"
         "frame\r\n",
         512,
         {"open empty.txt", "close"}},
        {"junk\r\n  \r\n\r\n9030: 10\r\n", 8, {"open empty.txt", "poll", "poll", "poll", "close"}},
    };
    for (const Case& c : cases) {
        FlowRun run;
        run.file->bytes = c.dump;
        run.file->readSize = c.readSize;
        EXPECT_EQ(run.run("empty.txt"), exit_status::played);
        EXPECT_EQ(run.playbackPairs(), sweepPairs());
        EXPECT_EQ(run.calls, c.calls) << c.dump;
        EXPECT_NE(run.out.find("\r\nstopped playing\r\n"), std::string::npos);
    }
}

TEST(MainFlow, AKeyStopsAStretchWithoutEventsAtTheNextBlock) {
    FlowRun run;
    // The zeros fill almost ten blocks of 512 bytes, so the third poll falls well inside them and
    // the events behind them are not reached.
    run.file->bytes = std::string(5000, '\0') + "\r\n" + smallDump;
    run.file->readSize = 512;
    run.keyAtPoll = 3;
    EXPECT_EQ(run.run("zeros.txt"), exit_status::played);
    EXPECT_EQ(run.polls, 3) << "the first read is not between blocks";
    EXPECT_EQ(run.playbackPairs(), sweepPairs());
    // A stop by key leaves out the "stopped playing" line that a dump played to its end gets.
    EXPECT_EQ(run.afterMeasurement(), "\r\nPlaying ZEROS.TXT\r\n\r\nPress a key to stop\r\n");
    EXPECT_EQ(run.calls.back(), "close");
}

TEST(MainFlow, AKeyOrASignalStopsRightAfterTheEventInProgress) {
    struct Case {
        const char* name;
        int keyAtPoll;
        int keyInWait;
        int signalAfterPoll;
        int signo;
        int status;
        int polls;
        std::vector<std::pair<int, int>> played;
    };
    // The first event is a write, the second a frame and the third a write. A signal is looked for
    // before the key is polled: SIGTERM after poll 2 lets the third event finish, and the run
    // stops without a poll 3. SIGINT ends with status 0 like a key, while SIGTERM and SIGHUP give
    // 128 plus their number.
    const std::vector<Case> cases{
        {"key typed during the measurement", 1, 0, 0, 0, 0, 1, instrument14OnChannel0},
        {"key at the poll after the frame", 2, 0, 0, 0, 0, 2, instrument14OnChannel0},
        {"key seen in the frame wait's sleep", 0, 1, 0, 0, 0, 1, instrument14OnChannel0},
        {"key after the second write", 3, 0, 0, 0, 0, 3,
         joined({instrument14OnChannel0, fnumLowChannel2})},
        {"Ctrl+C during the frame wait", 0, 0, 1, SIGINT, 0, 1, instrument14OnChannel0},
        {"SIGTERM during playback", 0, 0, 2, SIGTERM, 128 + SIGTERM, 2,
         joined({instrument14OnChannel0, fnumLowChannel2})},
        {"SIGHUP during playback", 0, 0, 3, SIGHUP, 128 + SIGHUP, 3,
         joined({instrument14OnChannel0, fnumLowChannel2})},
    };
    for (const Case& c : cases) {
        FlowRun run;
        run.file->bytes = smallDump;
        run.keyAtPoll = c.keyAtPoll;
        run.keyInWait = c.keyInWait;
        run.signalAfterPoll = c.signalAfterPoll;
        run.signo = c.signo;
        EXPECT_EQ(run.run("small.txt"), c.status) << c.name;
        EXPECT_EQ(run.polls, c.polls) << c.name;
        // However the run was stopped, the silencing sweep follows what was played, so that no
        // note is left sounding.
        EXPECT_EQ(run.playbackPairs(), joined({c.played, sweepPairs()})) << c.name;
        EXPECT_EQ(run.afterMeasurement(), "\r\nPlaying SMALL.TXT\r\n\r\nPress a key to stop\r\n")
            << c.name << ": nothing printed after it";
        EXPECT_EQ(run.calls.back(), "close") << c.name;
    }
}

TEST(MainFlow, ASignalWhileTheReaderSkipsStopsBetweenBlocks) {
    FlowRun run;
    run.file->bytes = std::string(5000, ' ') + "x\r\n" + smallDump;
    run.file->readSize = 512;
    // A pending SIGINT does not prevent the file from being opened; it takes effect between the
    // first two blocks. The stop comes before any key poll, hence the count of 0.
    run.signo = SIGINT;
    run.signalAfterPoll = 0;  // arrived during the measurement
    EXPECT_EQ(run.run("small.txt"), exit_status::played);
    EXPECT_EQ(run.polls, 0);
    EXPECT_EQ(run.playbackPairs(), sweepPairs());
}

TEST(MainFlow, SigtermBeforeTheNameEndsTheRunWithTheChipSilent) {
    FlowRun run;
    run.file->bytes = smallDump;
    run.signo = SIGTERM;
    // Unlike SIGINT, a SIGTERM that is already pending ends the run before the name is handled:
    // nothing is printed after the measurement and no file is opened, but the silencing sweep is
    // still written.
    EXPECT_EQ(run.run("small.txt"), 128 + SIGTERM);
    EXPECT_EQ(run.afterMeasurement(), "");
    EXPECT_EQ(run.playbackPairs(), sweepPairs());
    EXPECT_TRUE(run.calls.empty());
}

TEST(MainFlow, AFailedOpenIsReportedWithItsReasonAndNothingSounds) {
    struct Case {
        int openErrno;
        const char* reason;
        const char* systemReason;
    };
    for (const Case c : {Case{ENOENT, "File not found", "No such file or directory"},
                         Case{EACCES, "Path/File access error", "Permission denied"},
                         Case{ENAMETOOLONG, "Bad file name", "File name too long"}}) {
        FlowRun run;
        run.file->openErrno = c.openErrno;
        EXPECT_EQ(run.run("missing.txt"), exit_status::failed);
        EXPECT_EQ(run.afterMeasurement(),
                  "\r\nPlaying MISSING.TXT\r\n\r\nPress a key to stop\r\n\r\n" +
                      std::string(c.reason) + " in module DUMPOPEN at address 0000:0000\r\n");
        // The console's report does not name the file: stderr does, in the system's words.
        EXPECT_EQ(run.notices, (std::vector<std::string>{"cannot read 'missing.txt': " +
                                                         std::string(c.systemReason)}));
        // Nothing was played, so there is no silencing sweep, unlike after a read failure.
        EXPECT_EQ(run.playbackPairs(), (std::vector<std::pair<int, int>>{}));
        // There is no close either, because the open gave no descriptor.
        EXPECT_EQ(run.calls, (std::vector<std::string>{"open missing.txt"}));
    }
}

TEST(MainFlow, AtAnInteractiveConsoleTheReportWaitsForAFreshKeyPress) {
    FlowRun run;
    run.file->openErrno = ENOENT;
    run.interactive = true;
    EXPECT_EQ(run.run("missing.txt"), exit_status::failed);
    EXPECT_TRUE(
        run.out.ends_with("\r\nPress a key to stop\r\n\r\n"
                          "File not found in module DUMPOPEN at address 0000:0000\r\n"
                          "\r\nHit any key to return to system\r\n"));
    // The wait comes last and asks for a fresh key, not through the ordinary poll, which is not
    // called at all here.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"open missing.txt", "wait for a fresh key"}));
}

TEST(MainFlow, AReadFailureSilencesTheChipThenReportsWhereInTheDumpItFailed) {
    FlowRun run;
    run.file->bytes = smallDump;
    // The first write's two lines are 10 bytes each with their line ends. Read 0 delivers them and
    // read 1, counted from 0, fails at offset 20, which the report shows as 0000:0014.
    run.file->readSize = 20;  // the first write's two lines
    run.file->readErrnos = {{1, EIO}};
    EXPECT_EQ(run.run("small.txt"), exit_status::failed);
    EXPECT_EQ(run.playbackPairs(), joined({instrument14OnChannel0, sweepPairs()}));
    EXPECT_EQ(run.afterMeasurement(),
              "\r\nPlaying SMALL.TXT\r\n\r\nPress a key to stop\r\n\r\n"
              "Path/File access error in module DUMPREAD at address 0000:0014\r\n");
    EXPECT_EQ(run.notices,
              (std::vector<std::string>{"cannot read 'small.txt': Input/output error"}));
    // The one poll belongs to the write that was played. The failing read is the first one for the
    // next event and has no poll before it. The file is closed after a failed read too.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"open small.txt", "poll", "close"}));
}

// The status line is shown a few times a second while playing, and is taken off before anything
// else reaches the screen: the last lines, a notice, a failure report.
TEST(MainFlow, TheStatusLineIsErasedBeforeAnythingElseIsWritten) {
    const std::string song = steadyNoteDump(90);  // 1.5 s
    test::VgmBuilder vgm;
    vgm.write(0x30, 0xE5);
    // Each of the 90 writes is followed by one frame, so the song has steady events for its whole
    // 1.5 seconds.
    for (int i = 0; i < 90; ++i) vgm.write(0x10, 0x55).frame();
    vgm.gd3 = Gd3Tag{};
    vgm.gd3->fields[Gd3Tag::TrackEnglish] = "Song";
    // A 60 Hz frame is 735 samples at 44100 Hz, so 90 frames are 66150 samples or 1.5 seconds. The
    // status line drops the fraction and shows 0:01.
    vgm.fields[vgm::totalSamplesField] = 90 * 735;
    struct Case {
        const char* name;
        std::string file;
        std::map<int, int> readErrnos;  // of reads of 64 bytes
        int keyAtPoll;
        std::string firstShown;
        std::string afterErase;  // the console's text and the notices
    };
    // In the read failure case, 20 reads of 64 bytes succeed before read 20 fails, so the reported
    // address is 1280, or 0x500. The key stop expects nothing at all after the erase.
    const std::vector<Case> cases{
        {"played to the end", song, {}, 0, "status 0:00", "\r\nstopped playing\r\n"},
        {"the silence notice after the end",
         DumpBuilder().frames(90).text(),
         {},
         0,
         "status 0:00",
         "\r\nstopped playing\r\n"
         "notice song.txt holds no VRC7 register writes (is it a register dump?)"},
        {"a read failure's report",
         song,
         {{20, EIO}},
         0,
         "status 0:00",
         "\r\nPath/File access error in module DUMPREAD at address 0000:0500\r\n"
         "notice cannot read 'song.txt': Input/output error"},
        {"a key stop", song, {}, 100, "status 0:00", ""},
        {"a VGM's length and title",
         vgm.bytes(),
         {},
         0,
         "status 0:00 / 0:01  Song",
         "\r\nstopped playing\r\n"},
    };
    for (const Case& c : cases) {
        FlowRun run;
        run.statusLine = true;
        run.file->bytes = c.file;
        run.file->readSize = 64;
        run.file->readErrnos = c.readErrnos;
        run.keyAtPoll = c.keyAtPoll;
        run.run("song.txt");
        const auto& screen = run.screen;
        const auto isStatus = [](const std::string& entry) { return entry.starts_with("status "); };
        const auto first = std::find_if(screen.begin(), screen.end(), isStatus);
        // The test must stop here if no status line was shown, because the next line dereferences
        // the iterator.
        ASSERT_NE(first, screen.end()) << c.name;
        EXPECT_EQ(*first, c.firstShown) << c.name;
        const auto shown = std::count_if(screen.begin(), screen.end(), isStatus);
        EXPECT_GE(shown, 2) << c.name << ": redrawn while playing";
        // The song has 90 frames, so drawing at each one would go far past this bound, while two a
        // second gives only about three or four lines.
        EXPECT_LE(shown, 10) << c.name << ": about twice a second, not at every frame";
        const auto erase = std::find(screen.begin(), screen.end(), "erase");
        ASSERT_NE(erase, screen.end()) << c.name;
        // The last entry before the erase must be a status line; other text there would have been
        // written onto the line while it was still shown.
        EXPECT_TRUE(isStatus(*(erase - 1))) << c.name << ": nothing between the line and its erase";
        std::string after;
        // Everything after the first erase is joined, so a status line drawn again or a second
        // erase would also fail the comparison.
        for (auto entry = erase + 1; entry != screen.end(); ++entry) after += *entry;
        EXPECT_EQ(after, c.afterErase) << c.name;
    }
}

}  // namespace

}  // namespace vrc7opl
