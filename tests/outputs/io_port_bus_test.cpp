/*
 * Drives the port-I/O bus against a fake chip that records each call with its time, so both the
 * order of calls and the gaps between them can be compared. A bus is opened from the fake's calls
 * and clock, and an OplPort on top turns register writes into index and data bytes. Opening asks
 * for two port pairs and destroying the bus returns them. The timing test varies how long a status
 * read takes, and the refusal test replaces the permission call.
 */
#include "outputs/io_port_bus.h"

#include <gtest/gtest.h>

#include "hardware/opl_port.h"
#include "support/fake_chip_io.h"

namespace vrc7opl {

namespace {
using fake_io::FakeChipIo;

std::unique_ptr<IoPortBus> openBus(FakeChipIo& io) {
    auto opened = IoPortBus::open(io.portIo(), io.clock());
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<IoPortBus>>(opened));
    return std::move(std::get<std::unique_ptr<IoPortBus>>(opened));
}

std::vector<std::string> repeated(const std::string& text, int times) {
    return std::vector<std::string>(static_cast<std::size_t>(times), text);
}

TEST(IoPortBus, AsksForBothPortPairsAndGivesThemBackAtTheEnd) {
    FakeChipIo io;
    // The temporary pointer is reset at once, so the bus's destructor has already recorded its
    // releases when the list is compared. They come in reverse order of the requests.
    openBus(io).reset();
    EXPECT_EQ(io.texts(), (std::vector<std::string>{"permit 388 2 on", "permit 224 2 on",
                                                    "permit 224 2 off", "permit 388 2 off"}));
}

TEST(IoPortBus, FollowsEachOplByteWithStatusReadsAndTheMixerWithNone) {
    FakeChipIo io;
    auto bus = openBus(io);
    // Drops the two permit calls made while opening, so the expected list can begin with the
    // mixer.
    io.calls.clear();
    OplPort port(*bus);
    port.setMixerFmVolume();
    port.writeRegister(0x20, 0x21);
    std::vector<std::string> expected{"out 224 26", "out 225 FF", "out 388 20"};
    for (auto& read : repeated("in 388", 6)) expected.push_back(read);
    expected.push_back("out 389 21");
    for (auto& read : repeated("in 388", 35)) expected.push_back(read);
    EXPECT_EQ(io.texts(), expected);
}

// Each OPL byte is followed by at least the chip's minimum before the next byte; where the
// reads alone take long enough, as on an ISA bus, nothing is added.
TEST(IoPortBus, EveryWaitOfASweepReachesTheChipsMinimumOnAFastAndOnAnIsaBus) {
    // With 0.3 us reads, 6 take 1.8 us and 35 take 10.5 us, both short of the 3.3 us and 23 us
    // minimums, so the bus must wait longer. With 1 us reads they take 6 us and 35 us, and the
    // reads alone set the gap.
    for (double readSeconds : {0.0, 0.3e-6, 1e-6}) {
        FakeChipIo io;
        io.durations["in"] = readSeconds;
        auto bus = openBus(io);
        OplPort port(*bus);
        port.silenceChip();
        port.writeRegister(0x20, 0);  // a byte after the sweep's last one
        std::vector<fake_io::Call> outs;
        for (const auto& call : io.calls)
            if (call.text.rfind("out ", 0) == 0) outs.push_back(call);
        // The sweep gives 512 bytes, an index and a data byte for 256 writes, and the extra
        // register write adds 2.
        ASSERT_EQ(outs.size(), 514u);
        // Stops one short because a gap needs a following byte.
        for (std::size_t i = 0; i + 1 < outs.size(); ++i) {
            const bool index = outs[i].text.rfind("out 388", 0) == 0;
            const double minimum = index ? 3.3e-6 : 23e-6;
            const double reads = (index ? 6 : 35) * readSeconds;
            const double gap = outs[i + 1].at - outs[i].at;
            ASSERT_GE(gap, minimum - 1e-12) << outs[i].text << " at " << i;
            // Stricter than the check above: the gap may not be longer than needed either. The
            // tolerance only absorbs floating-point rounding.
            ASSERT_NEAR(gap, std::max(minimum, reads), 1e-12) << outs[i].text << " at " << i;
        }
    }
}

TEST(IoPortBus, RefusedPortsAreNamedWithTheReasonAndWhatWouldHelp) {
    struct Case {
        int oplError;
        int mixerError;
        std::string message;
    };
    const Case cases[] = {
        {EPERM, 0,
         "cannot use the I/O ports 0x388-0x389: Operation not permitted (run as root, or give "
         "the program CAP_SYS_RAWIO)"},
        {0, EPERM,
         "cannot use the I/O ports 0x224-0x225: Operation not permitted (run as root, or give "
         "the program CAP_SYS_RAWIO)"},
        {ENOSYS, 0,
         "cannot use the I/O ports 0x388-0x389: Function not implemented (this machine has no "
         "I/O ports)"},
    };
    for (const Case& c : cases) {
        FakeChipIo io;
        PortIoCalls calls = io.portIo();
        // Keeps the fake's own call, so that granted requests are still recorded while refused
        // ones leave no trace.
        auto permit = calls.permit;
        calls.permit = [&](unsigned long first, unsigned long count, bool on) {
            // Releases succeed in each case; a request fails according to the first port of its
            // pair.
            const int error = !on ? 0 : first == 0x388 ? c.oplError : c.mixerError;
            if (error == 0) return permit(first, count, on);
            errno = error;
            return -1;
        };
        auto opened = IoPortBus::open(calls, io.clock());
        ASSERT_TRUE(std::holds_alternative<Failure>(opened));
        EXPECT_EQ(std::get<Failure>(opened).message, c.message);
        // What was granted is given back.
        if (c.mixerError != 0) {
            // The OPL pair is requested first, so a refused mixer leaves one grant to undo.
            EXPECT_EQ(io.texts(),
                      (std::vector<std::string>{"permit 388 2 on", "permit 388 2 off"}));
        }
    }
}
}  // namespace

}  // namespace vrc7opl
