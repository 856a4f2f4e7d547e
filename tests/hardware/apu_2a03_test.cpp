/*
 * Checks a model of the 2A03 sound chip from outside: registers go in through write(), time moves
 * with step() or runTo(), and results come back from outputs(), readStatus() and the channels' own
 * state. Writes made in a row fall on the same cycle, as time stands still between runs. The delta
 * channel is fed in two ways: it asks for bytes that the test supplies, or, with DmcFeed::Started,
 * it takes them as writes to dmcStartByte. The last test plays one list of writes both ways and
 * compares the levels.
 */
#include "hardware/apu_2a03.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "support/apu_stream.h"

namespace vrc7opl {

namespace {

// Runs to the frame counter's next step and through it.
void runFrameStep(Apu2a03& apu) { apu.runTo(apu.frameCounter().next); }

// A sounding pulse 1: constant volume 15, the given duty and timer, length loaded.
Apu2a03 soundingPulse(int duty, int timer, std::uint8_t sweep = 0) {
    Apu2a03 apu;
    // The channel is enabled first, because a disabled channel does not load its length from the
    // write to $4003.
    apu.write(0x15, 0x01);
    // 0x30 sets the halt and constant volume bits, so neither the length counter nor the envelope
    // silences the pulse. Duty 2 gives 0xBF.
    apu.write(0x00, static_cast<std::uint8_t>(duty << 6 | 0x30 | 15));
    apu.write(0x01, sweep);
    apu.write(0x02, static_cast<std::uint8_t>(timer & 0xFF));
    // The timer must not exceed 0x7FF: the bits above the low three of this register choose the
    // length.
    apu.write(0x03, static_cast<std::uint8_t>(timer >> 8));
    return apu;
}

// Over `cycles`, the cycles at which `output` rises from 0, and the cycles it is above 0.
struct Waveform {
    std::vector<std::uint64_t> rises;
    std::uint64_t highCycles = 0;
};
template <typename Output>
Waveform trace(Apu2a03& apu, std::uint64_t cycles, Output output) {
    Waveform wave;
    const std::uint64_t end = apu.cycle() + cycles;
    int last = output(apu.outputs());
    while (apu.cycle() < end) {
        const std::uint64_t from = apu.cycle();
        apu.step(end);
        // The cycles are credited to the level from before the step, so this relies on step()
        // stopping wherever the output changes. An output that is already high at the start gives
        // no rise until it has been at 0.
        if (last > 0) wave.highCycles += apu.cycle() - from;
        const int now = output(apu.outputs());
        if (last == 0 && now > 0) wave.rises.push_back(apu.cycle());
        last = now;
    }
    return wave;
}

std::uint64_t steadyPeriod(const std::vector<std::uint64_t>& rises) {
    EXPECT_GE(rises.size(), 3u);
    if (rises.size() < 3) return 0;
    // The gap between the first two rises is not compared, so an irregular start does not count.
    // The return above keeps rises[2] within bounds.
    const std::uint64_t period = rises[2] - rises[1];
    for (std::size_t i = 2; i < rises.size(); ++i) EXPECT_EQ(rises[i] - rises[i - 1], period);
    return period;
}

TEST(Apu2a03, PulseDutyAndPeriodFollowTheRegisters) {
    struct Case {
        int duty;
        int timer;
        std::uint64_t eighthsHigh;
    } cases[] = {{0, 100, 1}, {1, 100, 2}, {2, 300, 4}, {3, 8, 6}, {2, 0x7FF, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "duty " << c.duty << " timer " << c.timer);
        // Sweep negated, so that timer $7FF is not muted by its target.
        Apu2a03 apu = soundingPulse(c.duty, c.timer, 0x08);
        // The wave has eight steps of 2 * (timer + 1) cycles, so timer 100 gives 8 * 202 = 1616
        // and timer $7FF gives 32768.
        const std::uint64_t period = 16u * (c.timer + 1);
        const Waveform wave = trace(apu, 6 * period, [](const ApuOutputs& o) { return o.pulse1; });
        EXPECT_EQ(steadyPeriod(wave.rises), period);
        EXPECT_NEAR(static_cast<double>(wave.highCycles) / (6.0 * period), c.eighthsHigh / 8.0,
                    0.02);
    }
}

TEST(Apu2a03, WritingTheHighTimerRestartsTheSequencer) {
    Apu2a03 apu = soundingPulse(0, 200);
    // A step lasts 2 * 201 = 402 cycles, so 1000 cycles move the sequencer on without bringing it
    // round to 0 again.
    apu.runTo(apu.cycle() + 1000);
    EXPECT_NE(apu.pulse(0).sequence, 0);
    // Timer 200 has its high bits at 0 already, so this write leaves the period as it is. The
    // envelope is just marked for a restart; the next quarter frame acts on the mark.
    apu.write(0x03, 0x00);
    EXPECT_EQ(apu.pulse(0).sequence, 0);
    EXPECT_TRUE(apu.pulse(0).envelope.start);
}

TEST(Apu2a03, SweepMutesAndNegatesOnesComplementOnPulse1TwosOnPulse2) {
    // The target is the timer plus the timer shifted right, or minus it when negated, where pulse
    // 1 loses one more: $400 - $200 is $200 on pulse 2 and $1FF on pulse 1. In the sweep byte the
    // low three bits are the shift, bit 3 negates and bit 7 enables. A pulse is muted by a timer
    // below 8 or a target above $7FF, as with $700 + $380 = $A80.
    struct Case {
        int timer;
        std::uint8_t sweep;  // $4001 / $4005
        bool muted;
        int target1, target2;
    } cases[] = {
        {7, 0x00, true, 14, 14},             // below 8
        {8, 0x00, false, 16, 16},            // the lowest period heard
        {0x3FF, 0x00, false, 0x7FE, 0x7FE},  // shift 0 adds the whole period
        {0x400, 0x00, true, 0x800, 0x800},   // ... and mutes from $400 on, sweep off or not
        {0x400, 0x09, false, 0x1FF, 0x200},  // negated, shift 1
        {0x100, 0x8A, false, 0xBF, 0xC0},    // negated, shift 2, enabled
        {0x700, 0x81, true, 0xA80, 0xA80},   // up by half: past $7FF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "timer " << c.timer << " sweep " << int(c.sweep));
        Apu2a03 apu;
        apu.write(0x15, 0x03);
        for (int p = 0; p < 2; ++p) {
            const std::uint16_t base = static_cast<std::uint16_t>(4 * p);
            // Constant volume 15 and a halted length, so that silence can come just from the
            // muting.
            apu.write(base, 0xBF);
            apu.write(base + 1, c.sweep);
            apu.write(base + 2, static_cast<std::uint8_t>(c.timer));
            apu.write(base + 3, static_cast<std::uint8_t>(c.timer >> 8));
        }
        EXPECT_EQ(apu.pulse(0).muted(), c.muted);
        EXPECT_EQ(apu.pulse(1).muted(), c.muted);
        EXPECT_EQ(apu.pulse(0).sweepTarget(), c.target1);
        EXPECT_EQ(apu.pulse(1).sweepTarget(), c.target2);
        // A muted pulse never sounds.
        if (c.muted) {
            // 40000 cycles outlast a whole 4-step frame, so half frames pass as well: an enabled
            // sweep must not bring a muted pulse back.
            const Waveform wave = trace(apu, 40000, [](const ApuOutputs& o) { return o.pulse1; });
            EXPECT_EQ(wave.highCycles, 0u);
        }
    }
}

TEST(Apu2a03, AnEnabledSweepMovesThePeriodToItsTargetOnHalfFrames) {
    Apu2a03 apu;
    apu.write(0x15, 0x03);
    for (std::uint16_t base : {0, 4}) {
        apu.write(base, 0xBF);
        apu.write(base + 1, 0x89);  // enabled, period 0, negate, shift 1
        apu.write(base + 2, 0x00);
        apu.write(base + 3, 0x01);  // timer $100
    }
    runFrameStep(apu);  // a quarter frame only
    EXPECT_EQ(apu.pulse(0).timer, 0x100);
    runFrameStep(apu);  // the first half frame
    EXPECT_EQ(apu.pulse(0).timer, 0x7F);
    EXPECT_EQ(apu.pulse(1).timer, 0x80);
    runFrameStep(apu);
    runFrameStep(apu);
    // Four frame steps hold two half frames, and with the divider at 0 each moves the period. From
    // $7F the shift gives $3F and pulse 1's extra one makes it 127 - 63 - 1 = 63; pulse 2 goes
    // from 128 to 64.
    EXPECT_EQ(apu.pulse(0).timer, 0x7F - 0x3F - 1);
    EXPECT_EQ(apu.pulse(1).timer, 0x80 - 0x40);
}

TEST(Apu2a03, EnvelopeDecaysLoopsOrHoldsAConstantVolume) {
    struct Case {
        // Bit 4 holds the volume at the low four bits, so 0x1A gives 10; bit 5 loops the decay.
        // Without bit 4 the low bits are the divider: 2 means a step down after 2 + 1 = 3 quarter
        // frames. The first frame step takes up the restart left by the write to $400F, which is
        // why the decays open with 15.
        std::uint8_t control;      // $400C
        std::vector<int> volumes;  // after each quarter frame
    } cases[] = {
        {0x1A, {10, 10, 10, 10}},                                                // constant
        {0x00, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}},    // decay, once
        {0x20, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14}},  // loop
        {0x02, {15, 15, 15, 14, 14, 14, 13}},                                    // divider 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << int(c.control));
        Apu2a03 apu;
        apu.write(0x15, 0x08);
        apu.write(0x0C, c.control);
        apu.write(0x0F, 0x08);  // length 254: outlives the test
        std::vector<int> volumes;
        for (std::size_t i = 0; i < c.volumes.size(); ++i) {
            runFrameStep(apu);
            // The envelope is read directly, as the channel's output is also gated by its shift
            // register.
            volumes.push_back(apu.noise().envelope.volume());
        }
        EXPECT_EQ(volumes, c.volumes);
    }
}

