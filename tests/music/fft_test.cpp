#include "music/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "game/random.h"

namespace {

using Complex = std::complex<float>;

std::vector<Complex> noise(size_t n, uint64_t seed) {
    std::vector<Complex> x(n);
    uint64_t state = seed;
    for (Complex& v : x) v = {2.0f * rng::uniform(state) - 1.0f, 2.0f * rng::uniform(state) - 1.0f};
    return x;
}

// Bin k of the double-precision DFT, sum over j of x_j exp(-2 pi i j k / n).
std::complex<double> dftBin(const std::vector<Complex>& x, const std::vector<std::complex<double>>& twiddles,
                            size_t k) {
    const size_t n = x.size();
    std::complex<double> sum = 0.0;
    for (size_t j = 0; j < n; ++j)
        sum += std::complex<double>(x[j].real(), x[j].imag()) * twiddles[(j * k) % n];
    return sum;
}

TEST(Fft, MatchesDoublePrecisionDft) {
    for (size_t n : {8u, 2048u, 16384u}) {
        SCOPED_TRACE(n);
        const std::vector<Complex> input = noise(n, n);
        std::vector<Complex> out = input;
        fft(out);

        std::vector<std::complex<double>> twiddles(n);
        for (size_t m = 0; m < n; ++m) twiddles[m] = std::polar(1.0, -2.0 * M_PI * m / n);
        // RMS magnitude of the transform, by Parseval: sqrt(sum |x|^2).
        double energy = 0.0;
        for (const Complex& v : input) energy += std::norm(std::complex<double>(v.real(), v.imag()));
        const double rms = std::sqrt(energy);

        // Every bin of the short transforms, a spread of bins (both ends included) of the long one.
        // The twiddle recurrence lets single bins stray a little further than the RMS error.
        std::vector<size_t> bins;
        for (size_t k = 0; k < n; k += n <= 2048 ? 1 : 29) bins.push_back(k);
        bins.push_back(n - 1);
        double worst = 0.0, squares = 0.0;
        for (size_t k : bins) {
            const double error = std::abs(dftBin(input, twiddles, k) - std::complex<double>(out[k]));
            worst = std::max(worst, error);
            squares += error * error;
        }
        EXPECT_LE(std::sqrt(squares / bins.size()), 1e-4 * rms);
        EXPECT_LE(worst, 3e-4 * rms);
    }
}

TEST(Fft, LengthsZeroAndOneStayUnchanged) {
    std::vector<Complex> empty;
    fft(empty);
    EXPECT_TRUE(empty.empty());
    std::vector<Complex> one = {{0.25f, -2.0f}};
    fft(one);
    EXPECT_EQ(one[0], Complex(0.25f, -2.0f));
}

} // namespace
