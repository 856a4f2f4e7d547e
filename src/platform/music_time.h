#pragma once

#include <cstdint>

namespace vrc7opl {

// Music time in ticks of 1/441,000,000 s, the least common multiple of the sources' own units:
// a dump's 1/60 s frame, a VGM's 1/44,100 s sample and an NSF's microsecond play period are
// each a whole number of ticks, so waits add up without rounding. 2^64 ticks are 1,300 years.
using Ticks = std::uint64_t;
inline constexpr Ticks ticksPerSecond = 441'000'000;
inline constexpr Ticks ticksPerFrame = ticksPerSecond / 60;               // 7,350,000
inline constexpr Ticks ticksPerVgmSample = ticksPerSecond / 44'100;       // 10,000
inline constexpr Ticks ticksPerMicrosecond = ticksPerSecond / 1'000'000;  // 441

// The whole units of a clock of `rate` per second that lie at or before `at`. Hosts turn
// absolute music times into their own units this way, never the lengths of single waits, so
// that the rounding never adds up.
// Whole seconds and the rest apart, so that no product overflows for rates below 2^32.
constexpr std::uint64_t unitsAt(Ticks at, std::uint64_t rate) {
    return at / ticksPerSecond * rate + at % ticksPerSecond * rate / ticksPerSecond;
}
// The same, rounded to the nearest unit.
constexpr std::uint64_t nearestUnitsAt(Ticks at, std::uint64_t rate) {
    return at / ticksPerSecond * rate +
           (at % ticksPerSecond * rate + ticksPerSecond / 2) / ticksPerSecond;
}
constexpr double secondsAt(Ticks at) {
    return static_cast<double>(at) / static_cast<double>(ticksPerSecond);
}

}  // namespace vrc7opl