TEST(Apu2a03, LengthCounterLoadsTheTableCountsHalfFramesAndHalts) {
    const int table[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                           12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
    for (int index = 0; index < 32; ++index) {
        Apu2a03 apu;
        apu.write(0x15, 0x0F);
        // The table's index goes into the top five bits: index 3 is written as 0x18 and loads 2,
        // as the second half of this test does.
        apu.write(0x03, static_cast<std::uint8_t>(index << 3));
        apu.write(0x07, static_cast<std::uint8_t>(index << 3));
        apu.write(0x0B, static_cast<std::uint8_t>(index << 3));
        apu.write(0x0F, static_cast<std::uint8_t>(index << 3));
        EXPECT_EQ(apu.pulse(0).length, table[index]) << index;
        EXPECT_EQ(apu.pulse(1).length, table[index]) << index;
        EXPECT_EQ(apu.triangle().length, table[index]) << index;
        EXPECT_EQ(apu.noise().length, table[index]) << index;
    }
    Apu2a03 apu;
    apu.write(0x15, 0x0F);
    apu.write(0x00, 0x20);  // pulse 1 halted
    apu.write(0x04, 0x00);
    apu.write(0x08, 0x80);  // triangle halted
    apu.write(0x0C, 0x00);
    for (std::uint16_t reg : {0x03, 0x07, 0x0B, 0x0F}) apu.write(reg, 0x18);  // length 2
    EXPECT_EQ(apu.readStatus() & 0x0F, 0x0F);
    // Two half frames bring a length of 2 to 0 where it is not halted. The halt is bit 5 for the
    // pulses and the noise but bit 7 for the triangle. Status then keeps bit 0 for pulse 1 and bit
    // 2 for the triangle, 0x05.
    for (int i = 0; i < 4; ++i) runFrameStep(apu);  // two half frames
    EXPECT_EQ(apu.pulse(0).length, 2);
    EXPECT_EQ(apu.pulse(1).length, 0);
    EXPECT_EQ(apu.triangle().length, 2);
    EXPECT_EQ(apu.noise().length, 0);
    EXPECT_EQ(apu.readStatus() & 0x0F, 0x05);
    // A disabled channel's length is zeroed and no longer loads.
    apu.write(0x15, 0x00);
    // This would load 254 if the channel were enabled.
    apu.write(0x03, 0x08);
    EXPECT_EQ(apu.pulse(0).length, 0);
    EXPECT_EQ(apu.triangle().length, 0);
    EXPECT_EQ(apu.readStatus() & 0x0F, 0x00);
}

TEST(Apu2a03, TriangleLinearCounterReloadsCountsDownAndStopsHoldingItsLevel) {
    Apu2a03 apu;
    apu.write(0x15, 0x04);
    apu.write(0x08, 0x03);  // control clear, reload 3
    apu.write(0x0A, 100);
    // This write sets the reload flag and the next frame step loads the 3. It also loads a length
    // of 254, so that the linear counter alone can stop the channel.
    apu.write(0x0B, 0x08);
    std::vector<int> linear;
    for (int i = 0; i < 5; ++i) {
        runFrameStep(apu);
        linear.push_back(apu.triangle().linear);
    }
    EXPECT_EQ(linear, (std::vector<int>{3, 2, 1, 0, 0}));
    const std::uint8_t held = apu.outputs().triangle;
    const std::uint8_t sequence = apu.triangle().sequence;
    // At timer 100 a running triangle would take a step every 101 cycles, some 49 in this time.
    apu.runTo(apu.cycle() + 5000);
    EXPECT_EQ(apu.triangle().sequence, sequence);
    EXPECT_EQ(apu.outputs().triangle, held);

    // With the control flag set the reload flag stays: the counter never runs out.
    apu.write(0x08, 0x83);
    apu.write(0x0B, 0x08);
    for (int i = 0; i < 8; ++i) runFrameStep(apu);
    EXPECT_EQ(apu.triangle().linear, 3);
}

TEST(Apu2a03, TriangleStepsThe32LevelSequenceEveryTimerPeriod) {
    Apu2a03 apu;
    apu.write(0x15, 0x04);
    apu.write(0x08, 0x81);
    apu.write(0x0A, 50);
    apu.write(0x0B, 0x08);
    runFrameStep(apu);  // the linear counter loads
    std::vector<int> levels;
    std::vector<std::uint64_t> at;
    while (levels.size() < 33) {
        const auto before = apu.triangle().sequence;
        apu.step(apu.cycle() + 1000);
        // The sequence is watched and not the level, since the level repeats at both turning
        // points, 0 after 0 and 15 after 15.
        if (apu.triangle().sequence != before) {
            levels.push_back(apu.outputs().triangle);
            at.push_back(apu.cycle());
        }
    }
    // Timer 50 gives 51 cycles a step, half of what a pulse's step takes.
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 51u);
    // 32 steps: down 15..0, up 0..15, once around.
    std::vector<int> once(levels.begin(), levels.begin() + 32);
    // Sorting makes the check independent of the step at which the trace began: each level from 0
    // to 15 has to come twice.
    std::sort(once.begin(), once.end());
    std::vector<int> expected;
    for (int v = 0; v < 16; ++v) expected.insert(expected.end(), {v, v});
    EXPECT_EQ(once, expected);
    EXPECT_EQ(levels[32], levels[0]);
}

