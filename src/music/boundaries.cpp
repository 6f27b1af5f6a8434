/*
 * Finds the times where a song's sections change and moves each to a fitting beat.
 * findSectionBoundaries drives the pipeline: boundaryCandidates scores timbre novelty and energy
 * jumps over the frames and picks peaks, acceptCandidates snaps the strongest to downbeats and
 * spaces them out, refineBoundary moves each to the beat where the per-beat features leave the
 * window before it, filterGaps thins them by tempo, and moveBoundaries nudges them to where energy
 * falls or rises. Per-frame features become per-beat rows through prefix sums over one set of
 * columns, shared by novelty, rows and segment statistics.
 */
#include "music/boundaries.h"

#include <algorithm>
#include <cmath>

#include "music/frame_range.h"
#include "music/series.h"

namespace {

constexpr int COLUMNS = BOUNDARY_COLUMNS;

// Prefix sums of the feature columns, (frames + 1) rows of COLUMNS doubles.
struct ColumnSums {
    // Row i holds the column totals of frames [0, i), so row 0 is all zeros.
    std::vector<double> sums;

    explicit ColumnSums(const std::vector<FrameFeatures>& frames) : sums((frames.size() + 1) * COLUMNS, 0.0) {
        for (size_t i = 0; i < frames.size(); ++i) {
            const double* before = &sums[i * COLUMNS];
            double* after = &sums[(i + 1) * COLUMNS];
            // Columns 0 to 15 are the frame's bands; column 16 is twice its loudness, giving
            // loudness more weight in every distance.
            for (int c = 0; c < 16; ++c) after[c] = before[c] + frames[i].bands[c];
            after[16] = before[16] + 2.0f * frames[i].loud;
        }
    }

