#pragma once

// Measures for comparing two renders of the same music by ear's terms: how alike their
// loudness moves, and how their sound spreads over the octaves.

#include <vector>

namespace vrc7opl {

namespace test {

// Pearson correlation of the two signals' RMS envelopes in windows of `window` samples, over
// the shorter one's length.
double envelopeCorrelation(const std::vector<double>& a, const std::vector<double>& b,
                           std::size_t window);

// Centre frequencies of the octave bands below: 62.5 Hz to 16 kHz.
std::vector<double> octaveBandCentres();

// Each octave band's level, in dB against the whole signal's level (so two renders at
// different gains compare): second-order band-pass filters, one octave wide.
std::vector<double> octaveBandLevels(const std::vector<double>& samples, int rate);

}  // namespace test

}  // namespace vrc7opl