TEST(Apu2a03, NoiseModesRepeatAfter32767Or93ClocksAtTheRegionsPeriods) {
    struct Case {
        ApuRegion region;
        bool mode;
        int index;
        std::uint64_t period;
        std::size_t sequence;
    } cases[] = {
        {ApuRegion::Ntsc, false, 0, 4, 32767},   {ApuRegion::Ntsc, true, 8, 202, 93},
        {ApuRegion::Ntsc, true, 15, 4068, 93},   {ApuRegion::Pal, true, 2, 14, 93},
        {ApuRegion::Pal, false, 13, 944, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " index " << c.index);
        Apu2a03 apu(c.region);
        apu.write(0x15, 0x08);
        apu.write(0x0C, 0x3F);  // halted, constant 15
        apu.write(0x0E, static_cast<std::uint8_t>((c.mode ? 0x80 : 0) | c.index));
        apu.write(0x0F, 0x08);
        std::map<std::uint16_t, std::size_t> seen;
        std::uint64_t last = 0;
        std::size_t clocks = 0;
        std::size_t repeat = 0;
        // The limit lies above the longer sequence of 32767, so a register that does not repeat
        // ends the loop with repeat still 0.
        while (repeat == 0 && clocks < 40000) {
            const auto before = apu.noise().shift;
            apu.step(apu.cycle() + 5000);
            // A step can end without a noise clock, so one is counted when the register has
            // changed. The 5000 cycles allowed exceed the longest period here, 4068.
            if (apu.noise().shift == before) continue;
            if (last != 0) {
                EXPECT_EQ(apu.cycle() - last, c.period);
            }
            last = apu.cycle();
            ++clocks;
            const auto [it, fresh] = seen.emplace(apu.noise().shift, clocks);
            // seen holds the clock at which each value first came, so a value met again gives the
            // sequence's length: met at clock 1 and clock 94, it is 93.
            if (!fresh) repeat = clocks - it->second;
            // Rows with a period above 100 stop at the fourth clock, after three checked gaps.
            // repeat is still 0 then, which is why the sequence is compared for the short periods
            // alone.
            if (clocks > 3 && c.period > 100) break;  // the periods' check is enough here
        }
        if (c.period <= 100) {
            EXPECT_EQ(repeat, c.sequence);
        }
    }
}

