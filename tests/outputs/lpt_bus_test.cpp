/*
 * Checks the parallel-port bus against a fake port that records each call and its time. An OplPort
 * turns register writes into index and data bytes, and the bus sends each one as a data write
 * followed by three control writes. Other tests make single calls fail, to pin the messages, the
 * clean-up after a partial open, and the silence after the port is lost.
 */
#include "outputs/lpt_bus.h"

#include <gtest/gtest.h>

#include "hardware/opl_port.h"
#include "support/fake_chip_io.h"

namespace vrc7opl {

namespace {
using fake_io::FakeChipIo;

// Hands back the whole variant so that refusal tests can look at the failure.
std::variant<std::unique_ptr<LptBus>, Failure> openOn(FakeChipIo& io) {
    return LptBus::open("/dev/parport0", io.parport(), io.clock());
}

std::unique_ptr<LptBus> openBus(FakeChipIo& io) { return openedBus(openOn(io)); }

TEST(LptBus, StrobesIndexAndDataWithTheirControlSequencesAndDropsTheMixer) {
    FakeChipIo io;
    {
        // The inner scope destroys the bus, so release and close are recorded before the
        // comparison.
        auto bus = openBus(io);
        OplPort port(*bus);
        port.setMixerFmVolume();
        port.writeRegister(0xB3, 0x2D);
    }
    // Bit 2 of the control value drops for the middle write and returns: 0D, 09, 0D for an index
    // and 0C, 08, 0C for data. Bit 0 tells the two kinds apart. The mixer write adds no call.
    EXPECT_EQ(io.texts(),
              (std::vector<std::string>{"open /dev/parport0", "claim", "data B3", "control 0D",
                                        "control 09", "control 0D", "data 2D", "control 0C",
                                        "control 08", "control 0C", "release", "close"}));
}

// From the last control write of one byte to the data of the next: 4 us after an index,
// 23 us after data, however long the calls themselves take.
TEST(LptBus, EveryWaitOfASweepReachesItsMinimum) {
    // Even calls of 30 us, longer than either minimum, must not shorten the wait, since it is
    // counted from the end of the last control call.
    for (double callSeconds : {0.0, 1e-6, 30e-6}) {
        FakeChipIo io;
        io.durations["data"] = callSeconds;
        io.durations["control"] = callSeconds;
        auto bus = openBus(io);
        OplPort port(*bus);
        port.silenceChip();
        port.writeRegister(0x20, 0);
        // Negative until a first byte has been strobed, as nothing precedes that byte to measure
        // from.
        double strobed = -1;
        bool wasIndex = false;
        int controls = 0;
        int bytes = 0;
        for (const fake_io::Call& call : io.calls) {
            if (call.text.rfind("data ", 0) == 0 && strobed >= 0) {
                const double minimum = wasIndex ? 4e-6 : 23e-6;
                ASSERT_NEAR(call.at - strobed, minimum, 1e-12) << bytes;
            }
            // The third control write ends a strobe; the wait starts when it returns.
            if (call.text.rfind("control ", 0) == 0 && ++controls % 3 == 0) {
                strobed = call.at + callSeconds;
                // An index strobe ends on 0D and a data strobe on 0C, which selects the minimum
                // for the next gap.
                wasIndex = call.text == "control 0D";
                ++bytes;
            }
        }
        // 512 bytes of the sweep and 2 of the extra write; the count also proves that the loop
        // recognised the strobes.
        EXPECT_EQ(bytes, 514);
    }
}

TEST(LptBus, RefusalsNameTheDeviceTheReasonAndWhatWouldHelp) {
    struct Case {
        const char* failing;
        int error;
        std::string message;
        std::vector<std::string> calls;
    };
    // A failed open leaves nothing to close, whereas a failed claim must close the device but not
    // release it.
    const Case cases[] = {
        {"open",
         ENOENT,
         "lpt:/dev/parport0: No such file or directory (is the ppdev module loaded?)",
         {"open /dev/parport0"}},
        {"open",
         EACCES,
         "lpt:/dev/parport0: Permission denied (join the lp group, or run as root)",
         {"open /dev/parport0"}},
        {"claim",
         EBUSY,
         "lpt:/dev/parport0: the port is in use by another program (Device or resource busy)",
         {"open /dev/parport0", "claim", "close"}},
        {"claim",
         ENOTTY,
         "lpt:/dev/parport0: not a parallel port (Inappropriate ioctl for device)",
         {"open /dev/parport0", "claim", "close"}},
    };
    for (const Case& c : cases) {
        FakeChipIo io;
        io.errors[c.failing] = c.error;
        auto opened = openOn(io);
        ASSERT_TRUE(std::holds_alternative<Failure>(opened)) << c.message;
        EXPECT_EQ(std::get<Failure>(opened).message, c.message);
        EXPECT_EQ(io.texts(), c.calls);
    }
}

TEST(LptBus, ALostAdapterIsAFailureAtOnceAndNothingMoreIsSent) {
    FakeChipIo io;
    auto bus = openBus(io);
    OplPort port(*bus);
    port.writeRegister(0x20, 0x01);
    EXPECT_EQ(failureText(bus->failure()), "");
    // Only control writes fail from here on, so the error strikes in the middle of a byte, after
    // its data call.
    io.errors["control"] = ENODEV;
    port.writeRegister(0x21, 0x02);
    EXPECT_EQ(failureText(bus->failure()),
              "lpt:/dev/parport0: writing to the port failed: No such device (was the adapter "
              "unplugged?)");
    const std::size_t made = io.calls.size();
    port.silenceChip();
    // A whole sweep adds no call, so the failure is remembered and not tried again.
    EXPECT_EQ(io.calls.size(), made);
    bus.reset();
    EXPECT_EQ(io.texts().back(), "close");
}
}  // namespace

}  // namespace vrc7opl
