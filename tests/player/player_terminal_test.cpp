// The player on a pseudo-terminal: the terminal's keyboard path and its mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "outputs/card_bus.h"
#include "support/card_test_support.h"
#include "support/dump_builder.h"
#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using card_test::readWav;
using card_test::WavContents;

bool sameAttributes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// `text` without the status line's drawings and erasures: each CR, the line's printable text
// and the erase to the end of the line.
std::string withoutStatusLine(const std::string& text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\r') {
            const std::size_t end = text.find_first_of("\r\n\x1b", at + 1);
            if (end != std::string::npos && text.compare(end, 3, "\x1b[K") == 0) {
                at = end + 3;
                continue;
            }
        }
        kept += text[at++];
    }
    return kept;
}

// The player with its stdin, stdout and stderr on the slave side of a pty, as its controlling
// terminal; or with its stdin from `input`, its stderr to `err` where one is given; `env` is
// added to its environment.
class TerminalRun {
  public:
    TerminalRun(const std::string& dumpName, const e2e::TempDir& dir, int input = -1,
                const std::vector<std::string>& env = {}, int err = -1) {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) std::abort();
        // Output as written (no LF to CR LF), so the transcript reads byte for byte.
        termios mode{};
        ::tcgetattr(slave_, &mode);
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(slave_, TCSANOW, &mode);
        ::tcgetattr(slave_, &before);

