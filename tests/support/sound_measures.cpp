/*
 * Reduces sample vectors to a few figures that can be compared where the samples themselves
 * differ. envelopeCorrelation cuts both signals to the shorter length, turns each into a list of
 * window loudnesses and correlates the lists. octaveBandLevels runs the whole signal through one
 * filter per centre, so its results stand in the order of octaveBandCentres. No state outlives a
 * call.
 */
#include "support/sound_measures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrc7opl {

namespace test {

namespace {
// A tail shorter than a window is dropped: length 10 with window 4 gives two values. The window
// must be above 0, or i never advances.
std::vector<double> rmsEnvelope(const std::vector<double>& s, std::size_t length,
                                std::size_t window) {
    std::vector<double> env;
    for (std::size_t i = 0; i + window <= length; i += window) {
        double sum = 0;
        for (std::size_t j = i; j < i + window; ++j) sum += s[j] * s[j];
        env.push_back(std::sqrt(sum / static_cast<double>(window)));
    }
    return env;
}

double meanSquare(const std::vector<double>& s) {
    double sum = 0;
    for (double v : s) sum += v * v;
    return s.empty() ? 0 : sum / static_cast<double>(s.size());
}
}  // namespace

double envelopeCorrelation(const std::vector<double>& a, const std::vector<double>& b,
                           std::size_t window) {
    const std::size_t length = std::min(a.size(), b.size());
    const std::vector<double> x = rmsEnvelope(a, length, window);
    const std::vector<double> y = rmsEnvelope(b, length, window);
    const auto n = static_cast<double>(x.size());
    // One window has no variation to correlate, and none would make the means 0 / 0.
    if (x.size() < 2) return 0;
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    // A constant envelope has zero variance; it gives 0 instead of a division by zero.
    return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}

std::vector<double> octaveBandCentres() {
    std::vector<double> centres;
    // Doubling is exact in binary floating point, so the ninth centre is exactly 16000 and passes
    // the test.
    for (double f = 62.5; f <= 16000; f *= 2) centres.push_back(f);
    return centres;
}

std::vector<double> octaveBandLevels(const std::vector<double>& samples, int rate) {
    const double whole = meanSquare(samples);
    std::vector<double> levels;
    for (double centre : octaveBandCentres()) {
        // A band-pass biquad with 0 dB at the centre and one octave between its -3 dB points.
        const double w0 = 2 * std::numbers::pi * centre / rate;
        // The factor w0 / sin(w0) offsets the narrowing of the band near half the rate. Centres
        // must lie below that half, so 16 kHz needs a rate above 32000.
        const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * 1.0 * w0 / std::sin(w0));
        const double a0 = 1 + alpha;
        const double b0 = alpha / a0, b2 = -alpha / a0;
        const double a1 = -2 * std::cos(w0) / a0, a2 = (1 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, sum = 0;
        for (double x : samples) {
            // The filter's b1 is zero, hence no x1 term.
            const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            sum += y * y;
        }
        const double band = samples.empty() ? 0 : sum / static_cast<double>(samples.size());
        // The tiny offsets keep the logarithm finite; silent or empty input gives 0 dB in each
        // band.
        levels.push_back(10 * std::log10((band + 1e-30) / (whole + 1e-30)));
    }
    return levels;
}

}  // namespace test

}  // namespace vrc7opl
