/*
 * Plays lists of timed register writes through an ApuSource and judges the samples by their
 * spectrum or their peak, not against stored audio. The CPU's writes go through cardWrites, with a
 * memory reader and an end cycle, and renderWrites turns the result into samples. powerSpectrum
 * makes bins of binHz from a power-of-two run of them, from which the helpers below it read pitch
 * and purity. Time is in CPU cycles on the way in and in frames at oplNativeRate on the way out.
 */
#include "card/apu_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "support/apu_stream.h"

namespace vrc7opl {

namespace {

TEST(ApuSource, MixerFormulasAtLiteralPoints) {
    // The mix is not linear: two pulses at 15 give 0.258, less than twice the 0.149 of one, so a
    // plain sum of the channels would fail here.
    EXPECT_NEAR(apuPulseMix(15, 15), 0.258483, 1e-6);
    EXPECT_NEAR(apuPulseMix(15, 0), 0.149377, 1e-6);
    EXPECT_NEAR(apuTndMix(15, 15, 127), 0.741516, 1e-6);
    EXPECT_EQ(apuPulseMix(0, 0), 0);
    EXPECT_EQ(apuTndMix(0, 0, 0), 0);
}

// The power spectrum of `samples` (a power of two long) through a Blackman-Harris window,
// whose side lobes lie below -92 dB.
std::vector<double> powerSpectrum(const std::vector<float>& samples) {
    const std::size_t n = samples.size();
    std::vector<std::complex<double>> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        x[i] = samples[i] * w;
    }
    // Puts the samples in bit-reversed order, as the in-place passes below need: j counts with its
    // carry running down from the top bit, so for n = 8 it goes 4, 2, 6, 1. Swapping only where i
    // < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Each pass joins pairs of transforms of len / 2 points into one of len; with an n that is no
    // power of two the indices could run past the end.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const auto turn = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < len / 2; ++k, w *= turn) {
                const auto u = x[i + k];
                const auto v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> power(n / 2);
    // The upper half of a real signal's spectrum mirrors the lower. The powers stay unscaled, so
    // they only mean something against each other.
    for (std::size_t i = 0; i < n / 2; ++i) power[i] = std::norm(x[i]);
    return power;
}

constexpr std::size_t analysed = 1 << 16;
// About 0.76 Hz: 49,716 / 65,536.
constexpr double binHz = static_cast<double>(oplNativeRate) / analysed;

// `analysed` samples of the source after the CPU's writes at cycle 0 and a settling time.
std::vector<float> renderAfter(const std::vector<ApuWrite>& cpu, std::size_t settle = 4096,
                               std::function<std::uint8_t(std::uint16_t)> memory = nullptr) {
    if (!memory) memory = [](std::uint16_t) { return std::uint8_t{0}; };
    // The rendered frames as CPU cycles, with 100 frames to spare; the product needs more than 32
    // bits.
    const std::uint64_t end = (settle + analysed + 100) * std::uint64_t{ntscCpuHz} / oplNativeRate;
    ApuSource source;
    const auto all = renderWrites(source, cardWrites(cpu, memory, end), settle + analysed);
    return {all.begin() + static_cast<std::ptrdiff_t>(settle), all.end()};
}

bool nearHarmonic(double f, double hz, double bins) {
    // Below half of `hz` the nearest multiple is 0, which must not count as a harmonic: it is the
    // DC end.
    const double nearest = std::round(f / hz) * hz;
    return nearest > 0 && std::abs(f - nearest) <= bins * binHz;
}

// The share of the spectrum's power within 6 bins of the multiples of `hz`.
double harmonicShare(const std::vector<double>& power, double hz) {
    double total = 0, harmonic = 0;
    for (std::size_t i = 1; i < power.size(); ++i) {
        total += power[i];
        // 6 bins hold the whole main lobe of the window, which reaches 4 bins to either side of a
        // line.
        if (nearHarmonic(static_cast<double>(i) * binHz, hz, 6)) harmonic += power[i];
    }
    return harmonic / total;
}

double peakHz(const std::vector<double>& power) {
    // The search skips DC, but the distance is taken from begin() so that it stays the bin's
    // number.
    return static_cast<double>(std::max_element(power.begin() + 1, power.end()) - power.begin()) *
           binHz;
}

TEST(ApuSource, EachChannelsPitchFollowsItsTimer) {
    const double cpu = ntscCpuHz;
    struct Case {
        const char* channel;
        std::vector<ApuWrite> writes;
        // Worked out from the CPU clock: a pulse takes 16 × (timer + 1) cycles a period, so timer
        // 253 gives about 440 Hz; the triangle takes 32 × (timer + 1).
        double hz;
        bool fundamentalStrongest;
    } cases[] = {
        {"pulse 1",
         {{0, 0x15, 0x01}, {0, 0x00, 0xBF}, {0, 0x01, 0x08}, {0, 0x02, 253}, {0, 0x03, 0x08}},
         cpu / (16 * 254),
         true},
        {"pulse 2",
         {{0, 0x15, 0x02}, {0, 0x04, 0x7F}, {0, 0x05, 0x08}, {0, 0x06, 0x40}, {0, 0x07, 0x09}},
         cpu / (16 * 0x141),
         true},
        {"triangle",
         {{0, 0x15, 0x04}, {0, 0x08, 0xFF}, {0, 0x0A, 126}, {0, 0x0B, 0x08}},
         cpu / (32 * 127),
         true},
        // Mode 1 repeats its 93 steps: lines at the multiples of the repeat's rate only.
        {"noise",
         {{0, 0x15, 0x08}, {0, 0x0C, 0x3F}, {0, 0x0E, 0x84}, {0, 0x0F, 0x08}},
         cpu / (64 * 93),
         false},
        // A looped one-byte sample of 0x0F: four bits up, four down.
        {"dmc",
         {{0, 0x10, 0x40}, {0, 0x11, 0x40}, {0, 0x13, 0x00}, {0, 0x15, 0x10}},
         cpu / (428 * 8),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        const auto power = powerSpectrum(
            renderAfter(c.writes, 4096, [](std::uint16_t) { return std::uint8_t{0x0F}; }));
        EXPECT_GT(harmonicShare(power, c.hz), 0.999);
        // For the noise any multiple of the repeat's rate may be the loudest, so only its harmonic
        // share is checked.
        if (c.fundamentalStrongest) {
            EXPECT_NEAR(peakHz(power), c.hz, 2 * binHz);
        }
    }
}

TEST(ApuSource, RegionRegisterTakesThePalClock) {
    const std::vector<ApuWrite> writes = {{0, apu::region, 1}, {0, 0x15, 0x01}, {0, 0x00, 0xBF},
                                          {0, 0x01, 0x08},     {0, 0x02, 253},  {0, 0x03, 0x08},
                                          {0, 0x0E, 0x00}};
    const std::size_t frames = 4096 + analysed;
    // The end has to be counted in PAL cycles too, as the stream runs on that clock.
    const std::uint64_t end = (frames + 100) * std::uint64_t{palCpuHz} / oplNativeRate;
    ApuSource source;
    const auto all = renderWrites(
        source,
        cardWrites(
            writes, [](std::uint16_t) { return std::uint8_t{0}; }, end, ApuRegion::Pal),
        frames, ApuRegion::Pal);
    const auto power = powerSpectrum({all.begin() + 4096, all.end()});
    // At the NTSC clock the same timer would sound about 31 Hz higher, far outside the 1.5 Hz
    // allowed.
    EXPECT_NEAR(peakHz(power), palCpuHz / (16.0 * 254), 2 * binHz);
}

TEST(ApuSource, NarrowPulseAt4KhzLeavesNoAliasAboveMinus60Db) {
    // 12.5 %, timer 27: 3995.9 Hz, its 7th harmonic and up past the card's Nyquist frequency.
    const std::vector<ApuWrite> writes = {
        {0, 0x15, 0x01}, {0, 0x00, 0x3F}, {0, 0x01, 0x08}, {0, 0x02, 27}, {0, 0x03, 0x08}};
    const auto power = powerSpectrum(renderAfter(writes));
    const double tone = ntscCpuHz / (16.0 * 28);
    const double fundamental = *std::max_element(power.begin() + 1, power.end());
    EXPECT_NEAR(peakHz(power), tone, 2 * binHz);
    // The loudest line in the audible band that is not a harmonic of the tone.
    double alias = 0;
    for (std::size_t i = 1; i < power.size(); ++i) {
        const double f = static_cast<double>(i) * binHz;
        // A harmonic past the Nyquist frequency would fold to a place between the true ones: the
        // 9th, near 35.96 kHz, to about 13.76 kHz, between the 3rd and the 4th.
        if (f < 20 || f > 20000 || nearHarmonic(f, tone, 8)) continue;
        alias = std::max(alias, power[i]);
    }
    const double db = 10 * std::log10(alias / fundamental);
    RecordProperty("alias_db", std::to_string(db));
    EXPECT_LE(db, -60);
}

TEST(ApuSource, ChannelsDisabledThroughStatusFallSilent) {
    const std::vector<ApuWrite> writes = {
        {0, 0x15, 0x1F}, {0, 0x00, 0xBF}, {0, 0x02, 200},  {0, 0x03, 0x08},
        {0, 0x04, 0x7F}, {0, 0x06, 150},  {0, 0x07, 0x08}, {0, 0x08, 0xFF},
        {0, 0x0A, 100},  {0, 0x0B, 0x08}, {0, 0x0C, 0x3F}, {0, 0x0E, 0x03},
        {0, 0x0F, 0x08}, {0, 0x10, 0x0F}, {0, 0x13, 0x02}, {60000, 0x15, 0x00},
    };
    const std::uint64_t end = ntscCpuHz;
    ApuSource source;
    const auto out =
        renderWrites(source,
                     cardWrites(
                         writes, [](std::uint16_t a) { return std::uint8_t(a * 73); }, end),
                     oplNativeRate);
    // The largest absolute sample between two times in seconds. The write that disables the
    // channels comes at cycle 60000, about 0.034 s, so the first window below ends before it and
    // the second starts well after it.
    const auto peak = [&](double from, double to) {
        float m = 0;
        for (auto i = static_cast<std::size_t>(from * oplNativeRate);
             i < static_cast<std::size_t>(to * oplNativeRate); ++i) {
            m = std::max(m, std::abs(out[i]));
        }
        return m;
    };
    // Shows that the channels did sound; without it a source that is mute throughout would pass.
    EXPECT_GT(peak(0.005, 0.03), 3000);
    EXPECT_LT(peak(0.1, 1.0), 0.01);
}

}  // namespace

}  // namespace vrc7opl