        e2e::Command command = e2e::playerCommand({dumpName}, "none");
        command.env.insert(command.env.end(), env.begin(), env.end());
        pid_ = e2e::spawnChild({command.argv, command.env, dir.path, input >= 0 ? input : slave_,
                                slave_, err >= 0 ? err : slave_, [this] {
                                    ::setsid();
                                    ::ioctl(slave_, TIOCSCTTY, 0);
                                }});
    }
    ~TerminalRun() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
        ::close(slave_);
    }

    // Reads the terminal's output until it holds `text`, or for up to `timeout`.
    bool readUntil(const std::string& text, Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (out.find(text) == std::string::npos && Clock::now() < deadline) readSome(20);
        return out.find(text) != std::string::npos;
    }

    void type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Waits for the exit while reading the output; -1 when it did not end in time.
    int exitStatus(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        int status = 0;
        while (Clock::now() < deadline) {
            readSome(10);
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                while (readSome(0)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
        }
        return -1;
    }

    termios attributesNow() const {
        termios now{};
        ::tcgetattr(slave_, &now);
        return now;
    }

    // What a program reading the terminal next would get: the bytes still queued before `probe`.
    std::string pendingInput(const std::string& probe) {
        type(probe);
        std::string got;
        pollfd entry{slave_, POLLIN, 0};
        while (got.find(probe) == std::string::npos && ::poll(&entry, 1, 1000) > 0) {
            char buffer[256];
            ssize_t n = ::read(slave_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got.substr(0, got.find(probe));
    }

    termios before{};
    std::string out;

  private:
    bool readSome(int timeoutMs) {
        pollfd entry{master_, POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        out.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

TEST(PlayerTerminal, AKeyStopsPlaybackSilentlyAndTheTerminalIsLeftAsItWasFound) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "long.txt", steadyNoteDump(1800));
    const std::string announce = "Playing LONG.TXT\r\n\r\nPress a key to stop\r\n";
    struct Case {
        const char* name;
        std::string keys;
    };
    const std::vector<Case> cases{
        {"letter", "q"},
        {"cursor key, all its bytes", "\x1b[A"},
        {"function key", "\x1b[15~"},
        {"Ctrl+C", "\x03"},
        {"Ctrl+\\", "\x1c"},
    };
    for (const Case& c : cases) {
        TerminalRun run("long.txt", dir);
        ASSERT_TRUE(run.readUntil(announce, 20s)) << c.name << ": " << run.out;
        EXPECT_EQ(run.out.rfind("\x1b[H\x1b[2J", 0), 0u) << "the screen is cleared first";
        std::this_thread::sleep_for(100ms);
        run.type(c.keys);
        EXPECT_EQ(run.exitStatus(10s), 0) << c.name;
        EXPECT_TRUE(withoutStatusLine(run.out).ends_with(announce))
            << c.name << ": nothing after it, no echo";
        if (run.out.find("\x1b[K") != std::string::npos) {
            EXPECT_TRUE(run.out.ends_with("\r\x1b[K")) << c.name << ": the status line erased";
        }
        EXPECT_TRUE(sameAttributes(run.attributesNow(), run.before)) << c.name;
        EXPECT_EQ(run.pendingInput("z\n"), "") << c.name << ": no part of the key is left";
    }
}

// The transcript with the speed measurement's number left out: it differs from run to run.
std::string withoutMeasuredSpeed(const std::string& text) {
    const std::string head = "It is:  ";
    const std::size_t at = text.find(head);
    const std::size_t end = text.find(" \r\n", at);
    if (at == std::string::npos || end == std::string::npos) return text;
    return text.substr(0, at + head.size()) + "N" + text.substr(end);
}

// The status line: on stderr when it is the terminal, under the transcript, erased before the
// last lines and at a key stop; nothing of it with VRC7OPL_STATUS=off or stderr elsewhere, and
// the same stdout in every case.
TEST(PlayerTerminal, TheStatusLineShowsOnlyOnAStderrThatIsTheTerminalAndLeavesStdoutAsItWas) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "song.txt", steadyNoteDump(90));  // 1.5 s
    const std::string lastLines = "Press a key to stop\r\n\r\nstopped playing\r\n";

    TerminalRun shown("song.txt", dir);
    ASSERT_EQ(shown.exitStatus(60s), 0) << shown.out;
    EXPECT_NE(shown.out.find("Press a key to stop\r\n\r0:00 / 0:01\x1b[K"), std::string::npos)
        << "under the transcript, with the length the count found: " << shown.out;
    EXPECT_TRUE(shown.out.ends_with("\x1b[K\r\x1b[K\r\nstopped playing\r\n")) << shown.out;

    TerminalRun off("song.txt", dir, -1, {"VRC7OPL_STATUS=off"});
    ASSERT_EQ(off.exitStatus(60s), 0) << off.out;
    EXPECT_TRUE(off.out.ends_with(lastLines)) << off.out;
    EXPECT_EQ(off.out.find("\x1b[K"), std::string::npos) << off.out;

    const int err =
        ::open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(err, 0);
    TerminalRun elsewhere("song.txt", dir, -1, {}, err);
    ::close(err);
    ASSERT_EQ(elsewhere.exitStatus(60s), 0) << elsewhere.out;
    EXPECT_TRUE(elsewhere.out.ends_with(lastLines)) << elsewhere.out;
    EXPECT_EQ(elsewhere.out.find("\x1b[K"), std::string::npos) << elsewhere.out;
    EXPECT_EQ(e2e::readFile(dir / "err.txt"), "");

    EXPECT_EQ(withoutMeasuredSpeed(withoutStatusLine(shown.out)), withoutMeasuredSpeed(off.out));
    EXPECT_EQ(withoutMeasuredSpeed(elsewhere.out), withoutMeasuredSpeed(off.out));

    // A key stop erases it too.
    e2e::writeFile(dir / "long.txt", steadyNoteDump(1800));  // 30 s
    TerminalRun stopped("long.txt", dir);
    ASSERT_TRUE(stopped.readUntil(" / 0:30\x1b[K", 30s))
        << "the count found the length: " << stopped.out;
    stopped.type("q");
    EXPECT_EQ(stopped.exitStatus(10s), 0);
    EXPECT_TRUE(stopped.out.ends_with("\r\x1b[K")) << stopped.out;
    EXPECT_TRUE(withoutStatusLine(stopped.out).ends_with("Press a key to stop\r\n")) << stopped.out;
}

// A dump on a FIFO is not read through for its length: the count would take what the playback
// needs. The line tells the time played alone, and the whole dump plays.
TEST(PlayerTerminal, TheStatusLineOfADumpOnAFifoHasNoTotal) {
    e2e::TempDir dir;
    const std::string fifo = (dir / "song.txt").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TerminalRun run("song.txt", dir);
    std::thread writer([&fifo] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        const std::string dump = steadyNoteDump(60);
        (void)!::write(fd, dump.data(), dump.size());
        ::close(fd);
    });
    const int status = run.exitStatus(60s);
    writer.join();
    ASSERT_EQ(status, 0) << run.out;
    EXPECT_NE(run.out.find("Press a key to stop\r\n\r0:00\x1b[K"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(" / "), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("\r\x1b[K\r\nstopped playing\r\n")) << run.out;
}

// The dump is standard input, so the keys come from the terminal, as a pager's do, which is
// left as it was found.
TEST(PlayerTerminal, ADumpOnStandardInputTakesItsKeysFromTheTerminal) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "long.txt", steadyNoteDump(1800));
    for (const char* name : {"/dev/stdin", "/proc/self/fd/0"}) {
        const int input = ::open((dir / "long.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(input, 0);
        TerminalRun run(name, dir, input);
        ::close(input);
        ASSERT_TRUE(run.readUntil("Press a key to stop\r\n", 20s)) << name << ": " << run.out;
        std::this_thread::sleep_for(100ms);
        run.type("q");
        EXPECT_EQ(run.exitStatus(10s), 0) << name << ": " << run.out;
        EXPECT_TRUE(sameAttributes(run.attributesNow(), run.before)) << name;
        EXPECT_EQ(run.pendingInput("z\n"), "") << name << ": the key was taken";
    }
}

TEST(PlayerTerminal, AKeyStopsAnInputWithoutRecordsWithinABlockRead) {
    e2e::TempDir dir;
    // A gigabyte of NUL bytes that takes no disk: the reader needs seconds to go through it.
    const std::string blank = (dir / "blank.txt").string();
    {
        const int fd = ::open(blank.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
        ::close(fd);
    }
    for (const std::string& name : {std::string("/dev/zero"), blank}) {
        TerminalRun run(name, dir);
        ASSERT_TRUE(run.readUntil("Press a key to stop\r\n", 20s)) << name << ": " << run.out;
        std::this_thread::sleep_for(300ms);
        const auto pressed = Clock::now();
        run.type("q");
        EXPECT_EQ(run.exitStatus(5s), 0) << name;
        EXPECT_LT(Clock::now() - pressed, 5s) << name;
        EXPECT_TRUE(run.out.ends_with("Press a key to stop\r\n")) << name << ": not played out";
        EXPECT_TRUE(sameAttributes(run.attributesNow(), run.before)) << name;
    }
}

TEST(PlayerTerminal, TheFailureReportWaitsForAKeyAtTheTerminal) {
    e2e::TempDir dir;
    TerminalRun run("missing.txt", dir);
    ASSERT_TRUE(run.readUntil("Hit any key to return to system", 20s)) << run.out;
    // The report on stdout, then its line on stderr in the program's own words, which the
    // terminal shows between them.
    EXPECT_TRUE(run.out.ends_with(
        "Press a key to stop\r\n\r\nFile not found in module DUMPOPEN at address 0000:0000\r\n"
        "vrc7opl: cannot read 'missing.txt': No such file or directory\r\n"
        "\r\nHit any key to return to system"))
        << run.out;
    EXPECT_EQ(run.exitStatus(300ms), -1) << "it waits";
    run.type("k");
    EXPECT_EQ(run.exitStatus(10s), 1);
    EXPECT_TRUE(run.out.ends_with("Hit any key to return to system\r\n"));
    EXPECT_TRUE(sameAttributes(run.attributesNow(), run.before));
}

// Reads one byte from `fd` within `timeout`; 0 when none came.
char readReport(int fd, Clock::duration timeout) {
    pollfd entry{fd, POLLIN, 0};
    const int ms =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count());
    char byte = 0;
    if (::poll(&entry, 1, ms) <= 0 || ::read(fd, &byte, 1) != 1) return 0;
    return byte;
}

// A shell's note of what became of its job, on `fd`: 'S' stopped, 'C' continued, 'E' and the
// exit status; true once it has ended.
bool reportJobState(int status, int fd) {
    if (WIFSTOPPED(status)) (void)!::write(fd, "S", 1);
    if (WIFCONTINUED(status)) (void)!::write(fd, "C", 1);
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) return false;
    const char ended[2] = {'E', static_cast<char>(WIFEXITED(status) ? WEXITSTATUS(status) : 99)};
    (void)!::write(fd, ended, 2);
    return true;
}

