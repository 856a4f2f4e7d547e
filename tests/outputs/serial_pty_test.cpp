// The serial backend end to end: the board's side of the line is the master of a
// pseudo-terminal pair, the backend (and the whole player) opens the slave by name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "hardware/opl_port.h"
#include "outputs/serial_bus.h"
#include "support/fake_chip_io.h"
#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {
using Bytes = std::vector<std::uint8_t>;

// The board: reads everything that arrives on the master until told to stop.
class FakeBoard {
  public:
    FakeBoard() {
        char name[256];
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) std::abort();
        slaveName = name;
        reader_ = std::thread([this] { readLoop(); });
    }
    ~FakeBoard() {
        stop();
        ::close(master_);
        ::close(slave_);
    }
    // Everything received; waits until the line has been quiet for 100 ms.
    Bytes received() {
        stop();
        return bytes_;
    }
    // How many bytes have arrived so far.
    std::size_t pending() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return bytes_.size();
    }
    termios lineSettings() const {
        termios attributes{};
        ::tcgetattr(slave_, &attributes);
        return attributes;
    }

    std::string slaveName;

  private:
    void stop() {
        if (!reader_.joinable()) return;
        stopping_ = true;
        reader_.join();
    }
    void readLoop() {
        auto quietSince = std::chrono::steady_clock::now();
        for (;;) {
            pollfd entry{master_, POLLIN, 0};
            if (::poll(&entry, 1, 10) > 0 && (entry.revents & POLLIN)) {
                std::uint8_t buffer[4096];
                const ssize_t got = ::read(master_, buffer, sizeof buffer);
                if (got > 0) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    bytes_.insert(bytes_.end(), buffer, buffer + got);
                    quietSince = std::chrono::steady_clock::now();
                    continue;
                }
            }
            if (stopping_ &&
                std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(100))
                return;
        }
    }

    int master_ = -1;
    int slave_ = -1;  // held open, so that the line stays up between the player's opens
    std::atomic<bool> stopping_{false};
    std::thread reader_;
    std::mutex mutex_;
    Bytes bytes_;
};

Bytes pairsOf(std::initializer_list<std::pair<int, int>> pairs) {
    Bytes bytes;
    for (auto [reg, value] : pairs) {
        bytes.push_back(static_cast<std::uint8_t>(reg));
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

Bytes sweep() {
    Bytes bytes;
    for (int reg = 0; reg <= 0xFF; ++reg) {
        bytes.push_back(static_cast<std::uint8_t>(reg));
        bytes.push_back(0);
    }
    return bytes;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(SerialPty, TheLineIsRawAt115200AndEveryPairArrivesInOrderWithTheResetAndBothSweeps) {
    FakeBoard board;
    termios found = board.lineSettings();
    {
        auto opened = SerialBus::open(board.slaveName, systemSerialCalls(), systemSpinClock(), 0);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SerialBus>>(opened))
            << std::get<Failure>(opened).message;
        auto& bus = *std::get<std::unique_ptr<SerialBus>>(opened);
        const termios line = board.lineSettings();
        EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
        EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
        EXPECT_EQ(line.c_oflag & OPOST, 0u);  // a 0x0A byte stays one byte
        EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
        OplPort port(bus);
        port.setMixerFmVolume();
        port.clearAllRegisters();
        port.writeRhythmDepth(0xC0);
        port.writeRegister(0x0A, 0x0D);
        port.writeRegister(0x11, 0x13);  // XON and XOFF pass as data
        bus.frameEnd();
        port.silenceChip();
        bus.flush();
        EXPECT_EQ(failureText(bus.failure()), "");
    }
    EXPECT_EQ(board.received(),
              joined({pairsOf({{0xFF, 0xA5}}), sweep(),
                      pairsOf({{0xBD, 0xC0}, {0x0A, 0x0D}, {0x11, 0x13}}), sweep()}));
    // The line is left as it was found.
    const termios after = board.lineSettings();
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&found));
}

// The board reboots when the port opens: nothing is sent until its boot wait is over, and the
// wait is slept, not spun. The clock is a fake one that each sleep moves on.
TEST(SerialPty, NothingReachesTheBoardBeforeItsBootWaitIsOver) {
    for (const double waitSeconds : {2.0, 0.12, 0.0}) {
        FakeBoard board;
        double now = 100.0;
        std::vector<double> sleeps;
        std::vector<std::size_t> receivedDuringSleeps;
        SerialCalls calls = systemSerialCalls();
        calls.sleep = [&](double seconds) {
            ::usleep(2000);  // time for a byte sent too early to arrive
            receivedDuringSleeps.push_back(board.pending());
            sleeps.push_back(seconds);
            now += seconds;
        };
        const SpinClock clock{[&] { return now; },
                              [&](double deadline) { now = std::max(now, deadline); }};
        {
            auto opened = SerialBus::open(board.slaveName, calls, clock, waitSeconds);
            ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SerialBus>>(opened))
                << std::get<Failure>(opened).message;
        }
        // Short sleeps, so that a stop signal is seen at once, adding up to the wait.
        double slept = 0;
        for (const double seconds : sleeps) {
            EXPECT_LE(seconds, 0.05 + 1e-12) << waitSeconds;
            slept += seconds;
        }
        EXPECT_NEAR(slept, waitSeconds, 1e-9);
        EXPECT_EQ(receivedDuringSleeps, std::vector<std::size_t>(sleeps.size(), 0)) << waitSeconds;
        EXPECT_EQ(board.received(), pairsOf({{0xFF, 0xA5}})) << waitSeconds;
    }
}