TEST(Apu2a03, FrameCounterRaisesTheIrqIn4StepModeUnlessInhibited) {
    Apu2a03 apu;
    // Two runs one cycle apart pin the IRQ to cycle 29829.
    apu.runTo(29828);
    EXPECT_FALSE(apu.irq());
    apu.runTo(29829);
    EXPECT_TRUE(apu.irq());
    EXPECT_EQ(apu.readStatus() & 0x40, 0x40);
    EXPECT_EQ(apu.readStatus() & 0x40, 0x00);  // the read cleared it
    EXPECT_FALSE(apu.irq());

    Apu2a03 inhibited;
    inhibited.write(0x17, 0x40);
    inhibited.runTo(100000);
    EXPECT_FALSE(inhibited.irq());

    // 5-step: no IRQ, and the write clocks a half frame at once.
    Apu2a03 five;
    five.write(0x15, 0x01);
    five.write(0x03, 0x18);  // length 2
    five.write(0x17, 0x80);
    EXPECT_EQ(five.pulse(0).length, 1);
    five.runTo(37281 * 3);
    EXPECT_FALSE(five.irq());
}

TEST(Apu2a03, DmcFetchesItsSampleFromTheAddressAndLengthWithLoopAndIrq) {
    // The first address is $C000 + 64 * address and the count 16 * length + 1: 0x10 gives $C400
    // and 0x02 gives 33. In the last row 64 bytes reach from $FFC0 to $FFFF, so the 65th comes
    // from $8000.
    struct Case {
        std::uint8_t control;  // $4010
        std::uint8_t address;  // $4012
        std::uint8_t length;   // $4013
        std::uint16_t first;
        std::size_t bytes;
    } cases[] = {
        {0x8F, 0x00, 0x00, 0xC000, 1},
        {0x8F, 0x10, 0x02, 0xC400, 33},
        {0x4F, 0xFF, 0x04, 0xFFC0, 65},  // loops; runs past $FFFF to $8000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "address " << int(c.address));
        Apu2a03 apu;
        apu.write(0x10, c.control);
        apu.write(0x12, c.address);
        apu.write(0x13, c.length);
        EXPECT_FALSE(apu.dmcNeedsByte());
        apu.write(0x15, 0x10);
        EXPECT_EQ(apu.readStatus() & 0x10, 0x10);
        std::vector<std::uint16_t> addresses;
        const bool loops = (c.control & 0x40) != 0;
        // A looping sample is followed for two more fetches, the first of which has to be at the
        // first address again.
        while (addresses.size() < c.bytes + (loops ? 2 : 0)) {
            // The run ends early when a byte is needed, so 100000 cycles are just a limit.
            apu.runTo(apu.cycle() + 100000);
            ASSERT_TRUE(apu.dmcNeedsByte());
            addresses.push_back(apu.dmcAddress());
            EXPECT_EQ(apu.supplyDmcByte(0x55), apu::dmcStallCycles);
        }
        EXPECT_EQ(addresses.front(), c.first);
        for (std::size_t i = 1; i < c.bytes; ++i) {
            const std::uint16_t expected =
                addresses[i - 1] == 0xFFFF ? 0x8000 : addresses[i - 1] + 1;
            EXPECT_EQ(addresses[i], expected);
        }
        if (loops) {
            EXPECT_EQ(addresses[c.bytes], c.first);
            EXPECT_FALSE(apu.irq());
        } else {
            EXPECT_EQ(apu.readStatus() & 0x90, 0x80);  // no bytes left; the IRQ
            apu.runTo(apu.cycle() + 20000);
            EXPECT_FALSE(apu.dmcNeedsByte());
            apu.write(0x15, 0x10);  // a restart clears the IRQ and begins again
            EXPECT_FALSE(apu.irq());
            EXPECT_TRUE(apu.dmcNeedsByte());
            EXPECT_EQ(apu.dmcAddress(), c.first);
        }
    }
}

