/*
 * Frames are copied across while the pending count is worked off towards zero. The counter and the
 * last frame live in DriftCorrection, so spacing and blending carry over between calls.
 */
#include "card/drift_correction.h"

namespace vrc7opl {

namespace {
StereoFrame mean(StereoFrame a, StereoFrame b) {
    return {static_cast<std::int16_t>((a.left + b.left) / 2),
            static_cast<std::int16_t>((a.right + b.right) / 2)};
}
}  // namespace

DriftStep correctDrift(DriftCorrection& drift, const StereoFrame* in, std::size_t available,
                       StereoFrame* out, std::size_t wanted) {
    DriftStep step;
    while (step.produced < wanted && step.consumed < available) {
        const bool due = drift.pending != 0 && ++drift.sinceAdjustment >= DriftCorrection::interval;
        StereoFrame next = in[step.consumed];
        // With no following frame to blend, this one is copied plainly and the adjustment stays
        // due.
        if (due && drift.pending > 0 && step.consumed + 1 < available) {
            next = mean(next, in[step.consumed + 1]);
            step.consumed += 2;
            --drift.pending;
            drift.sinceAdjustment = 0;
        } else if (due && drift.pending < 0) {
            // The input frame is not consumed: after 100, an input of 200 gives 150, then 200.
            next = mean(drift.last, next);
            ++drift.pending;
            drift.sinceAdjustment = 0;
        } else {
            ++step.consumed;
        }
        out[step.produced++] = next;
        drift.last = next;
    }
    return step;
}

}  // namespace vrc7opl
