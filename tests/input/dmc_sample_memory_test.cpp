// The sample memory told before the writes that start the DMC's samples: which writes, which
// bytes, once per content.
#include "input/dmc_sample_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace vrc7opl {

namespace {

using Writes = std::vector<ApuRegisterWrite>;

// A sample's memory as told: its address, then its bytes.
Writes told(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    Writes writes{{0x22, static_cast<std::uint8_t>(address & 0xFF)},
                  {0x23, static_cast<std::uint8_t>(address >> 8)}};
    for (const std::uint8_t b : bytes) writes.push_back({0x24, b});
    return writes;
}

std::uint8_t lowByte(std::uint16_t address) { return static_cast<std::uint8_t>(address); }

TEST(DmcSampleMemory, TheWritesThatStartASampleTellItsBytesOnce) {
    struct Case {
        const char* name;
        std::vector<ApuRegisterWrite> setup;  // applied to the APU before
        ApuRegisterWrite write;
        Writes expected;
    };
    // $C040, 17 bytes: $4012 = 1, $4013 = 1.
    std::vector<std::uint8_t> sample(17);
    for (std::size_t i = 0; i < sample.size(); ++i) sample[i] = lowByte(0xC040 + i);
    const Case cases[] = {
        {"$4015 with the DMC", {{0x12, 1}, {0x13, 1}}, {0x15, 0x10}, told(0xC040, sample)},
        {"$4015 without it", {{0x12, 1}, {0x13, 1}}, {0x15, 0x0F}, {}},
        {"the address alone", {{0x13, 1}}, {0x12, 1}, {}},
        {"a looping sample's next address",
         {{0x10, 0x40}, {0x12, 0}, {0x13, 1}, {0x15, 0x10}},
         {0x12, 1},
         told(0xC040, sample)},
        {"a looping sample's next length",
         {{0x10, 0x40}, {0x12, 1}, {0x13, 0}, {0x15, 0x10}},
         {0x13, 1},
         told(0xC040, sample)},
        {"a sample made to loop",
         {{0x12, 1}, {0x13, 1}, {0x15, 0x10}},
         {0x10, 0x40},
         told(0xC040, sample)},
        {"the length of a sample that does not loop",
         {{0x12, 1}, {0x13, 0}, {0x15, 0x10}},
         {0x13, 1},
         {}},
    };
    const auto memory = [](std::uint16_t address) { return lowByte(address); };
    for (const Case& c : cases) {
        Apu2a03 apu;
        DmcSampleMemory samples;
        for (const ApuRegisterWrite& w : c.setup) {
            // The setup's own sample is told then: only the write under test counts.
            samples.before(apu, w.reg, w.value, [](std::uint16_t) { return std::uint8_t{0xEE}; });
            apu.write(w.reg, w.value);
        }
        EXPECT_EQ(samples.before(apu, c.write.reg, c.write.value, memory), c.expected) << c.name;
        // Told once: the same content again tells nothing.
        EXPECT_EQ(samples.before(apu, c.write.reg, c.write.value, memory), Writes{}) << c.name;
    }
}

TEST(DmcSampleMemory, NewContentAtTheSameAddressIsToldAgainAndTheEndGoesOnAt8000) {
    Apu2a03 apu;
    DmcSampleMemory samples;
    apu.write(0x12, 0xFF);  // $FFC0
    apu.write(0x13, 4);     // 65 bytes: $FFC0-$FFFF, then $8000
    std::uint8_t bank = 1;
    const auto memory = [&bank](std::uint16_t address) {
        return static_cast<std::uint8_t>(address == 0x8000 ? 0x80 : bank);
    };
    Writes expected = told(0xFFC0, std::vector<std::uint8_t>(64, 1));
    expected.push_back({0x22, 0x00});
    expected.push_back({0x23, 0x80});
    expected.push_back({0x24, 0x80});
    EXPECT_EQ(samples.before(apu, 0x15, 0x10, memory), expected);
    bank = 2;  // another bank at the same addresses
    expected = told(0xFFC0, std::vector<std::uint8_t>(64, 2));
    expected.insert(expected.end(), {{0x22, 0x00}, {0x23, 0x80}, {0x24, 0x80}});
    EXPECT_EQ(samples.before(apu, 0x15, 0x10, memory), expected);
}

}  // namespace

}  // namespace vrc7opl
