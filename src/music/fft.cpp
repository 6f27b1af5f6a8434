#include "music/fft.h"

#include <cmath>

FftPlan::FftPlan(size_t length) : n(length) {
    if (n < 2) return;
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) swaps.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
    }
    // Each stage's twiddles come from a recurrence: w starts at 1 and is multiplied by
    // the stage factor after each butterfly. Every block of a stage repeats the same
    // sequence, so it is kept rather than recomputed per block.
    twiddles.reserve(n);
    for (size_t len = 2; len <= n; len <<= 1) {
        const float angle = -2.0f * static_cast<float>(M_PI) / static_cast<float>(len);
        const float wr = std::cos(angle);
        const float wi = std::sin(angle);
        float tr = 1.0f, ti = 0.0f;
        for (size_t j = 0; j < len / 2; ++j) {
            twiddles.emplace_back(tr, ti);
            const float nr = tr * wr - ti * wi;
            ti = tr * wi + ti * wr;
            tr = nr;
        }
    }
}

void FftPlan::transform(std::vector<std::complex<float>>& a) const {
    if (n < 2) return;
    for (const auto& [i, j] : swaps) std::swap(a[i], a[j]);

    const std::complex<float>* stageTwiddles = twiddles.data();
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2;
        for (size_t i = 0; i < n; i += len) {
            std::complex<float>* lo = a.data() + i;
            std::complex<float>* hi = lo + half;
            for (size_t j = 0; j < half; ++j) {
                const float tr = stageTwiddles[j].real(), ti = stageTwiddles[j].imag();
                const float ur = lo[j].real(), ui = lo[j].imag();
                const float vr = hi[j].real() * tr - hi[j].imag() * ti;
                const float vi = hi[j].real() * ti + hi[j].imag() * tr;
                lo[j] = {ur + vr, ui + vi};
                hi[j] = {ur - vr, ui - vi};
            }
        }
        stageTwiddles += half;
    }
}

void fft(std::vector<std::complex<float>>& a) { FftPlan(a.size()).transform(a); }
