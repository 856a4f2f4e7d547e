/*
 * Turns a running total of music time into deadlines on the clock and waits for each. waitFrame
 * takes the deadline from nextFrameEnd, then sleeps, naps and spins towards it; the margins come
 * from wakeMargin, which reads the histograms that noteWakeLateness fills. This state lives in
 * FramePacer, and startPacing must set its origin before the first wait.
 */
#include "player/frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace vrc7opl {

namespace {
constexpr double sliceSeconds = 4e-6;
}  // namespace

void noteWakeLateness(WakeLateness& lateness, double seconds) {
    // An early wake counts as 0 late. The cap is applied to the double, before the cast, so a huge
    // lateness still gives a valid index; 12 us gives 2.4, so bin 2.
    const double bin = std::max(seconds, 0.0) / WakeLateness::binSeconds;
    const auto index =
        static_cast<std::size_t>(std::min(bin, static_cast<double>(WakeLateness::bins - 1)));
    lateness.counts[index] += 1;
    lateness.total += 1;
    if (++lateness.wakesSinceHalving >= WakeLateness::halvingWakes) {
        for (float& count : lateness.counts) count *= 0.5F;
        lateness.total *= 0.5F;
        lateness.wakesSinceHalving = 0;
    }
}

double wakeMargin(const WakeLateness& lateness, const MarginRule& rule) {
    if (lateness.total < rule.wakesBeforeLearning) return rule.initial;
    // From the top down: the first bin below which the covered share lies.
    const float allowedAbove = lateness.total * static_cast<float>(1 - rule.coveredWakes);
    float above = 0;
    std::size_t bin = WakeLateness::bins;
    while (bin > 0 && above + lateness.counts[bin - 1] <= allowedAbove)
        above += lateness.counts[--bin];
    // If the loop stops at bin 7, the latest covered wakes lie in bin 6 (30 to 35 us) and the
    // margin is 8 bins, 40 us.
    const double margin = static_cast<double>(bin + 1) * WakeLateness::binSeconds;
    return std::clamp(margin, rule.minimum, rule.maximum);
}

BusyCounter waitSliceCount(double frameDelayCount) {
    // At 60 frames a second, 110,000 steps per frame give 26.4, so slices of 26 steps.
    return std::floor(frameDelayCount * framesPerSecond * sliceSeconds);
}

void startPacing(FramePacer& pacer, double now) {
    pacer.origin = now;
    pacer.musicSinceOrigin = 0;
}

FrameEnd nextFrameEnd(FramePacer& pacer, double now, Ticks length) {
    pacer.musicSinceOrigin += length;
    const double deadline = pacer.origin + secondsAt(pacer.musicSinceOrigin);
    // Up to this limit the old schedule stands: the deadline may be past already, and the
    // following waits shorten until playback has caught up.
    if (now - deadline > maximumFramesBehind / framesPerSecond) {
        startPacing(pacer, now);
        return FrameEnd{true, now};
    }
    return FrameEnd{false, deadline};
}

FrameWaitEnd waitFrame(FramePacer& pacer, const Clock& clock, const SleepUntil& sleepUntil,
                       Ticks length) {
    const FrameEnd end = nextFrameEnd(pacer, clock(), length);
    if (end.restarted) return FrameWaitEnd::FrameEnded;
    if (sleepUntil && pacer.mode == FrameWaitMode::SleepToDue) {
        if (clock() < end.deadline && sleepUntil(end.deadline)) return FrameWaitEnd::Stopped;
        return FrameWaitEnd::FrameEnded;
    }
    if (sleepUntil) {
        const double wakeAt = end.deadline - wakeMargin(pacer.sleepLateness, sleepMarginRule);
        if (clock() < wakeAt) {
            if (sleepUntil(wakeAt)) return FrameWaitEnd::Stopped;
            // Measured from the wake time asked for, not from the deadline. A sleep cut short has
            // returned above, so it does not enter the histogram.
            noteWakeLateness(pacer.sleepLateness, clock() - wakeAt);
        }
        const double napsEnd = end.deadline - wakeMargin(pacer.napLateness, napMarginRule);
        for (double now = clock(); now < napsEnd;) {
            const double napEnd = std::min(now + napSeconds, napsEnd);
            if (sleepUntil(napEnd)) return FrameWaitEnd::Stopped;
            now = clock();
            noteWakeLateness(pacer.napLateness, now - napEnd);
        }
    }
    const BusyCounter slice = waitSliceCount(pacer.frameDelayCount);
    while (clock() < end.deadline) busyCount(slice);
    return FrameWaitEnd::FrameEnded;
}

}  // namespace vrc7opl
