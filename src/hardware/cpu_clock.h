#pragma once

// The console's CPU clock as an exact fraction, and music time in ticks turned into its cycles
// and back. A CPU cycle is no whole number of ticks, so every time is counted from the start:
// nothing adds up.

#include <cstdint>
#include <numeric>

#include "hardware/apu_2a03.h"
#include "platform/music_time.h"

namespace vrc7opl {

// Cycles per tick, in lowest terms: the NTSC CPU runs at 236.25 MHz / 132, the PAL one at
// 53.203425 MHz / 32.
struct CpuClockRatio {
    std::uint64_t cycles = 0;
    std::uint64_t ticks = 1;
};

constexpr CpuClockRatio cpuClockRatio(ApuRegion region) {
    const std::uint64_t num = region == ApuRegion::Pal ? 53'203'425 : 236'250'000;
    const std::uint64_t den = (region == ApuRegion::Pal ? 32 : 132) * ticksPerSecond;
    const std::uint64_t common = std::gcd(num, den);
    return {num / common, den / common};
}

// The whole cycles run at or before music time `at`.
constexpr std::uint64_t cpuCycleAt(Ticks at, ApuRegion region) {
    const CpuClockRatio r = cpuClockRatio(region);
    return at / r.ticks * r.cycles + at % r.ticks * r.cycles / r.ticks;
}

// The first tick at which `cycle` has begun: cpuCycleAt of it is `cycle` again.
constexpr Ticks ticksAtCycle(std::uint64_t cycle, ApuRegion region) {
    const CpuClockRatio r = cpuClockRatio(region);
    return cycle / r.cycles * r.ticks + (cycle % r.cycles * r.ticks + r.cycles - 1) / r.cycles;
}

}  // namespace vrc7opl
