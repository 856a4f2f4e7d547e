/*
 * Checks the serial backend against a fake that records each system call as text with its time, so
 * a test can compare whole call sequences with no board attached. The tests open a bus through the
 * fake, write registers directly or through an OplPort, then read back the recorded calls and the
 * bus's stored failure. Errors are injected under the name of the call that should fail. The bus
 * must be destroyed before the recorder, because its destructor still makes calls that are
 * recorded.
 */
#include "outputs/serial_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "hardware/opl_port.h"
#include "support/fake_chip_io.h"
#include "support/signal_handlers.h"

namespace vrc7opl {

namespace {
using fake_io::FakeChipIo;

// Keeps the variant instead of unwrapping it, so that the refusal test can read the Failure.
std::variant<std::unique_ptr<SerialBus>, Failure> openOn(FakeChipIo& io) {
    return SerialBus::open("/dev/ttyUSB0", io.serial(), io.clock());
}

std::unique_ptr<SerialBus> openBus(FakeChipIo& io) { return openedBus(openOn(io)); }

TEST(SerialLine, IsRaw115200EightDataBitsNoParityOneStopBitNoFlowControl) {
    termios cooked{};
    // Start from the opposite of every setting checked below, so that a flag left untouched by
    // rawBoardLine shows up as a failure.
    cooked.c_iflag = ICRNL | IXON | IXOFF | ISTRIP;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS;
    const termios raw = rawBoardLine(cooked);
    EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetispeed(&raw), static_cast<speed_t>(B115200));
    // CS7 and CS8 are values of one multi-bit field, not separate flags, so the field is masked
    // out and compared whole.
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(raw.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // Neither flag is in the starting settings: CLOCAL ignores the modem control lines and CREAD
    // enables the receiver.
    EXPECT_EQ(raw.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
}

TEST(SerialBus, ResetsTheBoardThenSendsRegisterValuePairsAndDrainsAtEachFrameEnd) {
    FakeChipIo io;
    // A recognisable setting to find again after the bus is destroyed at the end of the inner
    // block.
    io.attributes.c_lflag = ICANON | ECHO;
    {
        auto bus = openBus(io);
        // The board has had its 2 s to boot before the reset, and the reset has left and its
        // pause is over before anything else is sent.
        ASSERT_EQ(io.spinDeadlines.size(), 2u);
        const auto reset = std::find_if(io.calls.begin(), io.calls.end(), [](const auto& call) {
            return call.text == "write FF A5";
        });
        ASSERT_NE(reset, io.calls.end());
        // The first recorded call is the open, so this measures from open to reset; the 1e-12
        // allows for rounding in the sums of doubles.
        EXPECT_GE(reset->at - io.calls.front().at, 2.0 - 1e-12);
        // Nothing has been written since the reset, so the last call is the drain that followed
        // it.
        const double resetDrained = io.calls.back().at;
        EXPECT_GE(io.now - resetDrained, 0.002 - 1e-12);
        OplPort port(*bus);
        // Adds no bytes to the sequence expected below: the mixer is not reached over this line.
        port.setMixerFmVolume();
        port.writeRegister(0xB3, 0x2D);
        bus->frameEnd();
        // Written after the last frameEnd, so the drain that follows it in the list comes from the
        // destructor, which must let the pair out before it restores the settings and closes.
        port.writeRegister(0x20, 0x01);
        EXPECT_EQ(failureText(bus->failure()), "");
    }
    EXPECT_EQ(io.texts(),
              (std::vector<std::string>{"open /dev/ttyUSB0", "isatty", "getattr", "setattr",
                                        "write FF A5", "drain", "write B3 2D", "drain",
                                        "write 20 01", "drain", "setattr", "close"}));
    // The line's own settings are back.
    EXPECT_EQ(io.attributes.c_lflag, static_cast<tcflag_t>(ICANON | ECHO));
}

TEST(SerialBus, APairCutShortOrInterruptedBySignalStillArrivesWhole) {
    FakeChipIo io;
    auto bus = openBus(io);
    io.calls.clear();
    // One byte per write splits the pair 40 3F in two, and the first attempt is also interrupted.
    // Both bytes must still go out once each and in order, since a lost or repeated byte would
    // shift every later register and value.
    io.writeLimit = 1;
    io.interruptFirstWrite = true;
    bus->writeRegister(0, 0x40, 0x3F);
    EXPECT_EQ(io.texts(), (std::vector<std::string>{"write 40", "write 3F"}));
    EXPECT_EQ(failureText(bus->failure()), "");
}

TEST(SerialBus, RefusalsNameTheDeviceTheReasonAndWhatWouldHelp) {
    struct Case {
        const char* failing;
        int error;
        std::string message;
    };
    // The write case fails inside open too, because the reset pair is sent there.
    const Case cases[] = {
        {"open", EACCES, "serial:/dev/ttyUSB0: Permission denied (join the dialout group)"},
        {"open", ENOENT,
         "serial:/dev/ttyUSB0: No such file or directory (is the board plugged in?)"},
        {"isatty", ENOTTY,
         "serial:/dev/ttyUSB0: not a terminal (the board is a serial port such as /dev/ttyUSB0)"},
        {"setattr", EINVAL,
         "serial:/dev/ttyUSB0: cannot set the line to 115200 baud 8N1: Invalid argument"},
        {"write", EIO,
         "serial:/dev/ttyUSB0: writing to the board failed: Input/output error (was it "
         "unplugged?)"},
    };
    for (const Case& c : cases) {
        FakeChipIo io;
        io.errors[c.failing] = c.error;
        auto opened = openOn(io);
        ASSERT_TRUE(std::holds_alternative<Failure>(opened)) << c.message;
        EXPECT_EQ(std::get<Failure>(opened).message, c.message);
        const std::vector<std::string> calls = io.texts();
        // A failed open leaves no descriptor to close; after any later failure the descriptor must
        // not leak.
        if (std::string(c.failing) != "open") {
            EXPECT_EQ(calls.back(), "close") << c.message;
        }
    }
}

TEST(SerialBus, AnUnpluggedBoardIsAFailureAtOnceAndNothingMoreIsSent) {
    for (const char* failing : {"write", "drain"}) {
        FakeChipIo io;
        auto bus = openBus(io);
        OplPort port(*bus);
        // Set only after the open, so that the reset gets through. With "write" the register write
        // fails, with "drain" the frameEnd after it.
        io.errors[failing] = ENODEV;
        port.writeRegister(0x20, 0x01);
        bus->frameEnd();
        EXPECT_NE(failureText(bus->failure()).find("serial:/dev/ttyUSB0: "), std::string::npos);
        EXPECT_NE(failureText(bus->failure()).find("No such device (was it unplugged?)"),
                  std::string::npos);
        // Once a failure is stored, neither the many writes of silenceChip nor the flush may reach
        // the line, so the call count must stay as it is.
        const std::size_t made = io.calls.size();
        port.silenceChip();
        bus->flush();
        EXPECT_EQ(io.calls.size(), made) << failing;
        // Destroying a failed bus still closes the device.
        bus.reset();
        EXPECT_EQ(io.texts().back(), "close");
    }
}
// SIGTERM lands while a write is blocked or while the frame's drain runs. The kernel ends
// either with EINTR though the line is fine; the stop sweep must still go out, unless the line
// then takes nothing for the grace time.
using SerialBusStopped = PlayerSignalHandlers;

TEST_F(SerialBusStopped, AStopThatCutsIntoAWriteOrADrainStillLetsTheLastBytesOut) {
    for (const bool lineTakesMore : {true, false}) {
        for (const std::string interrupted : {"write", "drain"}) {
            SCOPED_TRACE(interrupted + (lineTakesMore ? ", line free" : ", line full"));
            // The signal raised in the round before would otherwise still count as a stop in this
            // one.
            clearSignalFlags();
            FakeChipIo io;
            SerialCalls calls = io.serial();
            bool armed = false;  // once the board is open
            bool stopped = false;
            // The first call of the interrupted kind after the open fails as the kernel's does.
            const auto stopsHere = [&](const char* kind) {
                // Fires once per round, so that the retry after the interruption reaches the fake.
                if (!armed || stopped || interrupted != kind) return false;
                stopped = true;
                // raise returns only after the handler has run, so the stop is already noted when
                // the bus sees the error. errno is set afterwards, so the handler cannot overwrite
                // it.
                std::raise(SIGTERM);
                errno = EINTR;
                return true;
            };
            // The fake's own function is copied into the lambda before the member is replaced;
            // calling through the member would recurse.
            calls.write = [&, write = calls.write](int fd, const void* bytes,
                                                   std::size_t size) -> ssize_t {
                return stopsHere("write") ? -1 : write(fd, bytes, size);
            };
            calls.drain = [&, drain = calls.drain](int fd) {
                return stopsHere("drain") ? -1 : drain(fd);
            };
            // Answers for the line itself: true means it takes more bytes, false that the wait ran
            // out. The timeout goes into the recorded text.
            calls.waitWritable = [&](int, int timeoutMs) {
                io.calls.push_back({"wait " + std::to_string(timeoutMs), io.now});
                return lineTakesMore;
            };
            auto bus = openedBus(SerialBus::open("/dev/ttyUSB0", calls, io.clock()));
            ASSERT_NE(bus, nullptr);
            armed = true;
            io.calls.clear();
            OplPort port(*bus);
            port.writeRegister(0x20, 0x01);
            bus->frameEnd();
            port.writeRegister(0xB0, 0x00);  // the stop's key-off
            bus->flush();
            ASSERT_TRUE(stopped);
            const std::vector<std::string> texts = io.texts();
            if (lineTakesMore) {
                EXPECT_EQ(failureText(bus->failure()), "");
                // After a stop the flush ends in a wait limited to 500 ms, not in a drain, which
                // could block without limit.
                EXPECT_EQ(texts.empty() ? "" : texts.back(), "wait 500");
                EXPECT_NE(std::find(texts.begin(), texts.end(), "write B0 00"), texts.end());
                // The interrupted write never reached the recorder, so one entry means it was
                // retried; in the drain case it means the pair was not sent twice.
                EXPECT_EQ(std::count(texts.begin(), texts.end(), "write 20 01"), 1);
            } else {
                EXPECT_EQ(failureText(bus->failure()),
                          "serial:/dev/ttyUSB0: the board took no more bytes when the run was "
                          "stopped; nothing more is sent to it");
                // The shell's convention for a death by signal: 128 + 15 = 143 for SIGTERM.
                EXPECT_EQ(bus->failure()->exitStatus, 128 + SIGTERM);
                EXPECT_EQ(std::find(texts.begin(), texts.end(), "write B0 00"), texts.end());
            }
        }
    }
}

}  // namespace

}  // namespace vrc7opl
