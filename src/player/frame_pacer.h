#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/music_time.h"
#include "player/speed_calibration.h"

namespace vrc7opl {

// How late the wait's sleeps wake, as a histogram that forgets: the margins the wait leaves
// before a frame's end are learned from it.
struct WakeLateness {
    static constexpr double binSeconds = 5e-6;
    static constexpr std::size_t bins = 1000;  // up to 5 ms; later wakes count in the last bin
    // Every this many wakes the counts are halved, so that a busy spell long past (the start,
    // another program's burst) stops costing spin time.
    static constexpr int halvingWakes = 600;
    std::array<float, bins> counts{};
    float total = 0;
    int wakesSinceHalving = 0;
};

// What a margin covers, its bounds, and its value until enough wakes are known to tell the
// tail.
struct MarginRule {
    double coveredWakes;
    double minimum;
    double maximum;
    double initial;
    float wakesBeforeLearning;
};

// The frame's long sleep. On a virtual machine its tail is long (an idle virtual CPU is given
// back to the host, which takes its time to run it again): a wake in a hundred can come
// milliseconds late. The naps make a wide margin cheap, so it starts at its widest and
// narrows only on the evidence of seconds of wakes.
inline constexpr MarginRule sleepMarginRule{0.999, 0.5e-3, 3e-3, 3e-3, 300};
// The naps after it: so short that the CPU is still ours when they end (a host polls a halted
// virtual CPU for a while before it lets it go), so they wake on time far more often. Each
// costs a few microseconds; spinning the same time would cost all of it. Naps of 200 us
// wake as promptly as 100 us ones (under 35 us late at the 99th percentile on a virtual
// machine), at half the wakes.
inline constexpr double napSeconds = 200e-6;
inline constexpr MarginRule napMarginRule{0.99, 20e-6, 200e-6, 100e-6, 30};

void noteWakeLateness(WakeLateness& lateness, double seconds);
// The lateness that the rule's share of the wakes kept to, plus one bin, within its bounds.
double wakeMargin(const WakeLateness& lateness, const MarginRule& rule);

// How a wait ends. A real chip sounds each write the moment it arrives, so its waits end on
// time even when a sleep wakes late: a sleep, naps, then a spin. The emulated card stamps each
// write with the clock as it arrives and sounds it at that sample, so a wake a little late
// costs nothing audible and the schedule stays absolute: one sleep to the due time.
enum class FrameWaitMode { SleepNapsSpin, SleepToDue };

// A wait of playback ends at origin + the music time since then on the monotonic clock (frame
// k of a dump at origin + k/60 s): an absolute schedule, so the work between waits costs no
// time and no error builds up.
struct FramePacer {
    double frameDelayCount = 1.0;  // loop steps per frame, from calibrateSpeed
    double origin = 0.0;
    Ticks musicSinceOrigin = 0;
    FrameWaitMode mode = FrameWaitMode::SleepNapsSpin;
    WakeLateness sleepLateness;
    WakeLateness napLateness;
};

// Further behind than this many frames (stopped with Ctrl+Z, a suspended machine), the present
// becomes the new origin instead of racing through the missed frames.
inline constexpr int maximumFramesBehind = 4;

// Loop steps between two clock readings of the wait: about 4 microseconds' worth.
BusyCounter waitSliceCount(double frameDelayCount);

// Playback starts now: a first wait of 1/60 s ends 1/60 s after `now`.
void startPacing(FramePacer& pacer, double now);

// When the wait in progress, of `length`, ends, or nothing (the schedule starts again at
// `now`, which ends the wait at once). Advances the schedule by the wait.
struct FrameEnd {
    bool restarted = false;
    double deadline = 0.0;
};
FrameEnd nextFrameEnd(FramePacer& pacer, double now, Ticks length = ticksPerFrame);

// Sleeps until the given time on the clock, unless a key press (taken) or a stop signal comes
// first; true when it did. Empty: the wait does not sleep.
using SleepUntil = std::function<bool(double deadline)>;

enum class FrameWaitEnd { FrameEnded, Stopped };

// Waits for the end of the wait in progress, a frame unless `length` says otherwise. In
// SleepNapsSpin: sleeps until a margin before it, naps until a smaller margin before it, then
// spins the rest in counting-loop slices with a clock reading between them, so that the wait
// ends on time even when a sleep wakes late. In SleepToDue: one sleep to the due time. Without
// a sleep, spins the whole wait. Ends early, Stopped, when a sleep was cut short.
FrameWaitEnd waitFrame(FramePacer& pacer, const Clock& clock, const SleepUntil& sleepUntil = {},
                       Ticks length = ticksPerFrame);

}  // namespace vrc7opl
