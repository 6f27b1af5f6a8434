// Statistics on per-frame series shared by the analysis steps: percentiles by
// selection and centred moving averages.
#pragma once

#include <vector>

// The value at position trunc(q (n - 1)) of the ascending order, without
// interpolation; the input keeps its order. 0 for an empty input.
float quantile(const std::vector<float>& values, float q);

// Centred mean over 2r + 1 values, fewer near both ends; r = 0 returns the input.
std::vector<float> movingAverage(const std::vector<float>& values, int r);
