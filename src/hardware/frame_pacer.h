#pragma once

#include <cstdint>

#include "hardware/speed_calibration.h"

namespace vrc7opl {

// Frame k of playback ends at origin + k/60 s on the monotonic clock: an absolute schedule, so
// the work between frames costs no time and no error builds up.
struct FramePacer {
    double frameDelayCount = 1.0;  // loop steps per frame, from calibrateSpeed
    double origin = 0.0;
    std::int64_t framesSinceOrigin = 0;
};

// Further behind than this many frames (stopped with Ctrl+Z, a suspended machine), the present
// becomes the new origin instead of racing through the missed frames.
inline constexpr int maximumFramesBehind = 4;

// Loop steps between two clock readings of the wait: about 4 microseconds' worth.
BusyCounter waitSliceCount(double frameDelayCount);

// Playback starts now: frame 1 ends 1/60 s after `now`.
void startPacing(FramePacer& pacer, double now);

// When the frame in progress ends, or nothing (the schedule starts again at `now`, which
// ends the frame at once). Advances the schedule by one frame.
struct FrameEnd {
    bool restarted = false;
    double deadline = 0.0;
};
FrameEnd nextFrameEnd(FramePacer& pacer, double now);

// Busy-waits for the end of the frame in progress: counting-loop slices with a clock reading
// between them. No sleep, no timer, no yielding.
void waitFrame(FramePacer& pacer, const Clock& clock);

}  // namespace vrc7opl