TEST(Apu2a03, DmcFetchesWhenItsBufferEmptiesAndStartsEachByteEightBitsApart) {
    struct Case {
        ApuRegion region;
        std::uint8_t rate;
        std::uint64_t byteCycles;
    } cases[] = {
        {ApuRegion::Ntsc, 0x0F, 8 * 54},
        {ApuRegion::Ntsc, 0x00, 8 * 428},
        {ApuRegion::Pal, 0x0F, 8 * 50},
        {ApuRegion::Pal, 0x07, 8 * 198},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << int(c.rate));
        Apu2a03 apu(c.region);
        apu.write(0x10, c.rate);
        apu.write(0x13, 0x01);  // 17 bytes
        apu.write(0x11, 0x40);
        // Starting away from cycle 0 gives the check below its meaning: runTo(5000) returns 1000,
        // because time does not pass a waiting fetch.
        apu.runTo(1000);
        apu.write(0x15, 0x10);
        // The first fetch is at once; every later one when the byte before begins to play.
        EXPECT_TRUE(apu.dmcNeedsByte());
        EXPECT_EQ(apu.runTo(5000), 1000u);
        std::vector<std::uint64_t> fetches;
        std::vector<int> started;
        std::uint8_t next = 0xF0;
        while (fetches.size() < 5) {
            if (apu.dmcNeedsByte()) {
                fetches.push_back(apu.cycle());
                EXPECT_EQ(apu.supplyDmcByte(next++), 4);
                EXPECT_EQ(apu.supplyDmcByte(0), 0);  // one byte a fetch
            }
            apu.runTo(apu.cycle() + 100000);
            // A run ends at the next fetch, which comes when the byte supplied before begins to
            // play, so there is one started byte to collect after each run. Counting up from 0xF0
            // shows a lost or repeated byte.
            if (auto byte = apu.dmcStartedByte()) started.push_back(*byte);
        }
        // The first gap is left out: the buffer is filled at once after the start but empties when
        // the output's current eight bits end, which can be sooner than a whole byte.
        for (std::size_t i = 2; i < fetches.size(); ++i) {
            EXPECT_EQ(fetches[i] - fetches[i - 1], c.byteCycles);
        }
        EXPECT_EQ(started, (std::vector<int>{0xF0, 0xF1, 0xF2, 0xF3, 0xF4}));
    }
}

