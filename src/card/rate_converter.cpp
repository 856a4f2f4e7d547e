#include "card/rate_converter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "card/emulated_card.h"

namespace vrc7opl {

namespace {
constexpr int minimumRate = 8000;
constexpr int maximumRate = 384000;
// Pass band up to 92% of the lower Nyquist frequency; the Kaiser window's beta sets the stop
// band near -80 dB at 64 taps.
constexpr double passFraction = 0.92;
constexpr double kaiserBeta = 8.0;
constexpr std::size_t trimFrames = 4096;

double besselI0(double x) {
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

double kaiser(double t, double halfWidth) {
    const double r = t / halfWidth;
    if (r <= -1 || r >= 1) return 0;
    return besselI0(kaiserBeta * std::sqrt(1 - r * r)) / besselI0(kaiserBeta);
}

double sinc(double x) {
    if (x == 0) return 1;
    return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

std::int16_t toSample(double v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

// One output frame's filter: its two neighbouring table rows, the fraction between them, and
// its first input frame.
struct OutputTaps {
    const float* row;
    float fraction;
    const float* input;
};

// Each output's sums run tap by tap in one fixed order, so its samples do not depend on how
// many are worked on together; working on several at once only keeps the adder busy, where
// one output's chain of sums would wait on each add in turn.
constexpr int interleavedOutputs = 4;

template <int N>
void interpolate(const OutputTaps* taps, std::int16_t* stereo) {
    constexpr int width = 2 * RateConverter::halfTaps;
    float left[N] = {};
    float right[N] = {};
    for (int j = 0; j < width; ++j) {
        // Unrolled, the sums stay in registers.
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) {
            const float* row0 = taps[k].row;
            const float* row1 = row0 + width;
            const float c = row0[j] + taps[k].fraction * (row1[j] - row0[j]);
            left[k] += c * taps[k].input[2 * j];
            right[k] += c * taps[k].input[2 * j + 1];
        }
    }
    for (int k = 0; k < N; ++k) {
        stereo[2 * k] = toSample(left[k]);
        stereo[2 * k + 1] = toSample(right[k]);
    }
}
}  // namespace

std::unique_ptr<RateConverter> RateConverter::create(int outputRate) {
    if (outputRate < minimumRate || outputRate > maximumRate) return nullptr;
    return std::unique_ptr<RateConverter>(new RateConverter(outputRate));
}

RateConverter::RateConverter(int outputRate)
    : outputRate_(outputRate), passThrough_(outputRate == oplNativeRate) {
    if (passThrough_) return;
    constexpr int taps = 2 * halfTaps;
    // Cut-off in cycles per input sample.
    const double cutoff = passFraction * 0.5 * std::min(outputRate, oplNativeRate) / oplNativeRate;
    table_.resize(static_cast<std::size_t>((phases + 1) * taps));
    for (int p = 0; p <= phases; ++p) {
        const double fraction = static_cast<double>(p) / phases;
        double sum = 0;
        float* row = &table_[static_cast<std::size_t>(p * taps)];
        for (int j = 0; j < taps; ++j) {
            // Tap j weighs input frame (floor(position) - halfTaps + 1 + j).
            const double t = (j - halfTaps + 1) - fraction;
            const double h = 2 * cutoff * sinc(2 * cutoff * t) * kaiser(t, halfTaps);
            row[j] = static_cast<float>(h);
            sum += h;
        }
        // Unity gain at DC in every phase.
        for (int j = 0; j < taps; ++j) row[j] = static_cast<float>(row[j] / sum);
    }
    // Silence before the first sample, so that output 0 has all its taps.
    input_.assign(static_cast<std::size_t>(2 * halfTaps), 0.0F);
    inputBase_ = -halfTaps;
}

void RateConverter::put(const std::int16_t* stereo, std::size_t frames) {
    input_.insert(input_.end(), stereo, stereo + 2 * frames);
}

void RateConverter::finish() {
    if (inputEnd_ >= 0) return;
    inputEnd_ = inputBase_ + static_cast<std::int64_t>(input_.size() / 2);
    if (!passThrough_) input_.insert(input_.end(), static_cast<std::size_t>(2 * halfTaps), 0.0F);
}

std::size_t RateConverter::take(std::int16_t* stereo, std::size_t maxFrames) {
    if (passThrough_) {
        const std::size_t n = std::min(maxFrames, input_.size() / 2);
        for (std::size_t i = 0; i < 2 * n; ++i) stereo[i] = static_cast<std::int16_t>(input_[i]);
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(2 * n));
        return n;
    }
    const std::int64_t available = inputBase_ + static_cast<std::int64_t>(input_.size() / 2);
    std::size_t made = 0;
    while (made < maxFrames) {
        OutputTaps taps[interleavedOutputs];
        int count = 0;
        for (; count < interleavedOutputs && made + static_cast<std::size_t>(count) < maxFrames;
             ++count) {
            const std::int64_t numerator = (nextOutput_ + count) * oplNativeRate;
            const std::int64_t whole = numerator / outputRate_;
            if (inputEnd_ >= 0 && whole >= inputEnd_) break;
            if (whole + halfTaps >= available) break;
            const double phase =
                static_cast<double>(numerator % outputRate_) / outputRate_ * phases;
            const int p = std::min(static_cast<int>(phase), phases - 1);
            taps[count].row = &table_[static_cast<std::size_t>(p * 2 * halfTaps)];
            taps[count].fraction = static_cast<float>(phase - p);
            taps[count].input =
                &input_[static_cast<std::size_t>(2 * (whole - halfTaps + 1 - inputBase_))];
        }
        if (count == 0) break;
        std::int16_t* out = stereo + 2 * made;
        if (count == interleavedOutputs)
            interpolate<interleavedOutputs>(taps, out);
        else
            for (int k = 0; k < count; ++k) interpolate<1>(&taps[k], out + 2 * k);
        made += static_cast<std::size_t>(count);
        nextOutput_ += count;
    }
    // Keep only the frames later outputs still need.
    const std::int64_t needed = nextOutput_ * oplNativeRate / outputRate_ - halfTaps + 1;
    const auto stale = static_cast<std::size_t>(std::max<std::int64_t>(0, needed - inputBase_));
    if (stale >= trimFrames) {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(2 * stale));
        inputBase_ += static_cast<std::int64_t>(stale);
    }
    return made;
}

}  // namespace vrc7opl
