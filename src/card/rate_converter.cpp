#include "card/rate_converter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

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

std::int16_t toSample(float v) {
    const float clamped = std::clamp(v, -32768.0F, 32767.0F);
#if defined(__SSE2__)
    return static_cast<std::int16_t>(_mm_cvtss_si32(_mm_set_ss(clamped)));
#else
    return static_cast<std::int16_t>(std::lrint(clamped));
#endif
}

// One output frame's filter: its two neighbouring table rows, the fraction between them, its
// first input frame on each side, and whether the two sides are the same over all its taps.
struct OutputTaps {
    const float* row;
    float fraction;
    const float* left;
    const float* right;
};

// The largest cycle of filters kept (1 MiB: 48,000 Hz needs 4,000 filters, 44,100 Hz 1,225).
constexpr std::size_t mostCycleFloats = std::size_t{1} << 18;

// An output's sum in eight lanes, lane i adding taps i, i + 8, ...; then the lanes in one
// fixed order. Every way of adding eight lanes (two SSE2 registers, one AVX register, one by
// one) gives the same samples, so the file does not depend on the machine.
constexpr int lanes = 8;

#if defined(__SSE2__)
struct Sse2Lanes {
    struct V {
        __m128 low;
        __m128 high;
    };
    static V zero() { return {_mm_setzero_ps(), _mm_setzero_ps()}; }
    static V load(const float* p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
    static V broadcast(float x) { return {_mm_set1_ps(x), _mm_set1_ps(x)}; }
    static V add(V a, V b) { return {_mm_add_ps(a.low, b.low), _mm_add_ps(a.high, b.high)}; }
    static V sub(V a, V b) { return {_mm_sub_ps(a.low, b.low), _mm_sub_ps(a.high, b.high)}; }
    static V mul(V a, V b) { return {_mm_mul_ps(a.low, b.low), _mm_mul_ps(a.high, b.high)}; }
    static void store(V a, float* p) {
        _mm_storeu_ps(p, a.low);
        _mm_storeu_ps(p + 4, a.high);
    }
};
using PortableLanes = Sse2Lanes;
#else
struct ScalarLanes {
    struct V {
        float v[lanes];
    };
    template <typename Op>
    static V each(V a, V b, Op op) {
        V r;
        for (int i = 0; i < lanes; ++i) r.v[i] = op(a.v[i], b.v[i]);
        return r;
    }
    static V zero() { return {}; }
    static V load(const float* p) {
        V r;
        std::copy(p, p + lanes, r.v);
        return r;
    }
    static V broadcast(float x) {
        V r;
        std::fill(r.v, r.v + lanes, x);
        return r;
    }
    static V add(V a, V b) { return each(a, b, std::plus<float>()); }
    static V sub(V a, V b) { return each(a, b, std::minus<float>()); }
    static V mul(V a, V b) { return each(a, b, std::multiplies<float>()); }
    static void store(V a, float* p) { std::copy(a.v, a.v + lanes, p); }
};
using PortableLanes = ScalarLanes;
#endif

float sumOfLanes(const float* x) {
    const float s0 = x[0] + x[4];
    const float s1 = x[1] + x[5];
    const float s2 = x[2] + x[6];
    const float s3 = x[3] + x[7];
    return (s0 + s1) + (s2 + s3);
}

// Each output's sums run in one fixed order, so its samples do not depend on how many are
// worked on together; working on several at once only keeps the adder busy, where one
// output's chain of sums would wait on each add in turn. Where both sides are the same (as
// the card's mono cores make them), one side is summed and copied.
constexpr int interleavedOutputs = 4;

// Always inlined, so AVX values never cross a call: the ABI note GCC gives for the AVX
// instance does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// The filter between two table rows, at `fraction` of the way: the first step of every output's
// sums, and the whole of a cycle's filter.
template <typename Ops>
[[gnu::always_inline]] inline void betweenRows(const float* row0, const typename Ops::V& fraction,
                                               typename Ops::V& filter) {
    constexpr int width = 2 * RateConverter::halfTaps;
    const typename Ops::V r0 = Ops::load(row0);
    filter = Ops::add(r0, Ops::mul(fraction, Ops::sub(Ops::load(row0 + width), r0)));
}

// `Interpolated`: each output's row is its filter already, from the cycle.
template <typename Ops, int N, bool Stereo, bool Interpolated>
[[gnu::always_inline]] inline void interpolateWith(const OutputTaps* taps, std::int16_t* stereo) {
    constexpr int width = 2 * RateConverter::halfTaps;
    static_assert(width % lanes == 0);
    using V = typename Ops::V;
    V left[N];
    V right[N];
    V fraction[N];
    for (int k = 0; k < N; ++k) {
        left[k] = right[k] = Ops::zero();
        fraction[k] = Ops::broadcast(taps[k].fraction);
    }
    for (int j = 0; j < width; j += lanes) {
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) {
            V c;
            if constexpr (Interpolated)
                c = Ops::load(taps[k].row + j);
            else
                betweenRows<Ops>(taps[k].row + j, fraction[k], c);
            left[k] = Ops::add(left[k], Ops::mul(c, Ops::load(taps[k].left + j)));
            if constexpr (Stereo)
                right[k] = Ops::add(right[k], Ops::mul(c, Ops::load(taps[k].right + j)));
        }
    }
    for (int k = 0; k < N; ++k) {
        float sums[lanes];
        Ops::store(left[k], sums);
        stereo[2 * k] = toSample(sumOfLanes(sums));
        if constexpr (Stereo) Ops::store(right[k], sums);
        stereo[2 * k + 1] = toSample(sumOfLanes(sums));
    }
}
#pragma GCC diagnostic pop

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// AVX, where the CPU has it (checked once): the eight lanes in one register. GCC only: clang
// checks the shared kernel outside the AVX target and refuses it (it builds only the fuzzers).
#define VRC7OPL_AVX [[gnu::target("avx")]]
struct AvxLanes {
    using V = __m256;
    VRC7OPL_AVX static V zero() { return _mm256_setzero_ps(); }
    VRC7OPL_AVX static V load(const float* p) { return _mm256_loadu_ps(p); }
    VRC7OPL_AVX static V broadcast(float x) { return _mm256_set1_ps(x); }
    VRC7OPL_AVX static V add(V a, V b) { return _mm256_add_ps(a, b); }
    VRC7OPL_AVX static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    VRC7OPL_AVX static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    VRC7OPL_AVX static void store(V a, float* p) { _mm256_storeu_ps(p, a); }
};