TEST(Apu2a03, DmcLevelMovesTwoABitClampedAndLoadsDirectly) {
    // Bits are taken lowest first, up 2 for a 1 and down 2 for a 0: 0x0F climbs from 64 to 72 and
    // comes back. A step that would leave 0 to 127 is dropped whole, so 120 stops at 126 and 3
    // stops at 1.
    struct Case {
        std::uint8_t level;
        std::uint8_t byte;
        std::vector<int> levels;
    } cases[] = {
        {120, 0xFF, {122, 124, 126, 126, 126, 126, 126, 126}},
        {3, 0x00, {1, 1, 1, 1, 1, 1, 1, 1}},
        {64, 0x0F, {66, 68, 70, 72, 70, 68, 66, 64}},
        {64, 0xA5, {66, 64, 66, 64, 62, 64, 62, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c.byte));
        Apu2a03 apu(ApuRegion::Ntsc, DmcFeed::Started);
        apu.write(0x10, 0x0F);
        apu.write(0x11, 0x80 | c.level);  // bit 7 is not the level's
        EXPECT_EQ(apu.outputs().dmc, c.level);
        // With this feed the write hands the byte over with no fetch. Begun at cycle 0, its bits
        // take effect at 54, 108 and so on up to 432.
        apu.write(apu::dmcStartByte, c.byte);
        std::vector<int> levels;
        for (int bit = 1; bit <= 8; ++bit) {
            apu.runTo(static_cast<std::uint64_t>(54 * bit));
            levels.push_back(apu.outputs().dmc);
        }
        EXPECT_EQ(levels, c.levels);
        apu.runTo(10000);  // no next byte: the level holds
        EXPECT_EQ(apu.outputs().dmc, c.levels.back());
    }
}

