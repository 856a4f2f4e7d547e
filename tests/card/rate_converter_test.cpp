#include "card/rate_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "card/emulated_card.h"
#include "support/card_test_support.h"

namespace vrc7opl {

namespace {
using namespace card_test;

// `seconds` of a sine of `hz` at oplNativeRate, starting at `start` seconds, through a
// converter to `rate`, fed in uneven blocks as the render thread does.
Samples convertTone(double hz, double amplitude, double start, double seconds, int rate) {
    auto converter = RateConverter::create(rate);
    const auto total = static_cast<std::size_t>(seconds * oplNativeRate);
    std::vector<std::int16_t> in(2 * total, 0);
    for (std::size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / oplNativeRate;
        const double v =
            t < start ? 0 : amplitude * std::sin(2 * std::numbers::pi * hz * (t - start));
        in[2 * i] = in[2 * i + 1] = static_cast<std::int16_t>(std::lround(v));
    }
    Samples out;
    const auto keep = [&](const std::int16_t* block, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out.push_back(block[2 * i]);
    };
    for (std::size_t at = 0, step = 1; at < total; at += step, step = step * 3 % 997 + 1) {
        converter->put(&in[2 * at], std::min(step, total - at));
        converter->drainTo(keep);
    }
    converter->finish();
    converter->drainTo(keep);
    return out;
}

TEST(RateConverter, KeepsPitchLevelTimeAndLength) {
    for (int rate : {48000, 44100, 96000}) {
        const Samples out = convertTone(1000, 10000, 0.1, 1.0, rate);
        EXPECT_EQ(out.size(), static_cast<std::size_t>(std::ceil(
                                  static_cast<double>(oplNativeRate) * rate / oplNativeRate)))
            << rate;
        EXPECT_NEAR(frequency(slice(out, 0.2, 0.9, rate), rate), 1000, 0.5) << rate;
        EXPECT_NEAR(rms(slice(out, 0.2, 0.9, rate)), 10000 / std::sqrt(2.0), 10) << rate;
        EXPECT_NEAR(onset(out, 2000, rate, 0.0002), 0.1, 0.0005) << rate;
    }
}

TEST(RateConverter, TonesAboveTheOutputNyquistDoNotFoldBack) {
    // 24.4 kHz fits at 49,716 Hz but not at 48 kHz, where it would alias to 23.6 kHz.
    const Samples high = convertTone(24400, 10000, 0, 0.5, 48000);
    EXPECT_LT(decibels(rms(slice(high, 0.1, 0.4, 48000)) / (10000 / std::sqrt(2.0))), -60);
    // Well inside the pass band, nothing is lost.
    const Samples treble = convertTone(15000, 10000, 0, 0.5, 48000);
    EXPECT_NEAR(decibels(rms(slice(treble, 0.1, 0.4, 48000)) / (10000 / std::sqrt(2.0))), 0, 0.1);
}

// The level of the tone at `hz` in `samples` at `rate` (its sine and cosine parts over a whole
// number of its periods), against `amplitude`, in dB: other tones and noise do not count.
double toneLevel(const Samples& samples, double hz, int rate, double amplitude) {
    const std::size_t from = samples.size() / 10;
    const auto periods = std::floor(static_cast<double>(samples.size() * 8 / 10) * hz / rate);
    const auto n = static_cast<std::size_t>(periods * rate / hz);
    double sine = 0;
    double cosine = 0;
    for (std::size_t i = from; i < from + n; ++i) {
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        sine += samples[i] * std::sin(phase);
        cosine += samples[i] * std::cos(phase);
    }
    return decibels(2 * std::hypot(sine, cosine) / static_cast<double>(n) / amplitude);
}

// The filter's figures through the whole converter: the pass band's ripple (the widest
// departure from 0 dB of tones up to 3/4 of the output's Nyquist frequency) and the stop band's
// attenuation (the loudest alias of tones from 6% above it to the input's Nyquist frequency).
// Printed, so that a change of the filter can be measured against them.
TEST(RateConverter, PassBandRippleAndStopBandAttenuation) {
    constexpr double amplitude = 20000;
    for (int rate : {32000, 44100, 48000}) {
        const double nyquist = rate / 2.0;
        double ripple = 0;
        for (double hz = 50; hz <= 0.75 * nyquist; hz += 0.75 * nyquist / 40) {
            const double level =
                toneLevel(convertTone(hz, amplitude, 0, 0.25, rate), hz, rate, amplitude);
            ripple = std::max(ripple, std::abs(level));
        }
        double alias = -200;
        for (double hz = 1.06 * nyquist; hz < 0.99 * oplNativeRate / 2; hz += 250) {
            alias = std::max(alias, toneLevel(convertTone(hz, amplitude, 0, 0.25, rate), rate - hz,
                                              rate, amplitude));
        }
        std::printf("  %d Hz: pass-band ripple %.4f dB", rate, ripple);
        EXPECT_LT(ripple, 0.002) << rate;
        // At 48 kHz all that the chip makes lies below the stop band.
        if (1.06 * nyquist < 0.99 * oplNativeRate / 2) {
            std::printf(", stop-band attenuation %.1f dB", -alias);
            EXPECT_LT(alias, -82) << rate;
        }
        std::printf("\n");
    }
}

// The render thread and the renderer take what is ready in pieces of any size; the samples
// must not depend on them, on either side.
TEST(RateConverter, TheSamplesDoNotDependOnHowTheyAreTaken) {
    constexpr std::size_t frames = 5000;
    std::vector<std::int16_t> in(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        in[2 * i] = static_cast<std::int16_t>(9000 * std::sin(0.05 * static_cast<double>(i)));
        in[2 * i + 1] = static_cast<std::int16_t>((i * 7919 % 20001) - 10000);
    }
    const auto convert = [&](std::size_t takeFrames) {
        auto converter = RateConverter::create(44100);
        converter->put(in.data(), frames);
        converter->finish();
        std::vector<std::int16_t> out;
        std::vector<std::int16_t> block(2 * takeFrames);
        while (std::size_t n = converter->take(block.data(), takeFrames))
            out.insert(out.end(), block.begin(),
                       block.begin() + static_cast<std::ptrdiff_t>(2 * n));
        return out;
    };
    const std::vector<std::int16_t> whole = convert(frames);
    ASSERT_EQ(whole.size(),
              2 * static_cast<std::size_t>(std::ceil(frames * 44100.0 / oplNativeRate)));
    for (std::size_t takeFrames : {1, 3, 5, 1023})
        EXPECT_EQ(convert(takeFrames), whole) << takeFrames;
}

TEST(RateConverter, TheChipsOwnRatePassesUnchanged) {
    auto converter = RateConverter::create(oplNativeRate);
    const std::int16_t in[] = {1, -2, 32767, -32768, 5, 6};
    converter->put(in, 3);
    std::int16_t out[6] = {};
    ASSERT_EQ(converter->take(out, 3), 3U);
    EXPECT_TRUE(std::equal(in, in + 6, out));
    EXPECT_EQ(RateConverter::create(1000), nullptr);
}
}  // namespace

}  // namespace vrc7opl
