// Mapping times to analysis frames and beats: clamped indices, the frames a time
// span covers, and the beat at a time. Shared by the section steps and the time
// queries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// trunc(x) clamped to 0..last, decided in double before the conversion, so that
// a NaN, negative or huge x never indexes out of range (NaN gives 0).
inline size_t clampedIndex(double x, size_t last) {
    if (!(x > 0.0)) return 0;
    if (x >= static_cast<double>(last)) return last;
    return static_cast<size_t>(x);
}

// Frames first..end-1 of a span of the analysis.
struct FrameRange {
    size_t first = 0;
    size_t end = 0;
};

// The frames of the time span [start, end): first = trunc(start / h) clamped to
// 0..frameCount-1, end = trunc(end / h) limited to frameCount, at least first + 1.
// frameCount must be at least 1.
inline FrameRange frameSpan(double start, double end, double hopSeconds, size_t frameCount) {
    FrameRange r;
    r.first = clampedIndex(start / hopSeconds, frameCount - 1);
    r.end = clampedIndex(end / hopSeconds, frameCount);
    if (r.end <= r.first) r.end = r.first + 1;
    return r;
}

// The index of the last beat at or before time; 0 before the first beat (and
// for an empty list or a NaN time).
inline int beatIndexAt(const std::vector<double>& beats, double time) {
    if (beats.empty() || !(time >= beats.front())) return 0;
    const auto after = std::upper_bound(beats.begin(), beats.end(), time);
    return std::max(static_cast<int>(after - beats.begin()) - 1, 0);
}