TEST(Apu2a03, CardsDmcKeepsTheBitSpacingOfBytesThatComeEarlyOrLate) {
    // 0xFF lifts 64 to 78 after seven bits and to 80 at cycle 432. The second byte, 0x00, takes
    // off 2 every 54 cycles; counted from 432 that is 78 at 486 and 76 at 540, for the early and
    // the late write alike.
    struct Case {
        std::uint64_t second;     // the second byte's write; the first byte ends at 432
        std::vector<int> levels;  // at 400, 432, 486, 540
    } cases[] = {
        {400, {78, 80, 78, 76}},  // early: waits for the byte's end
        {460, {78, 80, 78, 76}},  // late: takes over the silent cycle
        {600, {78, 80, 80, 80}},  // far: begins when it comes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        Apu2a03 apu(ApuRegion::Ntsc, DmcFeed::Started);
        apu.write(0x10, 0x0F);
        apu.write(0x11, 64);
        apu.write(apu::dmcStartByte, 0xFF);
        std::vector<int> levels;
        for (std::uint64_t at : {400, 432, 486, 540}) {
            // The second byte is written once, at its own cycle, on the way to the first reading
            // at or after it. 600 lies past all four readings and is handled below.
            if (c.second <= at && apu.cycle() < c.second) {
                apu.runTo(c.second);
                apu.write(apu::dmcStartByte, 0x00);
            }
            apu.runTo(at);
            levels.push_back(apu.outputs().dmc);
        }
        EXPECT_EQ(levels, c.levels);
        if (c.second == 600) {
            apu.runTo(600);
            apu.write(apu::dmcStartByte, 0x00);
            // The first bit counts from the write, 600 + 54 = 654; the old spacing from 432 would
            // have put it at 648.
            apu.runTo(654);
            EXPECT_EQ(apu.outputs().dmc, 78);
        }
    }
}