template <int N, bool Stereo, bool Interpolated>
VRC7OPL_AVX [[gnu::flatten]] void interpolateAvx(const OutputTaps* taps, std::int16_t* stereo) {
    interpolateWith<AvxLanes, N, Stereo, Interpolated>(taps, stereo);
}

const bool cpuHasAvx = __builtin_cpu_supports("avx");
#else
constexpr bool cpuHasAvx = false;
template <int N, bool Stereo, bool Interpolated>
void interpolateAvx(const OutputTaps*, std::int16_t*) {}
#endif

template <int N, bool Stereo, bool Interpolated>
void interpolate(const OutputTaps* taps, std::int16_t* stereo) {
    if (cpuHasAvx)
        interpolateAvx<N, Stereo, Interpolated>(taps, stereo);
    else
        interpolateWith<PortableLanes, N, Stereo, Interpolated>(taps, stereo);
}

template <bool Stereo, bool Interpolated>
void interpolateSome(const OutputTaps* taps, int count, std::int16_t* stereo) {
    if (count == interleavedOutputs) {
        interpolate<interleavedOutputs, Stereo, Interpolated>(taps, stereo);
        return;
    }
    for (int k = 0; k < count; ++k) interpolate<1, Stereo, Interpolated>(&taps[k], stereo + 2 * k);
}

template <bool Interpolated>
void interpolateSome(bool stereo, const OutputTaps* taps, int count, std::int16_t* out) {
    if (stereo)
        interpolateSome<true, Interpolated>(taps, count, out);
    else
        interpolateSome<false, Interpolated>(taps, count, out);
}

// Where output remainder `remainder` (of outputRate) lies between the table's rows.
std::pair<int, float> rowAndFraction(std::int64_t remainder, int outputRate) {
    const double phase =
        static_cast<double>(remainder) * (static_cast<double>(RateConverter::phases) / outputRate);
    const int p = std::min(static_cast<int>(phase), RateConverter::phases - 1);
    return {p, static_cast<float>(phase - p)};
}
}  // namespace

std::unique_ptr<RateConverter> RateConverter::create(int outputRate, Stretches stretches) {
    if (outputRate < minimumRate || outputRate > maximumRate) return nullptr;
    return std::unique_ptr<RateConverter>(new RateConverter(outputRate, stretches));
}

