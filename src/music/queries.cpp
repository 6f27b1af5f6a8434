/*
 * Answers questions about a finished SongAnalysis at a time in seconds: the frame features and
 * energy come from dividing t by hopSeconds, the section from the section starts, and the beat
 * position from the beat list. None of the queries changes the analysis. Each returns a fixed
 * value when its data is empty, so an analysis without frames, sections or beats still yields an
 * answer.
 */
#include "music/queries.h"

#include <algorithm>

#include "music/frame_range.h"

FrameFeatures frameAt(const SongAnalysis& analysis, double t) {
    const std::vector<FrameFeatures>& frames = analysis.frames;
    if (frames.empty()) return FrameFeatures{};
    const double x = t / analysis.hopSeconds;
    // The negated test also catches a NaN position, which then reads the first frame.
    if (!(x > 0.0)) return frames.front();
    const size_t last = frames.size() - 1;
    const size_t a = clampedIndex(x, last);
    // The last frame has no successor to blend with.
    if (a + 1 > last) return frames.back();

    const FrameFeatures& p = frames[a];
    const FrameFeatures& q = frames[a + 1];
    // f is how far x lies past frame a: with a at 3 and x at 3.25, f is 0.25 and each feature
    // becomes 0.75 of frame 3 plus 0.25 of frame 4.
    const float f = static_cast<float>(x - static_cast<double>(a));
    const auto mixed = [f](float from, float to) { return from + (to - from) * f; };
    FrameFeatures out;
    for (int b = 0; b < 16; ++b) out.bands[b] = mixed(p.bands[b], q.bands[b]);
    out.bass = mixed(p.bass, q.bass);
    out.mid = mixed(p.mid, q.mid);
    out.high = mixed(p.high, q.high);
    out.loud = mixed(p.loud, q.loud);
    out.onset = std::max(p.onset, q.onset);
    return out;
}

float energyAt(const SongAnalysis& analysis, double t) {
    if (analysis.energy.empty()) return 0.3f;
    return analysis.energy[clampedIndex(t / analysis.hopSeconds, analysis.energy.size() - 1)];
}

int sectionIndexAt(const SongAnalysis& analysis, double t) {
    int index = 0;
    for (size_t i = 0; i < analysis.sections.size(); ++i)
        if (analysis.sections[i].start <= t) index = static_cast<int>(i);
    return index;
}

double beatPositionAt(const SongAnalysis& analysis, double t) {
    const std::vector<double>& beats = analysis.beats;
    // A bpm floor of 30 keeps the period at or under 2 s and avoids dividing by zero; at 120 bpm
    // the period is 0.5 s.
    const double period = 60.0 / std::max(analysis.traits.bpm, 30.0f);
    const size_t n = beats.size();
    // With fewer than two beats, middleBeatTime serves as beat zero and the tempo carries on from
    // there.
    if (n < 2) return (t - analysis.traits.middleBeatTime) / period;
    if (t <= beats.front()) return (t - beats.front()) / period;
    // Past the last beat the count continues from its index, n - 1.
    if (t >= beats.back()) return (t - beats.back()) / period + static_cast<double>(n - 1);
    // The first beat later than t; a NaN t, which no comparison admits, lands on the last gap.
    const size_t i = std::clamp<size_t>(std::upper_bound(beats.begin(), beats.end(), t) - beats.begin(), 1, n - 1);
    // A 1 ms floor keeps two equal beat times from dividing by zero.
    const double gap = std::max(beats[i] - beats[i - 1], 0.001);
    return (t - beats[i - 1]) / gap + static_cast<double>(i - 1);
}