// Reads the pty's master side into `out` until it holds `text`, for up to `timeout`.
bool readTerminalUntil(int master, std::string& out, const std::string& text,
                       Clock::duration timeout = 20s) {
    const auto deadline = Clock::now() + timeout;
    while (out.find(text) == std::string::npos && Clock::now() < deadline) {
        pollfd entry{master, POLLIN, 0};
        char buffer[4096];
        ssize_t n = ::poll(&entry, 1, 20) > 0 ? ::read(master, buffer, sizeof buffer) : 0;
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    }
    return out.find(text) != std::string::npos;
}

bool inOurMode(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO)) == 0; }

// The longest pause between two logged port writes, and the last write's time.
std::pair<double, double> longestLogGap(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::string time, port, byte;
    double previous = -1, gap = 0;
    while (in >> time >> port >> byte) {
        const double t = std::stod(time);
        if (previous >= 0) gap = std::max(gap, t - previous);
        previous = t;
    }
    return {gap, previous};
}

TEST(PlayerTerminal, WhileStoppedByCtrlZTheTerminalIsAsFoundAndOurModeReturnsOnContinue) {
    e2e::TempDir dir;
    // Through the card into a WAV file, with a log beside it.
    const std::string output =
        "wav:" + (dir / "run.wav").string() + ",log:" + (dir / "run.log").string();
    const auto started = Clock::now();
    e2e::writeFile(dir / "long.txt", steadyNoteDump(1800));
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ::tcgetattr(slave, &before);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);

    const e2e::Command command = e2e::playerCommand({"long.txt"}, output);

    // A session leader on the pty that runs the player as its foreground job and reports what
    // becomes of it: 'P' and its pid, 'S' stopped, 'C' continued, 'E' and the exit status.
    const pid_t leader = ::fork();
    if (leader == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        const pid_t player =
            e2e::spawnChild({command.argv, command.env, dir.path, slave, slave, slave, [slave] {
                                 ::setpgid(0, 0);
                                 ::signal(SIGTTOU, SIG_IGN);
                                 ::tcsetpgrp(slave, ::getpid());
                                 ::signal(SIGTTOU, SIG_DFL);
                             }});
        ::setpgid(player, player);
        char started[1 + sizeof player] = {'P'};
        std::memcpy(started + 1, &player, sizeof player);
        (void)!::write(report[1], started, sizeof started);
        for (;;) {
            int status = 0;
            if (::waitpid(player, &status, WUNTRACED | WCONTINUED) != player) ::_exit(1);
            if (reportJobState(status, report[1])) ::_exit(0);
        }
    }
    ::close(report[1]);
    pid_t player = -1;
    ASSERT_EQ(readReport(report[0], 10s), 'P');
    ASSERT_EQ(::read(report[0], &player, sizeof player), static_cast<ssize_t>(sizeof player));

    std::string out;
    const auto readUntil = [&](const std::string& text) {
        return readTerminalUntil(master, out, text);
    };
    const auto attributes = [&] {
        termios now{};
        ::tcgetattr(slave, &now);
        return now;
    };
    const auto waitForMode = [&](bool ours) {
        const auto deadline = Clock::now() + 5s;
        while (inOurMode(attributes()) != ours && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return inOurMode(attributes()) == ours;
    };

    EXPECT_TRUE(readUntil("Press a key to stop")) << out;
    EXPECT_TRUE(waitForMode(true));
    EXPECT_TRUE(readUntil("\x1b[K")) << "the status line is shown: " << out;
    ASSERT_EQ(::write(master, "\x1a", 1), 1);  // Ctrl+Z
    EXPECT_EQ(readReport(report[0], 10s), 'S');
    EXPECT_TRUE(sameAttributes(attributes(), before)) << "as found while stopped";
    EXPECT_TRUE(readUntil("\r\x1b[K") && out.ends_with("\r\x1b[K"))
        << "the status line is off the screen while stopped: " << out;
    constexpr auto stoppedFor = 1500ms;
    std::this_thread::sleep_for(stoppedFor);

    ::kill(player, SIGCONT);
    EXPECT_EQ(readReport(report[0], 10s), 'C');
    EXPECT_TRUE(waitForMode(true)) << "our mode again after continuing";
    std::string continued;
    EXPECT_TRUE(readTerminalUntil(master, continued, "\x1b[K") && continued.starts_with("\r0:"))
        << "the status line back: " << continued;

    ASSERT_EQ(::write(master, "q", 1), 1);
    EXPECT_EQ(readReport(report[0], 10s), 'E');
    char exitStatus = -1;
    EXPECT_EQ(::read(report[0], &exitStatus, 1), 1);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(sameAttributes(attributes(), before));
    const double ran = std::chrono::duration<double>(Clock::now() - started).count();
    const double stopped = std::chrono::duration<double>(stoppedFor).count();

    // The log shows the stop as a gap; the WAV holds the music, not the pause.
    const auto [gap, lastWrite] = longestLogGap(dir / "run.log");
    EXPECT_GE(gap, stopped);
    const WavContents wav = readWav((dir / "run.wav").string());
    ASSERT_TRUE(wav.opened);
    const double length = static_cast<double>(wav.left.size()) / wav.rate - CardBus::wavTailSeconds;
    EXPECT_LE(length, lastWrite - stopped + 0.1) << "ran " << ran << " s";
    EXPECT_GE(length, lastWrite - gap - 0.1);

    ::kill(player, SIGKILL);
    ::kill(leader, SIGKILL);
    ::waitpid(leader, nullptr, 0);
    ::close(report[0]);
    ::close(master);
    ::close(slave);
}

