/*
 * Runs OplPort against a bus that records instead of driving hardware, and compares what arrives
 * with the writes expected. Each case makes its own RecordingBus, wraps a port round it, calls one
 * method and reads the log. The raw log shows ports and their order; registerPairs joins each
 * index write with its data write, which the addressing tests use. No bus is shared, so the cases
 * can run in any order.
 */
#include "hardware/opl_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "support/recording_bus.h"

namespace vrc7opl {

namespace {
using Write = RecordingBus::Write;

// Every register from 0x00 to 0xFF once, in order, each set to 0.
std::vector<std::pair<int, int>> expectedSweep() {
    std::vector<std::pair<int, int>> pairs;
    for (int reg = 0; reg <= 0xFF; ++reg) pairs.emplace_back(reg, 0);
    return pairs;
}

TEST(OplPort, ClearAndSilenceSweepAll256RegistersInAscendingOrder) {
    RecordingBus cleared, silenced;
    OplPort(cleared).clearAllRegisters();
    OplPort(silenced).silenceChip();
    // 256 registers with an index write and a data write each.
    EXPECT_EQ(cleared.writes.size(), 512u);
    EXPECT_EQ(cleared.registerPairs(), expectedSweep());
    EXPECT_EQ(silenced.writes, cleared.writes);
}

TEST(OplPort, WriteRegisterSendsIndexThenData) {
    RecordingBus bus;
    OplPort(bus).writeRhythmDepth(0xC0);
    EXPECT_EQ(bus.writes, (std::vector<Write>{{0x388, 0xBD}, {0x389, 0xC0}}));
}

TEST(OplPort, MixerFmVolumeGoesOnlyToTheMixerPorts) {
    RecordingBus bus;
    OplPort(bus).setMixerFmVolume();
    // The whole log is compared, so a write to the OPL's own ports would fail here.
    EXPECT_EQ(bus.writes, (std::vector<Write>{{0x224, 0x26}, {0x225, 0xFF}}));
}

TEST(OplPort, OperatorAndChannelRegistersAreAddressedFromTheOffsetTable) {
    struct Case {
        int base, channel, slot, reg;  // slot -1: a channel register
    };
    // Channel 3's first operator is at offset 8, giving 0x28; channel 6's second is at 16 + 3 =
    // 0x13, giving 0x93. Channel registers just add the channel.
    const Case cases[] = {
        {0x40, 0, 1, 0x43}, {0x20, 3, 0, 0x28},  {0x80, 6, 1, 0x93},
        {0xE0, 7, 1, 0xF4}, {0xB0, 7, -1, 0xB7}, {0xA0, 0, -1, 0xA0},
    };
    for (const Case& c : cases) {
        RecordingBus bus;
        OplPort port(bus);
        if (c.slot < 0)
            port.writeChannelRegister(0x5A, c.base, c.channel);
        else
            port.writeOperatorRegister(0x5A, c.base, c.channel, c.slot);
        EXPECT_EQ(bus.registerPairs(), (std::vector<std::pair<int, int>>{{c.reg, 0x5A}}))
            << "base " << c.base << " channel " << c.channel << " slot " << c.slot;
    }
}

// The one register that a single port call writes.
int registerWritten(const std::function<void(OplPort&)>& call) {
    RecordingBus bus;
    OplPort port(bus);
    call(port);
    const auto pairs = bus.registerPairs();
    // -1 matches no address, so a call that writes nothing or several registers fails in the
    // caller.
    return pairs.size() == 1 ? pairs[0].first : -1;
}

TEST(OplPort, EachChannelsOperatorsSitWhereTheOpl2MapPutsThem) {
    // The OPL2 numbers its channels' operators in groups of three: channel n's modulator is
    // at 8 * (n / 3) + n % 3, its carrier three above; offsets 6, 7, 14, 15 hold none.
    for (int base : {0x20, 0x40, 0x60, 0x80, 0xE0}) {
        std::set<int> seen;
        for (std::uint8_t channel = 0; channel < 8; ++channel) {
            const int modulator = registerWritten([&](OplPort& port) {
                port.writeOperatorRegister(0x5A, static_cast<std::uint8_t>(base), channel, 0);
            });
            const int carrier = registerWritten([&](OplPort& port) {
                port.writeOperatorRegister(0x5A, static_cast<std::uint8_t>(base), channel, 1);
            });
            EXPECT_EQ(modulator - base, 8 * (channel / 3) + channel % 3)
                << "base " << base << " channel " << int(channel);
            EXPECT_EQ(carrier, modulator + 3) << "base " << base << " channel " << int(channel);
            // Both inserts must be new: a shared address would let one operator overwrite another.
            EXPECT_TRUE(seen.insert(modulator).second && seen.insert(carrier).second)
                << "base " << base << " channel " << int(channel) << ": an address twice";
        }
        EXPECT_EQ(seen.size(), 16u);
    }
}

}  // namespace

}  // namespace vrc7opl