// The card's DMC, fed the console's byte starts at sample positions, follows the console's
// level step for step through restarts, disables and loops.
TEST(Apu2a03, CardsDmcStaysInStepWithTheConsoles) {
    // An address gives a fixed byte, so cardWrites and the console below read the same sample.
    const auto memory = [](std::uint16_t address) {
        return static_cast<std::uint8_t>(address * 37 + (address >> 3));
    };
    // Cycle, register and value, with the cycles rising. The list starts a loop, changes the rate
    // in mid-sample, stops and restarts at another address, sets the level directly and ends with
    // a sample of one byte.
    const std::vector<ApuWrite> cpu = {
        {10, 0x10, 0x4E},    {11, 0x12, 0x20},    {12, 0x13, 0x01},    {13, 0x11, 0x40},
        {20, 0x15, 0x10},    {9000, 0x10, 0x0C},  {20011, 0x15, 0x00}, {20373, 0x12, 0x21},
        {20377, 0x15, 0x10}, {31001, 0x10, 0x0F}, {47000, 0x11, 0x10}, {60000, 0x15, 0x00},
        {63333, 0x10, 0x0E}, {63334, 0x13, 0x00}, {63335, 0x15, 0x10},
    };
    const std::uint64_t end = 100000;
    std::vector<ApuWrite> card = cardWrites(cpu, memory, end);

    // The console's level changes, against the card's.
    Apu2a03 reference;
    // `when` turns a write's cycle into the cycle at which it is made; `serve` gets the chip
    // before each step and may supply a byte.
    const auto levelsOf = [end](Apu2a03& apu, const std::vector<ApuWrite>& writes,
                                const std::function<std::uint64_t(std::uint64_t)>& when,
                                const std::function<void(Apu2a03&)>& serve) {
        std::vector<std::pair<std::uint64_t, int>> levels;
        const auto runTo = [&](std::uint64_t target) {
            while (apu.cycle() < target) {
                // Serving comes before the step because time does not pass a waiting fetch, and
                // the loop could not reach its target.
                serve(apu);
                apu.step(target);
                if (levels.empty() || levels.back().second != apu.outputs().dmc) {
                    levels.emplace_back(apu.cycle(), apu.outputs().dmc);
                }
            }
        };
        for (const ApuWrite& w : writes) {
            runTo(when(w.cycle));
            apu.write(w.reg, w.value);
            // A write to $4011 moves the level with no time passing, so the change is recorded
            // here too.
            if (levels.empty() || levels.back().second != apu.outputs().dmc) {
                levels.emplace_back(apu.cycle(), apu.outputs().dmc);
            }
        }
        runTo(end);
        return levels;
    };
    std::vector<ApuWrite> consoleWrites;
    for (const ApuWrite& w : card) {
        // The console fetches its own bytes, so the byte starts meant for the card are taken out.
        if (w.reg != apu::dmcStartByte) consoleWrites.push_back(w);
    }
    const auto consoleLevels = levelsOf(
        reference, consoleWrites, [](std::uint64_t c) { return c; },
        [&](Apu2a03& apu) {
            if (apu.dmcNeedsByte()) apu.supplyDmcByte(memory(apu.dmcAddress()));
        });
    Apu2a03 cardApu(ApuRegion::Ntsc, DmcFeed::Started);
    const auto onSamples = [](std::uint64_t c) {
        // Both divisions round down: the cycle becomes a whole sample and then a cycle again, not
        // later than the given one. The 36 cycles allowed below make room for this.
        const std::uint64_t sample = c * oplNativeRate / ntscCpuHz;
        return sample * ntscCpuHz / oplNativeRate;
    };
    const auto cardLevels = levelsOf(cardApu, card, onSamples, [](Apu2a03&) {});
    // This keeps the comparison from passing on nearly empty lists; the next check lets one index
    // serve both.
    ASSERT_GT(consoleLevels.size(), 200u);
    ASSERT_EQ(cardLevels.size(), consoleLevels.size());
    // Within a sample; in the byte during which the rate changed, where the console's timer
    // may have reloaded on the other side of the write, within the rate's change more.
    const auto nearRateChange = [&](std::uint64_t cycle) {
        return std::any_of(card.begin(), card.end(), [&](const ApuWrite& w) {
            // 9 * 106 = 954 cycles are nine bits at rate $0C, the slowest rate in the list: a
            // whole byte and one bit more.
            return w.reg == 0x10 && cycle >= w.cycle && cycle < w.cycle + 9 * 106;
        });
    };
    for (std::size_t i = 0; i < cardLevels.size(); ++i) {
        EXPECT_EQ(cardLevels[i].second, consoleLevels[i].second) << i;
        // The cycles are unsigned, so without the casts a card change that comes first would wrap
        // to a huge difference.
        const auto error = std::abs(static_cast<long long>(cardLevels[i].first) -
                                    static_cast<long long>(consoleLevels[i].first));
        // 52 is the 106 cycles of a bit at rate $0C less the 54 at rate $0F, the widest change
        // between the rates used.
        EXPECT_LE(error, nearRateChange(consoleLevels[i].first) ? 36 + 52 : 36) << i;
    }
}

}  // namespace

}  // namespace vrc7opl