// Ctrl+Z, then bg, then fg: bash continues the job in the background with SIGCONT, and its fg
// of a running job only hands it the terminal, with no signal. Keys stop playback again.
TEST(PlayerTerminal, AfterBgAndFgTheKeysStopPlaybackAgain) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "long.txt", steadyNoteDump(1800));
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ::tcgetattr(slave, &before);
    int report[2], orders[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(orders), 0);
    const e2e::Command command = e2e::playerCommand({"long.txt"}, "none");

    // A session leader on the pty, as a shell: it runs the player as its foreground job,
    // reports 'S' stopped, 'C' continued, 'E' and the exit status, and takes the orders 'B'
    // (the terminal back to itself and SIGCONT to the player: bg) and 'F' (the terminal to the
    // player, no signal: fg of a running job).
    const pid_t leader = ::fork();
    if (leader == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::signal(SIGTTOU, SIG_IGN);
        const pid_t player =
            e2e::spawnChild({command.argv, command.env, dir.path, slave, slave, slave, [slave] {
                                 ::setpgid(0, 0);
                                 ::tcsetpgrp(slave, ::getpid());
                                 ::signal(SIGTTOU, SIG_DFL);
                             }});
        ::setpgid(player, player);
        for (;;) {
            pollfd entry{orders[0], POLLIN, 0};
            char order = 0;
            if (::poll(&entry, 1, 10) > 0 && ::read(orders[0], &order, 1) == 1) {
                if (order == 'B') {
                    ::tcsetpgrp(slave, ::getpgrp());
                    ::kill(player, SIGCONT);
                }
                if (order == 'F') ::tcsetpgrp(slave, player);
            }
            int status = 0;
            const pid_t changed = ::waitpid(player, &status, WNOHANG | WUNTRACED | WCONTINUED);
            if (changed != 0 && changed != player) ::_exit(1);
            if (changed != player) continue;
            if (reportJobState(status, report[1])) ::_exit(0);
        }
    }
    ::close(report[1]);
    ::close(orders[0]);

    std::string out;
    const auto readUntil = [&](const std::string& text) {
        return readTerminalUntil(master, out, text);
    };
    const auto inMode = [&](bool ours, Clock::duration within) {
        const auto deadline = Clock::now() + within;
        termios now{};
        for (;;) {
            ::tcgetattr(slave, &now);
            if (inOurMode(now) == ours || Clock::now() >= deadline) return inOurMode(now) == ours;
            std::this_thread::sleep_for(5ms);
        }
    };

    EXPECT_TRUE(readUntil("Press a key to stop")) << out;
    EXPECT_TRUE(inMode(true, 5s));
    EXPECT_TRUE(readUntil("\x1b[K")) << "the status line is shown: " << out;
    ASSERT_EQ(::write(master, "\x1a", 1), 1);  // Ctrl+Z
    EXPECT_EQ(readReport(report[0], 10s), 'S');
    EXPECT_TRUE(readUntil("\r\x1b[K")) << out;
    ASSERT_EQ(::write(orders[1], "B", 1), 1);
    EXPECT_EQ(readReport(report[0], 10s), 'C');
    EXPECT_FALSE(inMode(true, 300ms)) << "a background job leaves the terminal alone";
    // Longer than a redraw's interval: the status line stays off the shell's screen too.
    std::this_thread::sleep_for(700ms);
    std::string inBackground;
    readTerminalUntil(master, inBackground, "\x1b[K", 200ms);
    EXPECT_EQ(inBackground, "") << "nothing drawn in the background";
    ASSERT_EQ(::write(orders[1], "F", 1), 1);
    EXPECT_TRUE(inMode(true, 5s)) << "our mode again once the terminal is ours";
    std::string inForeground;
    EXPECT_TRUE(readTerminalUntil(master, inForeground, "\x1b[K"))
        << "drawn again in the foreground";

    ASSERT_EQ(::write(master, "q", 1), 1);
    EXPECT_EQ(readReport(report[0], 10s), 'E');
    char exitStatus = -1;
    EXPECT_EQ(::read(report[0], &exitStatus, 1), 1);
    EXPECT_EQ(exitStatus, 0);
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_TRUE(sameAttributes(after, before));

    ::kill(leader, SIGKILL);
    ::waitpid(leader, nullptr, 0);
    ::close(report[0]);
    ::close(orders[1]);
    ::close(master);
    ::close(slave);
}
}  // namespace

}  // namespace vrc7opl
