// Test helpers: sine sources and single-bin DFT gain measurement for the unit tests.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace vesperine::test {

inline std::vector<float> sine(double hz, double sampleRate, float amplitude, int n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / sampleRate));
    return v;
}

// DFT of v[first .. first + count) at one frequency.
inline std::complex<double> dftBin(const std::vector<float>& v, int first, int count, double hz,
                                   double sampleRate) {
    std::complex<double> sum = 0;
    for (int i = 0; i < count; ++i) {
        const double w = -2.0 * M_PI * hz * (first + i) / sampleRate;
        sum += static_cast<double>(v[static_cast<size_t>(first + i)]) *
               std::complex<double>(std::cos(w), std::sin(w));
    }
    return sum;
}

// Magnitude response at `hz` of a block process, measured from a settled sine: the DFT of
// the output over a whole number of cycles divided by that of the input.
template <class Process>
double measuredGain(Process&& process, double hz, double sampleRate, float amplitude,
                    int settle = 40000) {
    const int cycles = std::max(8, static_cast<int>(std::lround(16384.0 * hz / sampleRate)));
    const int count = static_cast<int>(std::lround(cycles * sampleRate / hz));
    const std::vector<float> in = sine(hz, sampleRate, amplitude, settle + count);
    std::vector<float> out(in.size());
    process(in.data(), out.data(), static_cast<int>(in.size()));
    return std::abs(dftBin(out, settle, count, hz, sampleRate)) /
           std::abs(dftBin(in, settle, count, hz, sampleRate));
}

}  // namespace vesperine::test
