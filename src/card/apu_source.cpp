#include "card/apu_source.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace vrc7opl {

namespace {

constexpr int stepTaps = ApuSource::stepTaps;
constexpr int stepPhases = ApuSource::stepPhases;
using StepTable = ApuSource::StepTable;
constexpr std::size_t blockFrames = 1024;

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The band-limited unit step, as the differences between successive samples: a Kaiser-windowed
// sinc with its cut-off at the card's Nyquist frequency, integrated. Flat to 19.6 kHz and down
// 80 dB from 30 kHz, so that what folds back below 19.6 kHz is 80 dB down. Row p is a step
// p/stepPhases of a sample after the sample before the row's first tap.
StepTable makeStepTable() {
    constexpr double half = ApuSource::latencyFrames;
    constexpr double beta = 7.86;
    constexpr int fine = 4;  // integration points per phase step
    constexpr int points = stepTaps * stepPhases * fine;
    const double dx = 1.0 / (stepPhases * fine);
    // The step's rise S(x) on x = -half + i * dx, by the trapezoid rule.
    std::vector<double> rise(points + 1, 0.0);
    const auto impulse = [&](double x) {
        const double u = x / half;
        const double window = besselI0(beta * std::sqrt(std::max(0.0, 1 - u * u))) / besselI0(beta);
        const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        return sinc * window;
    };
    double previous = impulse(-half);
    for (int i = 1; i <= points; ++i) {
        const double value = impulse(-half + i * dx);
        rise[i] = rise[i - 1] + (previous + value) * dx / 2;
        previous = value;
    }
    for (double& r : rise) r /= rise[points];

    StepTable table{};
    for (int p = 0; p < stepPhases; ++p) {
        // Tap k is the sample at 1 + k - p/stepPhases after the step, counted from -half.
        double before = 0;
        for (int k = 0; k < stepTaps; ++k) {
            const double now = rise[((k + 1) * stepPhases - p) * fine];
            table[p][k] = static_cast<float>(now - before);
            before = now;
        }
        table[p][stepTaps - 1] += static_cast<float>(1 - before);
    }
    return table;
}

const StepTable& stepTable() {
    static const StepTable table = makeStepTable();
    return table;
}

// First-order filter coefficients at the card's rate.
float highPassFactor(double hz) {
    const double rc = 1 / (2 * std::numbers::pi * hz);
    return static_cast<float>(rc / (rc + 1.0 / oplNativeRate));
}
float lowPassFactor(double hz) {
    const double rc = 1 / (2 * std::numbers::pi * hz);
    const double dt = 1.0 / oplNativeRate;
    return static_cast<float>(dt / (rc + dt));
}

// The mixer on every change of a channel, so cheaply: the pulses' sums from a table, and the
// other three's formula in one division.
double mixerLevel(const ApuOutputs& o) {
    static const auto pulses = [] {
        std::array<double, 31> table{};
        for (int sum = 0; sum < 31; ++sum) table[sum] = apuPulseMix(sum, 0);
        return table;
    }();
    const double tnd = o.triangle * (1 / 8227.0) + o.noise * (1 / 12241.0) + o.dmc * (1 / 22638.0);
    return pulses[o.pulse1 + o.pulse2] + 159.79 * tnd / (1 + 100 * tnd);
}

}  // namespace

double apuPulseMix(int pulse1, int pulse2) {
    const int sum = pulse1 + pulse2;
    return sum == 0 ? 0 : 95.88 / (8128.0 / sum + 100);
}

double apuTndMix(int triangle, int noise, int dmc) {
    const double sum = triangle / 8227.0 + noise / 12241.0 + dmc / 22638.0;
    return sum == 0 ? 0 : 159.79 / (1 / sum + 100);
}

ApuSource::ApuSource(ApuRegion region)
    : apu_(region, DmcFeed::Started),
      steps_(&stepTable()),
      deltas_(blockFrames + stepTaps + 1, 0.0f) {
    outputs_ = apu_.outputs();
    mixed_ = static_cast<float>(mixerLevel(outputs_));
    // As if it had always been so: no click at the start.
    level_ = mixed_;
    highPass90In_ = mixed_;
}

std::uint64_t ApuSource::cycleAt(std::int64_t sample) const {
    const auto samples = static_cast<std::uint64_t>(sample - originSample_);
    return originCycle_ + samples * static_cast<std::uint64_t>(cpuHz(apu_.region())) /
                              static_cast<std::uint64_t>(oplNativeRate);
}

void ApuSource::addStep(std::uint64_t cycle, float delta) {
    const std::uint64_t hz = static_cast<std::uint64_t>(cpuHz(apu_.region()));
    const std::uint64_t scaled = (cycle - originCycle_) * static_cast<std::uint64_t>(oplNativeRate);
    std::uint64_t whole = scaled / hz;
    std::uint64_t phase = ((scaled % hz) * stepPhases + hz / 2) / hz;
    if (phase == stepPhases) {
        phase = 0;
        ++whole;
    }
    // The first tap is the sample after the one the step lies in; a write's cycle lies within
    // the sample before position_.
    const std::int64_t first = originSample_ + static_cast<std::int64_t>(whole) + 1 - position_;
    float* at = deltas_.data() + first;
    const auto& taps = (*steps_)[phase];
    for (int k = 0; k < stepTaps; ++k) at[k] += delta * taps[k];
}

void ApuSource::noteOutputs() {
    const ApuOutputs now = apu_.outputs();
    if (now == outputs_) return;
    outputs_ = now;
    const auto mixed = static_cast<float>(mixerLevel(now));
    addStep(apu_.cycle(), mixed - mixed_);
    mixed_ = mixed;
}

void ApuSource::write(std::uint16_t reg, std::uint8_t value) {
    if (reg == apu::region) {
        // A new CPU clock: the time line restarts here.
        originSample_ = position_;
        originCycle_ = apu_.cycle();
    }
    apu_.write(reg, value);
    noteOutputs();
}

void ApuSource::render(float* out, std::size_t frames) {
    static const float highPass90 = highPassFactor(90);
    static const float highPass440 = highPassFactor(440);
    static const float lowPass = lowPassFactor(14000);
    while (frames > 0) {
        const std::size_t block = std::min(frames, blockFrames);
        const std::uint64_t end = cycleAt(position_ + static_cast<std::int64_t>(block));
        while (apu_.cycle() < end) {
            apu_.step(end);
            noteOutputs();
        }
        for (std::size_t i = 0; i < block; ++i) {
            level_ += deltas_[i];
            const auto x = static_cast<float>(level_);
            const float high90 = highPass90 * (highPass90Out_ + x - highPass90In_);
            highPass90In_ = x;
            const float high440 = highPass440 * (highPass440Out_ + high90 - highPass90Out_);
            highPass90Out_ = high90;
            highPass440Out_ = high440;
            lowPassOut_ += lowPass * (high440 - lowPassOut_);
            out[i] = lowPassOut_ * apuOutputScale;
        }
        // The steps' tails move to the front.
        std::copy(deltas_.begin() + static_cast<std::ptrdiff_t>(block),
                  deltas_.begin() + static_cast<std::ptrdiff_t>(block + stepTaps + 1),
                  deltas_.begin());
        std::fill(deltas_.begin() + stepTaps + 1, deltas_.end(), 0.0f);
        position_ += static_cast<std::int64_t>(block);
        out += block;
        frames -= block;
    }
}

}  // namespace vrc7opl
