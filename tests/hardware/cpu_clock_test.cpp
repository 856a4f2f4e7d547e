// Music time to the console's CPU cycles and back, exact at any time.
#include "hardware/cpu_clock.h"

#include <gtest/gtest.h>

namespace vrc7opl {

namespace {

TEST(CpuClock, ACyclesFirstTickIsWhereItBeginsAndNoTickEarlier) {
    for (const ApuRegion region : {ApuRegion::Ntsc, ApuRegion::Pal}) {
        // Around zero, a second, an hour and ten days of cycles.
        for (const std::uint64_t cycle :
             {0ULL, 1ULL, 2ULL, 4ULL, 1789772ULL, 1789773ULL, 6443181818ULL, 1546776000000ULL}) {
            const Ticks at = ticksAtCycle(cycle, region);
            EXPECT_EQ(cpuCycleAt(at, region), cycle) << cycle;
            if (cycle > 0) {
                EXPECT_EQ(cpuCycleAt(at - 1, region), cycle - 1) << cycle;
            }
        }
    }
}

TEST(CpuClock, VgmSamplesBecomeWholeCyclesOfTheExactClock) {
    // 236.25 MHz / 132 = 1,789,772.72... cycles a second, 53.203425 MHz / 32 = 1,662,607.03...
    struct Case {
        ApuRegion region;
        std::uint64_t samples;
        std::uint64_t cycles;
    };
    const Case cases[] = {
        {ApuRegion::Ntsc, 1, 40},  // 40.58
        {ApuRegion::Ntsc, 44100, 1789772},
        {ApuRegion::Ntsc, 44100 * 11, 19687500},  // 11 s: a whole number
        {ApuRegion::Ntsc, 44100ULL * 3600, 6443181818},
        {ApuRegion::Pal, 44100, 1662607},
        {ApuRegion::Pal, 44100ULL * 3600, 5985385312},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cpuCycleAt(c.samples * ticksPerVgmSample, c.region), c.cycles) << c.samples;
}

}  // namespace

}  // namespace vrc7opl
