/*
 * Paces frames against deadlines counted from one origin, which startPacing sets. Each wait
 * advances the frame count once, then spins in short counted slices until the clock reaches the
 * deadline.
 */
#include "hardware/frame_pacer.h"

#include <cmath>

namespace vrc7opl {

namespace {
constexpr double sliceSeconds = 4e-6;
}

BusyCounter waitSliceCount(double frameDelayCount) {
    // A count of 1000000 per frame gives 1000000 * 60 * 0.000004 = 240 steps.
    return std::floor(frameDelayCount * framesPerSecond * sliceSeconds);
}

void startPacing(FramePacer& pacer, double now) {
    pacer.origin = now;
    pacer.framesSinceOrigin = 0;
}

FrameEnd nextFrameEnd(FramePacer& pacer, double now) {
    ++pacer.framesSinceOrigin;
    const double deadline =
        pacer.origin + static_cast<double>(pacer.framesSinceOrigin) / framesPerSecond;
    // The lag must exceed 4/60 s, about 67 ms; a smaller one is caught up through shorter waits.
    if (now - deadline > maximumFramesBehind / framesPerSecond) {
        startPacing(pacer, now);
        return FrameEnd{true, now};
    }
    return FrameEnd{false, deadline};
}

void waitFrame(FramePacer& pacer, const Clock& clock) {
    const FrameEnd end = nextFrameEnd(pacer, clock());
    if (end.restarted) return;
    const BusyCounter slice = waitSliceCount(pacer.frameDelayCount);
    while (clock() < end.deadline) busyCount(slice);
}

}  // namespace vrc7opl
