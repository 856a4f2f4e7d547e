// The converter's VGM writer with the 2A03 beside the VRC7, read back by the VGM reader: the
// same writes at the same samples, the loop where it was, the sample memory in RAM blocks,
// and the DMC's bytes begun as the console side began them.
#include "vrc7opl-convert/vrc7_vgm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "hardware/cpu_clock.h"
#include "input/dmc_sample_memory.h"
#include "input/vgm_reader.h"
#include "support/apu_stream.h"
#include "support/timed_writes.h"

namespace vrc7opl {

namespace {

using test::TimedEvent;

// The writes of a VGM file with the time each lies at.
std::vector<TimedEvent> readBack(const std::string& path) {
    VgmReader reader;
    EXPECT_EQ(reader.open(path), std::nullopt);
    return test::timedWrites(reader);
}

struct WrittenVgm {
    std::string path = testing::TempDir() + "vrc7_vgm_test_" + std::to_string(::getpid()) + "_" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + ".vgm";
    Vrc7VgmWriter vgm;
    WrittenVgm() {
        vgm.file = std::fopen(path.c_str(), "w+b");
        EXPECT_TRUE(vgm.begin());
    }
    bool write(const InputEvent& event) {
        if (event.kind == InputEventKind::Wait) return vgm.wait(event.length);
        if (event.chip == SoundChip::Apu2a03)
            return vgm.apuWrite(event.registerNumber, event.value);
        return vgm.registerWrite(event.registerNumber, event.value);
    }
    void finish(const std::optional<Gd3Tag>& tag = std::nullopt) {
        EXPECT_TRUE(vgm.end(tag));
        std::fclose(vgm.file);
    }
    ~WrittenVgm() { std::remove(path.c_str()); }
};

InputEvent apuOf(std::uint8_t reg, std::uint8_t value) {
    return InputEvent::write(reg, value, SoundChip::Apu2a03);
}

TEST(Vrc7VgmWriter, The2a03BesideTheVrc7ReadsBackWithItsLoopAndSampleMemory) {
    WrittenVgm out;
    const std::vector<InputEvent> before = {apuOf(0x21, 0x00),
                                            apuOf(0x22, 0x40),
                                            apuOf(0x23, 0xC0),
                                            apuOf(0x24, 0x12),
                                            apuOf(0x24, 0x34),
                                            apuOf(0x15, 0x0F),
                                            InputEvent::write(0x30, 0x03),
                                            InputEvent::wait(ticksPerFrame)};
    const std::vector<InputEvent> looped = {apuOf(0x08, 0x81), InputEvent::write(0x10, 0x5B),
                                            apuOf(0x20, 0x12),  // the card's: not written
                                            InputEvent::wait(3 * ticksPerFrame)};
    for (const InputEvent& event : before) ASSERT_TRUE(out.write(event));
    out.vgm.markLoop();
    for (const InputEvent& event : looped) ASSERT_TRUE(out.write(event));
    out.finish(Gd3Tag{});

    std::FILE* file = std::fopen(out.path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<std::uint8_t> bytes(0x200);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    EXPECT_EQ(readLe32(bytes, 0x08), 0x161u);
    EXPECT_EQ(readLe32(bytes, 0x84), 1789772u);
    // The data moved on for the longer header: the loop and the tag with them.
    const std::size_t loopAt = 0x1C + readLe32(bytes, 0x1C);
    // The block (7 + 2 + 2), 0xB4 15, 0x51 30 and 0x62 before the loop; 0xB4 08, 0x51 10,
    // 0x61 2205 and 0x66 in it.
    EXPECT_EQ(loopAt, 0x100u + 11 + 3 + 3 + 1);
    EXPECT_EQ(bytes[loopAt], 0xB4);
    EXPECT_EQ(0x14 + readLe32(bytes, 0x14), 0x100u + 18 + 3 + 3 + 3 + 1);
    EXPECT_EQ(readLe32(bytes, 0x20), 3 * 735u);

    const std::vector<TimedEvent> events = readBack(out.path);
    std::vector<InputEvent> writes;
    for (const TimedEvent& e : events) writes.push_back(e.event);
    const std::vector<InputEvent> expected = {apuOf(0x21, 0x00),
                                              apuOf(0x22, 0x40),
                                              apuOf(0x23, 0xC0),
                                              apuOf(0x24, 0x12),
                                              apuOf(0x24, 0x34),
                                              apuOf(0x15, 0x0F),
                                              InputEvent::write(0x30, 0x03, SoundChip::Vrc7),
                                              apuOf(0x08, 0x81),
                                              InputEvent::write(0x10, 0x5B, SoundChip::Vrc7)};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(events.back().at, ticksPerFrame);
}

// A console-side run: the CPU's writes at their cycles, the sample memory told before the
// writes that start a sample, the DMC's byte starts; as the NSF reader makes them.
std::vector<TimedEvent> consoleEvents(const std::vector<ApuWrite>& cpu,
                                      const std::function<std::uint8_t(std::uint16_t)>& memory,
                                      std::uint64_t end) {
    std::vector<TimedEvent> events{{0, apuOf(0x21, 0x00)}};
    // The memory told before each write, on an APU that has run to it.
    Apu2a03 console;
    DmcSampleMemory samples;
    for (const ApuWrite& card : cardWrites(cpu, memory, end)) {
        const Ticks at = ticksAtCycle(card.cycle, ApuRegion::Ntsc);
        if (card.reg == apu::dmcStartByte) {
            events.push_back({at, apuOf(0x20, card.value)});
            continue;
        }
        for (const ApuRegisterWrite& w : samples.before(console, card.reg, card.value, memory))
            events.push_back({at, apuOf(static_cast<std::uint8_t>(w.reg), w.value)});
        console.write(card.reg, card.value);
        events.push_back({at, apuOf(static_cast<std::uint8_t>(card.reg), card.value)});
    }
    return events;
}

TEST(Vrc7VgmWriter, TheDmcBeginsTheSameBytesFromTheVgmsRamAsOnTheConsole) {
    // Two samples, each started afresh now and then, at times off the sample grid.
    const auto memory = [](std::uint16_t address) {
        return static_cast<std::uint8_t>(address * 37 >> 3);
    };
    std::vector<ApuWrite> cpu = {{0, 0x10, 0x0E}, {0, 0x11, 0x40}};
    std::uint64_t cycle = 1000;
    for (int hit = 0; hit < 40; ++hit) {
        cpu.push_back({cycle, 0x15, 0x0F});
        cpu.push_back({cycle + 12, 0x12, static_cast<std::uint8_t>(hit % 2 ? 0x10 : 0x20)});
        cpu.push_back({cycle + 24, 0x13, static_cast<std::uint8_t>(hit % 3)});
        cpu.push_back({cycle + 36, 0x15, 0x1F});
        cycle += 29780 + 7 * static_cast<std::uint64_t>(hit);  // about a frame
    }
    const std::uint64_t end = cycle + 30000;
    const std::vector<TimedEvent> console = consoleEvents(cpu, memory, end);

    WrittenVgm out;
    Ticks now = 0;
    for (const TimedEvent& e : console) {
        if (e.at > now) {
            ASSERT_TRUE(out.write(InputEvent::wait(e.at - now)));
        }
        now = std::max(now, e.at);
        ASSERT_TRUE(out.write(e.event));
    }
    ASSERT_TRUE(out.write(InputEvent::wait(ticksAtCycle(end, ApuRegion::Ntsc) - now)));
    out.finish();
    const std::vector<TimedEvent> read = readBack(out.path);

    const auto only = [](const std::vector<TimedEvent>& events, auto wanted) {
        std::vector<TimedEvent> kept;
        for (const TimedEvent& e : events)
            if (wanted(e.event.registerNumber)) kept.push_back(e);
        return kept;
    };
    const auto cpuRegister = [](std::uint8_t reg) { return reg <= apu::lastCpuRegister; };
    const auto byteStart = [](std::uint8_t reg) { return reg == apu::dmcStartByte; };
    // The CPU's writes: the same, in order, each within half a sample.
    const auto cpuBefore = only(console, cpuRegister);
    const auto cpuAfter = only(read, cpuRegister);
    ASSERT_EQ(cpuBefore.size(), cpuAfter.size());
    for (std::size_t i = 0; i < cpuBefore.size(); ++i) {
        EXPECT_EQ(cpuAfter[i].event, cpuBefore[i].event) << i;
        EXPECT_LE(
            std::max(cpuAfter[i].at, cpuBefore[i].at) - std::min(cpuAfter[i].at, cpuBefore[i].at),
            ticksPerVgmSample / 2)
            << i;
    }
    // The bytes the DMC began: the same bytes, each within a byte's time at the rate (a
    // restart half a sample off may fall on the other side of the output unit's cycle).
    const auto startsBefore = only(console, byteStart);
    const auto startsAfter = only(read, byteStart);
    ASSERT_GT(startsBefore.size(), 100u);
    ASSERT_EQ(startsBefore.size(), startsAfter.size());
    const Ticks byteTime = ticksAtCycle(8 * 72 + 41, ApuRegion::Ntsc);  // rate 14: 72 cycles a bit
    std::size_t shifted = 0;
    for (std::size_t i = 0; i < startsBefore.size(); ++i) {
        EXPECT_EQ(startsAfter[i].event.value, startsBefore[i].event.value) << i;
        const Ticks apart = std::max(startsAfter[i].at, startsBefore[i].at) -
                            std::min(startsAfter[i].at, startsBefore[i].at);
        EXPECT_LE(apart, byteTime) << i;
        if (apart > ticksPerVgmSample) ++shifted;
    }
    EXPECT_LT(shifted, startsBefore.size() / 10);
}

}  // namespace

}  // namespace vrc7opl