// The whole player on the line: every end of the run sends the stop sweep after everything
// else, and the bytes on the line are exactly the log's writes as pairs after the reset.
TEST(SerialPty, ThePlayerSendsTheLoggedPairsAndEndsWithTheSweepOnEveryKindOfExit) {
    struct Case {
        const char* name;
        int signo;          // sent once playback has started; 0: none
        const char* input;  // on standard input
        bool longDump;
        int exitStatus;
    };
    const Case cases[] = {
        {"end of input", 0, "", false, 0},
        {"key", 0, "x", false, 0},
        {"SIGINT", SIGINT, "", true, 0},
        {"SIGTERM", SIGTERM, "", true, 128 + SIGTERM},
        {"SIGHUP", SIGHUP, "", true, 128 + SIGHUP},
        {"SIGQUIT", SIGQUIT, "", true, 128 + SIGQUIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        std::string dump =
            "9010: 30\r\n9030: 10\r\n9010: 10\r\n9030: 20\r\n9010: 20\r\n9030: 19\r\n";
        for (int frame = 0; frame < (c.longDump ? 600 : 6); ++frame) dump += "frame\r\n";
        dump += "9010: 20\r\n9030: 09\r\nframe\r\n";
        e2e::writeFile(dir / "tone.txt", dump);
        FakeBoard board;
        const std::string log = (dir / "writes.log").string();
        e2e::ChildProcess player({"tone.txt"}, "serial:" + board.slaveName + ",wait=0,log:" + log,
                                 dir.path, e2e::ChildProcess::Input::Pipe, c.input);
        if (c.signo != 0) {
            ASSERT_TRUE(player.waitForOutput("Press a key to stop", 10));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            player.signal(c.signo);
        }
        const e2e::Outcome outcome = player.finish(20);
        ASSERT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
        EXPECT_EQ(outcome.err, "");

        Bytes expected = pairsOf({{0xFF, 0xA5}});
        std::uint8_t selected = 0;
        for (const std::string& write : e2e::loggedWrites(log)) {
            const unsigned port = std::stoul(write.substr(0, 3), nullptr, 16);
            const auto value = static_cast<std::uint8_t>(std::stoul(write.substr(4), nullptr, 16));
            if (port == port::oplIndex) selected = value;
            if (port == port::oplData) {
                expected.push_back(selected);
                expected.push_back(value);
            }
        }
        const Bytes received = board.received();
        EXPECT_EQ(received, expected);
        const Bytes stop = sweep();
        ASSERT_GE(received.size(), 2 + 2 * stop.size());
        EXPECT_TRUE(std::equal(stop.begin(), stop.end(), received.end() - stop.size()));
        EXPECT_TRUE(std::equal(stop.begin(), stop.end(), received.begin() + 2));
    }
}

// A board that stops reading: the line fills and the player's write or drain waits on it. A
// stop signal ends that wait; the board is told nothing more.
TEST(SerialPty, AStopSignalEndsAWaitOnALineThatIsNotRead) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    e2e::TempDir dir;
    std::string dump;
    for (int frame = 0; frame < 1200; ++frame) {
        for (int i = 0; i < 200; ++i)
            dump += "9010: 1" + std::to_string(i % 6) + "\r\n9030: " + std::to_string(10 + i % 80) +
                    "\r\n";
        dump += "frame\r\n";
    }
    e2e::writeFile(dir / "dense.txt", dump);
    e2e::ChildProcess player({"dense.txt"}, std::string("serial:") + name + ",wait=0", dir.path);
    ASSERT_TRUE(player.waitForOutput("Press a key to stop", 10));
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the line has long been full
    player.signal(SIGTERM);
    const e2e::Outcome outcome = player.finish(2.0);
    ::close(master);
    ::close(slave);
    ASSERT_FALSE(outcome.timedOut) << "the wait on the line ignored SIGTERM";
    EXPECT_EQ(outcome.exitStatus, 128 + SIGTERM);
    EXPECT_NE(outcome.err.find("nothing more is sent to it"), std::string::npos) << outcome.err;
}
}  // namespace

}  // namespace vrc7opl
