/*
 * Runs sine frames through correctDrift and checks the number and the smoothness of what comes
 * out. DriftCorrection carries the pending count from one pull to the next, and each DriftStep
 * says how far to move on in the input. One test pulls about a second of sound in small pieces;
 * the other gives too little input to fill the buffer.
 */
#include "card/drift_correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace vrc7opl {

namespace {

// A loud tone near the top of what the chip plays often: its steps are the largest natural
// ones, and a click is a step well beyond them.
std::vector<StereoFrame> tone(std::size_t frames, double hz = 2000, double amplitude = 20000) {
    std::vector<StereoFrame> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / 48000)));
        out[i] = {v, static_cast<std::int16_t>(-v)};
    }
    return out;
}

int largestStep(const std::vector<StereoFrame>& frames) {
    int largest = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        largest = std::max(largest, std::abs(frames[i].left - frames[i - 1].left));
        largest = std::max(largest, std::abs(frames[i].right - frames[i - 1].right));
    }
    return largest;
}

TEST(DriftCorrection, TakesFramesOutOrPutsThemInSpreadOutWithoutAClick) {
    const std::vector<StereoFrame> in = tone(48000);
    const int natural = largestStep(in);
    for (const std::int64_t pending : {std::int64_t{300}, std::int64_t{-300}, std::int64_t{0}}) {
        DriftCorrection drift;
        drift.pending = pending;
        std::vector<StereoFrame> out;
        std::size_t consumed = 0;
        // Pulls of 256 frames, as the device makes them.
        while (consumed + 512 < in.size()) {
            // More than 512 input frames are left here, so a pull of 256 can be filled even while
            // frames are taken out.
            StereoFrame buffer[256];
            const DriftStep step =
                correctDrift(drift, in.data() + consumed, in.size() - consumed, buffer, 256);
            ASSERT_EQ(step.produced, 256u);
            consumed += step.consumed;
            out.insert(out.end(), buffer, buffer + step.produced);
        }
        EXPECT_EQ(drift.pending, 0) << pending;
        // A positive count takes frames out: 300 pending means 300 more consumed than produced,
        // -300 as many fewer.
        EXPECT_EQ(static_cast<std::int64_t>(consumed) - static_cast<std::int64_t>(out.size()),
                  pending);
        // With 24 frames to a period the wave's largest step is 20000 × sin 15° = 5176, so the
        // limit is 7764. Skipping a frame outright at a zero crossing would step by 10000.
        EXPECT_LE(largestStep(out), natural * 3 / 2) << pending << ": no step beyond the wave's";
    }
}

TEST(DriftCorrection, EndsWhereTheInputEnds) {
    const std::vector<StereoFrame> in = tone(100);
    DriftCorrection drift;
    drift.pending = 1000;
    StereoFrame out[256];
    const DriftStep step = correctDrift(drift, in.data(), in.size(), out, 256);
    EXPECT_EQ(step.consumed, 100u);
    // The input ends before the 256-frame buffer is full or the 1000 pending are gone, with one
    // frame taken out per whole interval.
    EXPECT_EQ(step.produced, 100u - 100 / DriftCorrection::interval);
}

}  // namespace

}  // namespace vrc7opl
