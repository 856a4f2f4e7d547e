// The 2A03's writes as a VGM's NES APU commands: the CPU's registers as 0xB4, the sample
// memory as RAM blocks before the command after them, the card's own registers as nothing.
#include "outputs/vgm_apu_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "hardware/apu_2a03.h"

namespace vrc7opl {

namespace {
using Bytes = std::vector<std::uint8_t>;

struct Write {
    std::uint16_t reg;
    std::uint8_t value;
};

// Output gathers in one buffer across all writes. With flush false, sample bytes still held back
// stay inside apu and are missing from the result.
Bytes commandsOf(VgmApuCommands& apu, const std::vector<Write>& writes, bool flush = true) {
    Bytes out;
    for (const Write& w : writes) apu.write(w.reg, w.value, out);
    if (flush) apu.flush(out);
    return out;
}

TEST(VgmApuCommands, TheCpusWritesAre0xB4AndTheSampleMemoryRamBlocksBeforeThem) {
    struct Case {
        const char* name;
        std::vector<Write> writes;
        Bytes commands;
    };
    // A RAM block is 0x67 0x66 0xC2, a four-byte size and a two-byte start address, both low byte
    // first, then the data. The size counts the address too: two sample bytes give 4, one gives 3.
    // Registers 0x22 and 0x23 set the low and high address bytes, and each write to 0x24 stores a
    // byte and moves on. So 0x40, 0xC0 starts at $C040, and changing only 0x22 to 0x80 later keeps
    // the high byte and gives $C080.
    const Case cases[] = {
        {"registers",
         {{0x00, 0xBF}, {0x15, 0x1F}, {0x17, 0x40}},
         {0xB4, 0x00, 0xBF, 0xB4, 0x15, 0x1F, 0xB4, 0x17, 0x40}},
        {"the card's registers write nothing", {{0x21, 0x01}, {0x20, 0x55}}, {}},
        {"every channel off before anything is written changes nothing",
         {{0x15, 0x00}, {0x08, 0x80}, {0x15, 0x00}},
         {0xB4, 0x08, 0x80, 0xB4, 0x15, 0x00}},
        {"a sample, then the write that plays it",
         {{0x22, 0x40}, {0x23, 0xC0}, {0x24, 0xAA}, {0x24, 0x55}, {0x15, 0x10}},
         {0x67, 0x66, 0xC2, 4, 0, 0, 0, 0x40, 0xC0, 0xAA, 0x55, 0xB4, 0x15, 0x10}},
        {"a jump in the addresses starts a new block",
         {{0x22, 0x00}, {0x23, 0xC0}, {0x24, 0x01}, {0x22, 0x80}, {0x24, 0x02}},
         {0x67, 0x66, 0xC2, 3, 0, 0, 0, 0x00, 0xC0, 0x01,  //
          0x67, 0x66, 0xC2, 3, 0, 0, 0, 0x80, 0xC0, 0x02}},
        {"past $FFFF nothing is kept until an address is told again",
         {{0x22, 0xFF},
          {0x23, 0xFF},
          {0x24, 0x01},
          {0x24, 0x02},
          {0x22, 0x00},
          {0x23, 0x80},
          {0x24, 0x03}},
         {0x67, 0x66, 0xC2, 3, 0, 0, 0, 0xFF, 0xFF, 0x01,  //
          0x67, 0x66, 0xC2, 3, 0, 0, 0, 0x00, 0x80, 0x03}},
        {"the FDS's and a second APU's registers write nothing", {{0x40, 0x01}, {0x97, 0x01}}, {}},
    };
    for (const Case& c : cases) {
        // A new object for each case, since the address and the used state carry over between
        // writes.
        VgmApuCommands apu;
        EXPECT_EQ(commandsOf(apu, c.writes), c.commands) << c.name;
        // Writes that produce no command must not mark the chip as used.
        EXPECT_EQ(apu.used(), !c.commands.empty()) << c.name;
    }
}

TEST(VgmApuCommands, TheBlockWaitsForTheNextCommandAndTheClockFollowsTheRegion) {
    VgmApuCommands apu;
    EXPECT_EQ(commandsOf(apu, {{0x21, 0x01}, {0x22, 0x00}, {0x23, 0xC0}, {0x24, 0x7F}}, false),
              Bytes{});
    EXPECT_EQ(apu.clock(), 0u) << "nothing written yet";
    Bytes out;
    // With no command following, flush is what brings out the pending block.
    apu.flush(out);
    EXPECT_EQ(out, (Bytes{0x67, 0x66, 0xC2, 3, 0, 0, 0, 0x00, 0xC0, 0x7F}));
    EXPECT_EQ(apu.clock(), 1662607u);
    // The clock is not fixed by the first command: 1 in register 0x21 selects the PAL rate, and 0
    // switches to the NTSC one even after output has begun.
    apu.write(0x21, 0x00, out);
    EXPECT_EQ(apu.clock(), 1789772u);
}

}  // namespace

}  // namespace vrc7opl
