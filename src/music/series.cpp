/*
 * A quantile by selection that leaves its input untouched, and a centred moving average computed
 * from prefix sums.
 */
#include "music/series.h"

#include <algorithm>

float quantile(const std::vector<float>& values, float q) {
    const size_t n = values.size();
    if (n == 0) return 0.0f;
    const float last = static_cast<float>(n - 1);
    const float position = std::min(q * last, last);
    // A negative or NaN q gives position 0 here; q above 1 has already been capped at the last
    // index. For n 5 and q 0.5, k is 2, the third smallest value.
    const size_t k = position > 0.0f ? static_cast<size_t>(position) : 0;
    // nth_element reorders what it works on, so it runs on a copy.
    std::vector<float> copy = values;
    std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(k), copy.end());
    return copy[k];
}

std::vector<float> movingAverage(const std::vector<float>& values, int r) {
    const long n = static_cast<long>(values.size());
    // A negative radius acts as 0.
    const long radius = std::max(r, 0);
    std::vector<double> prefix(values.size() + 1, 0.0);
    for (long k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + values[k];

    std::vector<float> out(values.size());
    for (long j = 0; j < n; ++j) {
        const long hi = std::min(j + radius + 1, n);
        const long lo = std::max(j - radius, 0L);
        // Each mean is a difference of prefix sums over the values that exist: with radius 1,
        // output 0 averages values 0 and 1.
        out[j] = static_cast<float>((prefix[hi] - prefix[lo]) / static_cast<double>(std::max(hi - lo, 1L)));
    }
    return out;
}
