// Where a song's sections change: candidates from timbre novelty and energy
// jumps, snapped to downbeats and spaced, refined to the beat where the music
// departs from what came before, a vote on the downbeat phase, a gap filter and
// the moves to the first quiet or full beat around breaks and drops.
#pragma once

#include <array>
#include <vector>

#include "music/analysis.h"

// Feature columns per frame: the 16 band levels and twice the loudness.
constexpr int BOUNDARY_COLUMNS = 17;
// Novelty and energy-jump samples are taken every this many frames.
constexpr int NOVELTY_STEP = 8;

struct BoundaryCandidate {
    double time = 0.0;  // seconds
    float strength = 0.0f;
};

// Appends a candidate for every sample at or above threshold that no sample within
// 6 s is strictly greater than (equal neighbours do not suppress each other).
// Sample i lies at frame firstFrame + NOVELTY_STEP i; strength = value * weight.
void pickPeaks(const std::vector<float>& values, float threshold, float weight, int firstFrame, double hopSeconds,
               std::vector<BoundaryCandidate>& candidates);

// Novelty candidates, then energy-jump candidates; none for songs shorter than about 12 s.
std::vector<BoundaryCandidate> boundaryCandidates(const std::vector<FrameFeatures>& frames,
                                                  const std::vector<float>& energy, double hopSeconds);

// Strongest first: each candidate snapped to a downbeat within 2.5 s, kept when
// more than 6 s from both ends and at least 8 s from every time kept before.
// Returns the kept times ascending.
std::vector<double> acceptCandidates(std::vector<BoundaryCandidate> candidates, const std::vector<double>& beats,
                                     int downbeatPhase, double duration);

using BeatRow = std::array<double, BOUNDARY_COLUMNS>;

// Per beat the mean of each feature column over the beat's frames; the last row
// repeats the one before. Needs at least two beats and one frame.
std::vector<BeatRow> beatRows(const std::vector<FrameFeatures>& frames, const std::vector<double>& beats,
                              double hopSeconds);

// Mean and deviation (at least 0.06) per column over the beat rows [a, b), clamped
// to the rows; valid only over at least 4 rows.
struct SegmentStats {
    bool valid = false;
    BeatRow mean{};
    BeatRow deviation{};
};

SegmentStats computeSegmentStats(const std::vector<BeatRow>& rows, int a, int b);

// Boundaries at least max(eight beats, 6 s) apart and more than 4 s from both ends, ascending.
std::vector<double> filterGaps(std::vector<double> boundaries, float bpm, double duration);

// Moves each boundary (ascending, after the gap filter) where the energy falls to
// the first two quiet beats, and where it rises to the first full beat, never
// further than 16 beats on nor past 8 beats before the next boundary; strong
// boundaries move along.
void moveBoundaries(std::vector<double>& boundaries, std::vector<double>& strong, const SongAnalysis& analysis);

struct SectionBoundaries {
    std::vector<double> times;   // [0, b1, ..., bm, duration]
    std::vector<double> strong;  // boundaries placed by a strong departure
    int downbeatPhase = 0;       // the analysis's phase, revised by the vote
};

// The whole boundary step over a song's frames, energy curve, beats, downbeat
// phase, tempo and duration.
SectionBoundaries findSectionBoundaries(const SongAnalysis& analysis);
