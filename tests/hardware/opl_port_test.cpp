#include "hardware/opl_port.h"

#include <gtest/gtest.h>

#include "support/recording_bus.h"

namespace vrc7opl {

namespace {
using Write = RecordingBus::Write;

std::vector<std::pair<int, int>> expectedSweep() {
    std::vector<std::pair<int, int>> pairs;
    for (int reg = 0; reg <= 0xFF; ++reg) pairs.emplace_back(reg, 0);
    return pairs;
}

TEST(OplPort, ClearAndSilenceSweepAll256RegistersInAscendingOrder) {
    RecordingBus cleared, silenced;
    OplPort(cleared).clearAllRegisters();
    OplPort(silenced).silenceChip();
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
    EXPECT_EQ(bus.writes, (std::vector<Write>{{0x224, 0x26}, {0x225, 0xFF}}));
}

TEST(OplPort, OperatorAndChannelRegistersAreAddressedFromTheOffsetTable) {
    struct Case {
        int base, channel, slot, reg;  // slot -1: a channel register
    };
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

TEST(OplPort, OffsetTableIsTheOpl2OperatorLayout) {
    const int expected[8][2] = {{0x00, 0x03}, {0x01, 0x04}, {0x02, 0x05}, {0x08, 0x0B},
                                {0x09, 0x0C}, {0x0A, 0x0D}, {0x10, 0x13}, {0x11, 0x14}};
    for (int ch = 0; ch < 8; ++ch)
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_EQ(OperatorOffsetTable[ch][slot], expected[ch][slot]) << ch << "/" << slot;
}
}  // namespace

}  // namespace vrc7opl
