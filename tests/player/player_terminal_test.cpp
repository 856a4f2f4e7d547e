// The player on a pseudo-terminal: the terminal's keyboard path and its mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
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

// The player with its stdin and stdout on the slave side of a pty, as its controlling terminal;
// or with its stdin from `input` where one is given.
class TerminalRun {
  public:
    TerminalRun(const std::string& dumpName, const e2e::TempDir& dir, int input = -1) {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) std::abort();
        // Output as written (no LF to CR LF), so the transcript reads byte for byte.
        termios mode{};
        ::tcgetattr(slave_, &mode);
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(slave_, TCSANOW, &mode);
        ::tcgetattr(slave_, &before);

        const e2e::Command command = e2e::playerCommand({dumpName}, "none");
        pid_ = e2e::spawnChild({command.argv, command.env, dir.path, input >= 0 ? input : slave_,
                                slave_, slave_, [this] {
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
        EXPECT_TRUE(run.out.ends_with(announce)) << c.name << ": nothing after it, no echo";
        EXPECT_TRUE(sameAttributes(run.attributesNow(), run.before)) << c.name;
        EXPECT_EQ(run.pendingInput("z\n"), "") << c.name << ": no part of the key is left";
    }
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

// Reads the pty's master side into `out` until it holds `text`, for up to 20 s.
bool readTerminalUntil(int master, std::string& out, const std::string& text) {
    const auto deadline = Clock::now() + 20s;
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
    ASSERT_EQ(::write(master, "\x1a", 1), 1);  // Ctrl+Z
    EXPECT_EQ(readReport(report[0], 10s), 'S');
    EXPECT_TRUE(sameAttributes(attributes(), before)) << "as found while stopped";
    constexpr auto stoppedFor = 1500ms;
    std::this_thread::sleep_for(stoppedFor);

    ::kill(player, SIGCONT);
    EXPECT_EQ(readReport(report[0], 10s), 'C');
    EXPECT_TRUE(waitForMode(true)) << "our mode again after continuing";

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
    ASSERT_EQ(::write(master, "\x1a", 1), 1);  // Ctrl+Z
    EXPECT_EQ(readReport(report[0], 10s), 'S');
    ASSERT_EQ(::write(orders[1], "B", 1), 1);
    EXPECT_EQ(readReport(report[0], 10s), 'C');
    EXPECT_FALSE(inMode(true, 300ms)) << "a background job leaves the terminal alone";
    ASSERT_EQ(::write(orders[1], "F", 1), 1);
    EXPECT_TRUE(inMode(true, 5s)) << "our mode again once the terminal is ours";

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