RateConverter::RateConverter(int outputRate, Stretches stretches)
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
    const std::int64_t step = std::gcd<std::int64_t>(outputRate, oplNativeRate);
    const auto cycleRows = static_cast<std::size_t>(outputRate / step);
    if (stretches == Stretches::Long && cycleRows * taps <= mostCycleFloats) {
        cycleStep_ = step;
        cycle_.resize(cycleRows * taps);
        for (std::size_t r = 0; r < cycleRows; ++r) {
            const auto [p, fraction] =
                rowAndFraction(static_cast<std::int64_t>(r) * step, outputRate);
            const float* row = &table_[static_cast<std::size_t>(p * taps)];
            for (int j = 0; j < taps; j += lanes) {
                PortableLanes::V filter;
                betweenRows<PortableLanes>(row + j, PortableLanes::broadcast(fraction), filter);
                PortableLanes::store(filter, &cycle_[r * taps + static_cast<std::size_t>(j)]);
            }
        }
    }
    // Silence before the first sample, so that output 0 has all its taps.
    left_.assign(static_cast<std::size_t>(halfTaps), 0.0F);
    right_ = left_;
    inputBase_ = -halfTaps;
}

void RateConverter::put(const std::int16_t* stereo, std::size_t frames) {
    const std::int64_t first = inputBase_ + static_cast<std::int64_t>(left_.size());
    for (std::size_t i = 0; i < frames; ++i) {
        left_.push_back(stereo[2 * i]);
        right_.push_back(stereo[2 * i + 1]);
        if (stereo[2 * i] != stereo[2 * i + 1]) lastUnequal_ = first + static_cast<std::int64_t>(i);
    }
}

void RateConverter::finish() {
    if (inputEnd_ >= 0) return;
    inputEnd_ = inputBase_ + static_cast<std::int64_t>(left_.size());
    if (passThrough_) return;
    left_.insert(left_.end(), static_cast<std::size_t>(halfTaps), 0.0F);
    right_.insert(right_.end(), static_cast<std::size_t>(halfTaps), 0.0F);
}

std::size_t RateConverter::take(std::int16_t* stereo, std::size_t maxFrames) {
    if (passThrough_) {
        const std::size_t n = std::min(maxFrames, left_.size());
        for (std::size_t i = 0; i < n; ++i) {
            stereo[2 * i] = static_cast<std::int16_t>(left_[i]);
            stereo[2 * i + 1] = static_cast<std::int16_t>(right_[i]);
        }
        left_.erase(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(n));
        right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    const std::int64_t available = inputBase_ + static_cast<std::int64_t>(left_.size());
    // Output n lies at input n * oplNativeRate / outputRate: its whole part and remainder move
    // on by these each output.
    const std::int64_t wholeStep = oplNativeRate / outputRate_;
    const std::int64_t remainderStep = oplNativeRate % outputRate_;
    std::size_t made = 0;
    while (made < maxFrames) {
        OutputTaps taps[interleavedOutputs];
        int count = 0;
        std::int64_t whole = nextWhole_;
        std::int64_t remainder = nextRemainder_;
        const std::int64_t firstTap = whole - halfTaps + 1;
        for (; count < interleavedOutputs && made + static_cast<std::size_t>(count) < maxFrames;
             ++count) {
            if (inputEnd_ >= 0 && whole >= inputEnd_) break;
            if (whole + halfTaps >= available) break;
            const auto at = static_cast<std::size_t>(whole - halfTaps + 1 - inputBase_);
            if (cycleStep_ > 0) {
                const auto r = static_cast<std::size_t>(remainder / cycleStep_);
                taps[count] = {&cycle_[r * 2 * halfTaps], 0.0F, &left_[at], &right_[at]};
            } else {
                const auto [p, fraction] = rowAndFraction(remainder, outputRate_);
                taps[count] = {&table_[static_cast<std::size_t>(p * 2 * halfTaps)], fraction,
                               &left_[at], &right_[at]};
            }
            whole += wholeStep;
            remainder += remainderStep;
            if (remainder >= outputRate_) {
                remainder -= outputRate_;
                ++whole;
            }
        }
        if (count == 0) break;
        std::int16_t* out = stereo + 2 * made;
        const bool stereo = firstTap <= lastUnequal_;
        if (cycleStep_ > 0)
            interpolateSome<true>(stereo, taps, count, out);
        else
            interpolateSome<false>(stereo, taps, count, out);
        made += static_cast<std::size_t>(count);
        nextOutput_ += count;
        nextWhole_ = whole;
        nextRemainder_ = remainder;
    }
    // Keep only the frames later outputs still need.
    const std::int64_t needed = nextWhole_ - halfTaps + 1;
    const auto stale = static_cast<std::size_t>(std::max<std::int64_t>(0, needed - inputBase_));
    if (stale >= trimFrames) {
        left_.erase(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(stale));
        right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(stale));
        inputBase_ += static_cast<std::int64_t>(stale);
    }
    return made;
}

}  // namespace vrc7opl
