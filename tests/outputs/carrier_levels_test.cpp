/*
 * Checks that muting fills in only the attenuation bits of the nine carriers and that restoring
 * brings back the levels last written. The first test feeds writes straight to the level tracker;
 * the second sends them through each hardware bus on a fake chip. There the recorded calls are
 * cleared just before suspend or resume, so the call counts cover that step alone.
 */
#include "outputs/carrier_levels.h"

#include <gtest/gtest.h>

#include "hardware/opl_port.h"
#include "outputs/io_port_bus.h"
#include "outputs/lpt_bus.h"
#include "outputs/serial_bus.h"
#include "support/fake_chip_io.h"

namespace vrc7opl {

namespace {
using Pair = CarrierLevels::Pair;

TEST(CarrierLevels, MutesEveryCarrierKeepingItsKeyScaleLevelAndRestoresTheLastLevels) {
    CarrierLevels levels;
    const auto write = [&](std::uint8_t reg, std::uint8_t value) { levels.note(reg, value); };
    write(0x43, 0x05);
    write(0x43, 0x8A);  // the last one counts
    write(0x40, 0x11);  // a modulator: not a carrier
    write(0x55, 0x40);
    write(0xA3, 0x99);  // another family
    const auto muted = levels.muted();
    const auto restored = levels.restored();
    for (std::size_t i = 0; i < muted.size(); ++i) {
        EXPECT_EQ(muted[i].reg, CarrierLevels::carrierRegisters[i]);
        // The low six bits are attenuation, so setting them all gives the quietest level, while
        // the top two keep the key scaling: 0x8A becomes 0xBF.
        EXPECT_EQ(muted[i].value, restored[i].value | 0x3F);
    }
    EXPECT_EQ(restored[0], (Pair{0x43, 0x8A}));
    EXPECT_EQ(muted[0], (Pair{0x43, 0xBF}));
    EXPECT_EQ(restored[8], (Pair{0x55, 0x40}));
    EXPECT_EQ(restored[1], (Pair{0x44, 0x00}));
}

// What each real backend sends on suspend() and resume(), decoded to register pairs.
TEST(CarrierLevels, EveryRealBackendMutesAndRestoresThroughItsOwnProtocol) {
    // A write to a second register set, which an OPL2 has not, is neither sent nor followed.
    const auto setUp = [](PortBus& bus, const fake_io::FakeChipIo& io) {
        OplPort port(bus);
        port.writeRegister(0x44, 0x52);
        const std::size_t calls = io.calls.size();
        bus.writeRegister(1, 0x44, 0x11);
        EXPECT_EQ(io.calls.size(), calls);
    };
    {
        fake_io::FakeChipIo io;
        auto bus = std::move(std::get<0>(SerialBus::open("/dev/ttyUSB0", io.serial(), io.clock())));
        setUp(*bus, io);
        io.calls.clear();
        bus->suspend();
        ASSERT_EQ(io.calls.size(), 9u);
        EXPECT_EQ(io.calls[0].text, "write 43 3F");
        EXPECT_EQ(io.calls[1].text, "write 44 7F");
        io.calls.clear();
        bus->resume();
        EXPECT_EQ(io.calls[1].text, "write 44 52");
        EXPECT_EQ(io.calls[8].text, "write 55 00");
    }
    {
        fake_io::FakeChipIo io;
        auto bus = std::move(std::get<0>(LptBus::open("/dev/parport0", io.parport(), io.clock())));
        setUp(*bus, io);
        io.calls.clear();
        bus->suspend();
        ASSERT_EQ(io.calls.size(), 9u * 8);
        // A register write takes eight calls, half for the index and half for the data, so the
        // second carrier's index is call 8 and its level, 0x52 | 0x3F = 0x7F, is call 12.
        EXPECT_EQ(io.calls[8].text, "data 44");
        EXPECT_EQ(io.calls[12].text, "data 7F");
        // Clearing the calls leaves the deadlines in place: two from the write in setUp, then one
        // for each of the 18 bytes sent here.
        EXPECT_EQ(io.spinDeadlines.size(), 2u + 18);
    }
    {
        fake_io::FakeChipIo io;
        auto bus = std::move(std::get<0>(IoPortBus::open(io.portIo(), io.clock())));
        setUp(*bus, io);
        io.calls.clear();
        // No suspend came before this: the levels come from the writes the bus has followed, not
        // from an earlier mute.
        bus->resume();
        std::vector<std::string> outs;
        for (const auto& call : io.calls)
            if (call.text.rfind("out", 0) == 0) outs.push_back(call.text);
        ASSERT_EQ(outs.size(), 18u);
        EXPECT_EQ(outs[2], "out 388 44");
        EXPECT_EQ(outs[3], "out 389 52");
        EXPECT_EQ(io.calls.size(), 18u + 9 * (6 + 35));
    }
}
}  // namespace

}  // namespace vrc7opl
