// The analysis's Fourier transform: in-place iterative radix-2, single precision.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The bit-reversal swaps and per-stage twiddles of one transform length, made once
// and reused for every transform of that length.
class FftPlan {
public:
    // n must be a power of two (0 and 1 give a transform that changes nothing).
    explicit FftPlan(size_t n);
    size_t size() const { return n; }
    // Forward transform without scaling of exactly size() values.
    void transform(std::vector<std::complex<float>>& a) const;

private:
    size_t n;
    std::vector<std::pair<uint32_t, uint32_t>> swaps;
    std::vector<std::complex<float>> twiddles;  // len / 2 per stage, for len = 2, 4, ..., n
};

// Forward transform without scaling; the length must be a power of two (0 and 1 are
// left as they are). Makes a plan per call: repeated transforms keep an FftPlan.
void fft(std::vector<std::complex<float>>& a);