    // The mean of column c over frames [a, b).
    double mean(int c, size_t a, size_t b) const {
        // An empty or reversed range divides by 1 instead of 0, so a == b gives a mean of 0.
        const size_t count = b > a ? b - a : 1;
        return (sums[b * COLUMNS + c] - sums[a * COLUMNS + c]) / static_cast<double>(count);
    }
};

// The root mean square of the row's z-scores against the segment; computeSegmentStats floors each
// deviation at 0.06, so the division never meets zero.
double rowDistance(const BeatRow& row, const SegmentStats& stats) {
    double sum = 0.0;
    for (int c = 0; c < COLUMNS; ++c) {
        const double z = (row[c] - stats.mean[c]) / stats.deviation[c];
        sum += z * z;
    }
    return std::sqrt(sum / COLUMNS);
}

// The beat where the music departs from the window before the boundary at beat t;
// a is the previous boundary's beat, c the next one's. Appends the beat's time to
// strong when the departure is clear.
int refineBoundary(const std::vector<BeatRow>& rows, const std::vector<double>& beats, int t, int a, int c,
                   std::vector<double>& strong) {
    const int n = static_cast<int>(rows.size());
    // Example with t = 100, a = 40, c = 200: the window before is beats [68, 84), the search
    // covers beats [84, 112), and the window after is [112, 128).
    const int e = std::max(t - 16, a + 4);
    const int s = std::max(e - 16, a + 2);
    SegmentStats before = computeSegmentStats(rows, s, e);
    // Short sections leave too few beats, so each window falls back to a span nearer the boundary;
    // the search range keeps the first e and m either way.
    if (!before.valid) before = computeSegmentStats(rows, a + 2, std::max(t - 8, a + 6));
    const int m = std::min(t + 12, c - 4);
    SegmentStats after = computeSegmentStats(rows, m, std::min(m + 16, c - 1));
    if (!after.valid) after = computeSegmentStats(rows, t + 4, std::min(t + 20, c - 1));
    // Fewer than 4 beats to search, or no window of at least 4 beats on a side, leaves the
    // boundary where it was.
    if (!before.valid || !after.valid || m - e < 4) return t;

    // Threshold from how far the window before the boundary strays from itself.
    double threshold = 1.8;
    std::vector<float> own;
    for (int k = std::max(s, 0); k < std::min(e, n); ++k) own.push_back(static_cast<float>(rowDistance(rows[k], before)));
    // A window that varies a lot inside itself raises the bar for calling a beat departed, to 1.2
    // times the 90% quantile of its own distances.
    if (own.size() >= 4) threshold = std::max(1.2 * quantile(own, 0.9f), 1.8);

    const int count = m - e;
    std::vector<double> distA(count);
    std::vector<char> departed(count);
    for (int k = e; k < m; ++k) {
        const double dA = rowDistance(rows[k], before);
        const double dB = rowDistance(rows[k], after);
        distA[k - e] = dA;
        // Departed means far from the window before, or clearly nearer the window after than the
        // window before.
        departed[k - e] = dA > threshold || dB < 0.7 * dA;
    }

    // A clear departure: far from the window before, and most of the next beats departed too.
    const double strongDistance = std::max(2.0 * threshold, 3.0);
    for (int l = e; l < m; ++l) {
        if (distA[l - e] < strongDistance) continue;
        const int windowEnd = std::min(l + 8, m);
        int set = 0;
        for (int k = l; k < windowEnd; ++k) set += departed[k - e];
        // At least three quarters of the up to 8 beats from l must be departed; a lone outlier
        // does not count.
        if (4 * set < 3 * (windowEnd - l)) continue;
        while (l > e && distA[l - 1 - e] > threshold) --l;
        // Before reporting, l walks back over any directly preceding beats that already stray past
        // the threshold, so the boundary lands at the start of the change.
        strong.push_back(beats[l]);
        return l;
    }

    // Otherwise the split that best separates staying from departed beats.
    int misplaced = 0;  // departed beats before the split plus staying beats from it on
    // With the split at e every beat lies after it, so each staying beat counts as misplaced.
    for (int k = e; k < m; ++k) misplaced += departed[k - e] ? 0 : 1;
    int bestSplit = e;
    int bestMisplaced = misplaced;
    for (int split = e + 1; split <= m; ++split) {
        // Moving the split past beat split-1 puts it before the split: a departed beat there
        // becomes misplaced, a staying one stops being so. The strict comparison keeps the
        // earliest best split.
        misplaced += departed[split - 1 - e] ? 1 : -1;
        if (misplaced < bestMisplaced) {
            bestMisplaced = misplaced;
            bestSplit = split;
        }
    }
    return std::min(bestSplit, n - 1);
}

// Per beat (the last excepted, left 0) the mean bass and loudness of its frames.
struct BeatLevels {
    std::vector<float> bass;
    std::vector<float> loud;
};

// Beats whose frames run past the end of the features still use frameSpan's clipped range.
BeatLevels beatLevels(const std::vector<FrameFeatures>& frames, const std::vector<double>& beats, double h) {
    const size_t n = beats.size();
    BeatLevels levels{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    for (size_t k = 0; k + 1 < n; ++k) {
        const FrameRange r = frameSpan(beats[k], beats[k + 1], h, frames.size());
        double bass = 0.0, loud = 0.0;
        for (size_t i = r.first; i < r.end; ++i) {
            bass += frames[i].bass;
            loud += frames[i].loud;
        }
        const double count = static_cast<double>(r.end - r.first);
        levels.bass[k] = static_cast<float>(bass / count);
        levels.loud[k] = static_cast<float>(loud / count);
    }
    return levels;
}

// Copies values[from, to); callers pass ranges within the beat count.
std::vector<float> slice(const std::vector<float>& values, int from, int to) {
    return std::vector<float>(values.begin() + from, values.begin() + to);
}

} // namespace

// A value is a peak when it reaches the threshold and no neighbour within 6 seconds is larger;
// equal neighbours each count, so a flat top yields several candidates. Comparisons written as
// negations reject NaN values.
void pickPeaks(const std::vector<float>& values, float threshold, float weight, int firstFrame, double hopSeconds,
               std::vector<BoundaryCandidate>& candidates) {
    const long count = static_cast<long>(values.size());
    // The radius is counted in samples, each NOVELTY_STEP frames of hopSeconds apart.
    const long radius = static_cast<long>(std::floor(6.0 / (NOVELTY_STEP * hopSeconds)));
    for (long i = 0; i < count; ++i) {
        if (!(values[i] >= threshold)) continue;
        bool peak = true;
        for (long j = std::max(i - radius, 0L); j < std::min(i + radius + 1, count) && peak; ++j)
            peak = !(values[j] > values[i]);
        if (!peak) continue;
        // Sample i lies NOVELTY_STEP * i frames after firstFrame, the frame of sample 0.
        const long frame = firstFrame + NOVELTY_STEP * i;
        candidates.push_back({hopSeconds * static_cast<double>(frame), values[i] * weight});
    }
}

// Two kinds of candidates share one list: standardised novelty peaks at weight 1 and energy jumps
// at weight 6. With hopSeconds = 0.05, width is 120 frames and the energy window 80.
std::vector<BoundaryCandidate> boundaryCandidates(const std::vector<FrameFeatures>& frames,
                                                  const std::vector<float>& energy, double hopSeconds) {
    std::vector<BoundaryCandidate> candidates;
    const long frameCount = static_cast<long>(frames.size());
    const long width = static_cast<long>(std::floor(6.0 / hopSeconds));
    // Every sample needs a full 6 s on both sides, so a song shorter than 2 * width + 1 frames
    // yields no candidates.
    if (frameCount < 1 || 2 * width > frameCount - 1) return candidates;

    std::vector<long> sampleFrames;
    for (long t = width; t + width < frameCount; t += NOVELTY_STEP) sampleFrames.push_back(t);

    // Timbre novelty: how far the mean features of the 6 s before and after differ, standardised.
    const ColumnSums columns(frames);
    std::vector<float> novelty(sampleFrames.size());
    for (size_t i = 0; i < sampleFrames.size(); ++i) {
        const size_t t = static_cast<size_t>(sampleFrames[i]);
        float sum = 0.0f;
        for (int c = 0; c < COLUMNS; ++c) {
            const float d = static_cast<float>(columns.mean(c, t - width, t) - columns.mean(c, t, t + width));
            sum += d * d;
        }
        // The Euclidean distance between the mean columns of the two windows.
        novelty[i] = std::sqrt(sum);
    }
    double total = 0.0;
    for (float x : novelty) total += x;
    const float mean = static_cast<float>(total / static_cast<double>(novelty.size()));
    double spread = 0.0;
    for (float x : novelty) spread += static_cast<double>(x - mean) * (x - mean);
    // Each novelty value becomes a z-score over the whole song; the 1e-6 keeps a flat novelty
    // curve from dividing by zero.
    const float deviation = std::sqrt(static_cast<float>(spread / static_cast<double>(novelty.size()))) + 1e-6f;
    for (float& x : novelty) x = (x - mean) / deviation;
    pickPeaks(novelty, 0.4f, 1.0f, static_cast<int>(width), hopSeconds, candidates);

    // Energy jumps: the mean energy of the 4 s after against the 4 s before.
    const long w = static_cast<long>(std::floor(4.0 / hopSeconds));
    // Frames past the end of energy count as 0.
    std::vector<double> prefix(frameCount + 1, 0.0);
    for (long i = 0; i < frameCount; ++i)
        prefix[i + 1] = prefix[i] + (static_cast<size_t>(i) < energy.size() ? energy[i] : 0.0f);
    std::vector<float> jump(sampleFrames.size());
    for (size_t i = 0; i < sampleFrames.size(); ++i) {
        const long t = sampleFrames[i];
        const long afterEnd = std::min(t + w, frameCount);
        const double after = (prefix[afterEnd] - prefix[t]) / static_cast<double>(std::max(afterEnd - t, 1L));
        // Near the start fewer than w frames lie before t, so the divisor is min(t, w), at least
        // 1.
        const double before = (prefix[t] - prefix[std::max(t - w, 0L)]) / static_cast<double>(std::max(std::min(t, w), 1L));
        jump[i] = static_cast<float>(std::fabs(after - before));
    }
    pickPeaks(jump, 0.22f, 6.0f, static_cast<int>(width), hopSeconds, candidates);
    return candidates;
}

// Strongest candidates claim their place first; weaker ones within 8 seconds of any accepted
// boundary are dropped. A candidate within 2.5 s of a downbeat (every fourth beat from
// downbeatPhase, which counts as 0 when negative) moves onto it; one within 6 s of either end of
// the song is dropped. The result is sorted by time.
std::vector<double> acceptCandidates(std::vector<BoundaryCandidate> candidates, const std::vector<double>& beats,
                                     int downbeatPhase, double duration) {
    std::sort(candidates.begin(), candidates.end(),
              [](const BoundaryCandidate& x, const BoundaryCandidate& y) { return x.strength > y.strength; });
    std::vector<double> accepted;
    for (const BoundaryCandidate& candidate : candidates) {
        double t = candidate.time;
        double nearest = 1e9;
        double downbeat = t;
        for (size_t k = static_cast<size_t>(std::max(downbeatPhase, 0)); k < beats.size(); k += 4) {
            const double distance = std::fabs(beats[k] - t);
            if (distance < nearest) {
                nearest = distance;
                downbeat = beats[k];
            }
        }
        if (nearest < 2.5) t = downbeat;
        if (!(t > 6.0 && t < duration - 6.0)) continue;
        bool spaced = true;
        for (double other : accepted) spaced = spaced && std::fabs(t - other) >= 8.0;
        if (spaced) accepted.push_back(t);
    }
    std::sort(accepted.begin(), accepted.end());
    return accepted;
}

// Row k holds the mean columns of the frames between beat k and beat k + 1; the last beat has no
// such span and copies the row before it.
std::vector<BeatRow> beatRows(const std::vector<FrameFeatures>& frames, const std::vector<double>& beats,
                              double hopSeconds) {
    const size_t n = beats.size();
    std::vector<BeatRow> rows(n);
    if (n < 2 || frames.empty()) return rows;
    const ColumnSums columns(frames);
    for (size_t k = 0; k + 1 < n; ++k) {
        const FrameRange r = frameSpan(beats[k], beats[k + 1], hopSeconds, frames.size());
        for (int c = 0; c < COLUMNS; ++c) rows[k][c] = columns.mean(c, r.first, r.end);
    }
    rows[n - 1] = rows[n - 2];
    return rows;
}

SegmentStats computeSegmentStats(const std::vector<BeatRow>& rows, int a, int b) {
    const int n = static_cast<int>(rows.size());
    a = std::clamp(a, 0, n);
    b = std::clamp(b, 0, n);
    SegmentStats stats;
    // Fewer than 4 rows after clamping to the row range give stats that are not valid.
    if (b - a < 4) return stats;
    stats.valid = true;
    const double count = b - a;
    for (int c = 0; c < COLUMNS; ++c) {
        double sum = 0.0;
        for (int k = a; k < b; ++k) sum += rows[k][c];
        const double mean = sum / count;
        double spread = 0.0;
        for (int k = a; k < b; ++k) spread += (rows[k][c] - mean) * (rows[k][c] - mean);
        stats.mean[c] = mean;
        // The population deviation, floored at 0.06 so a steady column cannot blow up z-scores.
        stats.deviation[c] = std::max(std::sqrt(spread / count), 0.06);
    }
    return stats;
}

std::vector<double> filterGaps(std::vector<double> boundaries, float bpm, double duration) {
    std::sort(boundaries.begin(), boundaries.end());
    // Eight beats at the tempo (taken as at least 40 bpm) or 6 s, whichever is longer: 120 bpm
    // gives 6 s, 60 bpm gives 8 s.
    const double gap = std::max(60.0 / std::max(bpm, 40.0f) * 8.0, 6.0);
    std::vector<double> kept;
    for (double b : boundaries) {
        if (!(b > 4.0 && b < duration - 4.0)) continue;
        // Of boundaries closer than the gap, the earliest is kept and later ones are dropped.
        if (!kept.empty() && b - kept.back() < gap) continue;
        kept.push_back(b);
    }
    return kept;
}

// Songs with fewer than 16 beats or no frames keep the accepted candidates unrefined, ungapped and
// unmoved. The result always starts at 0 and ends at the duration.
SectionBoundaries findSectionBoundaries(const SongAnalysis& a) {
    SectionBoundaries result;
    result.downbeatPhase = a.downbeatPhase;
    const double duration = a.traits.duration;
    const std::vector<double>& beats = a.beats;
    const int n = static_cast<int>(beats.size());

    std::vector<double> boundaries =
        acceptCandidates(boundaryCandidates(a.frames, a.energy, a.hopSeconds), beats, a.downbeatPhase, duration);

    if (n >= 16 && !a.frames.empty()) {
        // Each boundary to the beat where the music departs, judged against the
        // accepted neighbours (which stay as they are until all are done).
        const std::vector<BeatRow> rows = beatRows(a.frames, beats, a.hopSeconds);
        std::vector<int> refined(boundaries.size());
        for (size_t f = 0; f < boundaries.size(); ++f) {
            const int t = beatIndexAt(beats, boundaries[f]);
            // The neighbours are the accepted times, not refined ones, so the order of refinement
            // does not change any result; the first boundary's lower limit is the beat at 0 and
            // the last's upper limit the beat at the duration.
            const int previous = beatIndexAt(beats, f > 0 ? boundaries[f - 1] : 0.0);
            const int next = beatIndexAt(beats, f + 1 < boundaries.size() ? boundaries[f + 1] : duration);
            refined[f] = refineBoundary(rows, beats, t, previous, next, result.strong);
        }
        for (size_t f = 0; f < boundaries.size(); ++f) boundaries[f] = beats[refined[f]];

        // The boundaries' beats vote on the downbeat phase; a strict majority wins.
        if (boundaries.size() >= 3) {
            int counts[4] = {0, 0, 0, 0};
            // Each refined beat votes for its position modulo 4; the phase changes only when one
            // residue holds more than half the votes, and ties go to the lowest residue.
            for (int beat : refined) ++counts[beat % 4];
            int winner = 0;
            for (int r = 1; r < 4; ++r)
                if (counts[r] > counts[winner]) winner = r;
            if (static_cast<int>(boundaries.size()) < 2 * counts[winner]) result.downbeatPhase = winner;
        }

        // Gaps are filtered after refinement, because refined boundaries can move closer together.
        boundaries = filterGaps(std::move(boundaries), a.traits.bpm, duration);
        moveBoundaries(boundaries, result.strong, a);
    }

    result.times.reserve(boundaries.size() + 2);
    result.times.push_back(0.0);
    result.times.insert(result.times.end(), boundaries.begin(), boundaries.end());
    result.times.push_back(duration);
    return result;
}

// Changes boundaries in place, in order, so each boundary's lower limit is the already moved one
// before it. A boundary where mean beat energy drops by at least 0.15 moves to the first two quiet
// beats; one where it rises by at least 0.05 moves to the first beat that already sounds like what
// follows.
void moveBoundaries(std::vector<double>& boundaries, std::vector<double>& strong, const SongAnalysis& a) {
    const std::vector<double>& beats = a.beats;
    const int n = static_cast<int>(beats.size());
    if (n < 2 || a.frames.empty()) return;
    const size_t lastFrame = a.frames.size() - 1;
    const BeatLevels levels = beatLevels(a.frames, beats, a.hopSeconds);
    std::vector<double> beatEnergy(n);
    for (int k = 0; k < n; ++k) {
        // Each beat's energy is the energy of the frame at its start, 0 past the end of energy.
        const size_t frame = clampedIndex(std::floor(beats[k] / a.hopSeconds), lastFrame);
        beatEnergy[k] = frame < a.energy.size() ? a.energy[frame] : 0.0;
    }

    // Strong times within 0.05 s of the old position follow the boundary, so they stay matched to
    // it.
    const auto moveTo = [&](size_t i, int k) {
        for (double& t : strong)
            if (std::fabs(t - boundaries[i]) < 0.05) t = beats[k];
        boundaries[i] = beats[k];
    };

    for (size_t i = 0; i < boundaries.size(); ++i) {
        const int q = beatIndexAt(beats, boundaries[i]);
        // The first boundary measures from beat 0 and the last up to the final beat.
        const int p = i > 0 ? beatIndexAt(beats, boundaries[i - 1]) : 0;
        const int g = i + 1 < boundaries.size() ? beatIndexAt(beats, boundaries[i + 1]) : n - 1;
        double after = 0.0, before = 0.0;
        for (int k = q; k < g; ++k) after += beatEnergy[k];
        for (int k = p; k < q; ++k) before += beatEnergy[k];
        after /= std::max(g - q, 1);
        before /= std::max(q - p, 1);
        const double d = after - before;

        if (d <= -0.15) {
            const int from = std::max(q - 32, p);
            // Quiet is judged against the medians of the up to 32 beats before the boundary; with
            // fewer than 8 the boundary stays. Example: q = 100, p = 40 gives reference beats [68,
            // 100) and a search over beats 100 to 116 when g is far enough.
            if (q - from < 8) continue;
            const float loudMedian = quantile(slice(levels.loud, from, q), 0.5f);
            const float bassMedian = quantile(slice(levels.bass, from, q), 0.5f);
            const auto quiet = [&](int k) {
                return levels.loud[k] < 0.75f * loudMedian || levels.bass[k] < 0.6f * bassMedian;
            };
            // The search stops 8 beats before the next boundary, so k + 1 stays inside the beats.
            for (int k = q; k <= std::min(q + 16, g - 8); ++k) {
                if (quiet(k) && quiet(k + 1)) {
                    moveTo(i, k);
                    break;
                }
            }
        } else if (d >= 0.05) {
            // A rise is judged against the beats 16 to 48 after the boundary, clipped at the next
            // one, once the new section has settled.
            const int from = std::min(q + 16, g);
            const int to = std::min(q + 48, g);
            if (to - from < 8) continue;
            const float bassMedian = quantile(slice(levels.bass, from, to), 0.5f);
            const float loudMedian = quantile(slice(levels.loud, from, to), 0.5f);
            // A beat qualifies when it reaches 85% of both medians and the beat after it reaches
            // 70%.
            for (int v = q; v <= std::min(g - 8, q + 16); ++v) {
                if (levels.bass[v] >= 0.85f * bassMedian && levels.loud[v] >= 0.85f * loudMedian &&
                    levels.bass[v + 1] >= 0.7f * bassMedian && levels.loud[v + 1] >= 0.7f * loudMedian) {
                    moveTo(i, v);
                    break;
                }
            }
        }
    }
}
