// Section boundaries: peak picking, snapping and spacing, the gap filter, segment
// statistics, and the whole step on hand-made beat-synchronous songs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "music/boundaries.h"
#include "music/sections.h"

namespace {

constexpr double HOP = 512.0 / 48000.0;

TEST(PickPeaks, ThresholdSuppressionAndPlateaus) {
    // The radius is 6 s of samples eight frames apart: 70 samples at 48 kHz.
    std::vector<float> values(300, 0.0f);
    values[10] = 0.5f;
    values[11] = 0.5f;
    values[12] = 0.5f;   // a plateau: every sample is a candidate
    values[60] = 0.45f;  // within 70 samples of a higher one
    values[100] = 1.0f;
    values[171] = 0.9f;  // 71 samples away: kept
    values[250] = 0.39f; // below the threshold
    std::vector<BoundaryCandidate> candidates;
    pickPeaks(values, 0.4f, 2.0f, 562, HOP, candidates);
    ASSERT_EQ(candidates.size(), 5u);
    const long frames[] = {562 + 80, 562 + 88, 562 + 96, 562 + 800, 562 + 8 * 171};
    for (size_t i = 0; i < candidates.size(); ++i) EXPECT_DOUBLE_EQ(candidates[i].time, HOP * frames[i]);
    EXPECT_FLOAT_EQ(candidates[0].strength, 1.0f);
    EXPECT_FLOAT_EQ(candidates[3].strength, 2.0f);
}

TEST(AcceptCandidates, SnapsToDownbeatsKeepsEndsClearAndSpaces) {
    std::vector<double> beats;
    for (int k = 0; k < 200; ++k) beats.push_back(0.5 * k);  // downbeats (phase 1) at 0.5, 2.5, 4.5, ...
    const std::vector<BoundaryCandidate> candidates = {
        {25.0, 1.0f},  // snaps to 24.5, within 8 s of 20.5
        {20.2, 3.0f},  // snaps to 20.5
        {5.2, 5.0f},   // snaps to 4.5: too close to the start
        {93.9, 4.0f},  // snaps to 94.5: too close to the end of a 100 s song
        {40.0, 0.5f},  // snaps to 40.5, the nearer of 38.5 and 40.5
        {28.6, 2.0f},  // snaps to 28.5: exactly 8 s after 20.5, accepted
    };
    EXPECT_EQ(acceptCandidates(candidates, beats, 1, 100.0), (std::vector<double>{20.5, 28.5, 40.5}));

    // No downbeats (phase beyond the beats) or none within 2.5 s: times stay.
    EXPECT_EQ(acceptCandidates({{20.2, 1.0f}}, {0.5, 1.0}, 5, 100.0), std::vector<double>{20.2});
    EXPECT_EQ(acceptCandidates({{20.2, 1.0f}}, {17.0, 17.5, 18.0}, 0, 100.0), std::vector<double>{20.2});
}

TEST(FilterGaps, EightBeatsAtLeastSixSecondsAndClearOfTheEnds) {
    const std::vector<double> boundaries = {30.0, 3.0, 10.0, 15.0, 17.0, 96.5};
    EXPECT_EQ(filterGaps(boundaries, 120.0f, 100.0), (std::vector<double>{10.0, 17.0, 30.0}));  // 6 s
    EXPECT_EQ(filterGaps(boundaries, 60.0f, 100.0), (std::vector<double>{10.0, 30.0}));         // 8 s
    EXPECT_EQ(filterGaps({10.0, 21.9, 22.0}, 0.0f, 100.0), (std::vector<double>{10.0, 22.0}));  // 40 bpm: 12 s
}

TEST(SegmentStats, NeedsFourRowsAndFloorsTheDeviation) {
    std::vector<BeatRow> rows(6);
    for (size_t k = 0; k < rows.size(); ++k) rows[k].fill(k < 3 ? 1.0 : 3.0);
    EXPECT_FALSE(computeSegmentStats(rows, 0, 3).valid);
    EXPECT_FALSE(computeSegmentStats(rows, 3, 40).valid);  // clamped to 3..6
    EXPECT_FALSE(computeSegmentStats(rows, -5, 3).valid);
    const SegmentStats all = computeSegmentStats(rows, -2, 10);
    ASSERT_TRUE(all.valid);
    EXPECT_DOUBLE_EQ(all.mean[16], 2.0);
    EXPECT_DOUBLE_EQ(all.deviation[16], 1.0);
    rows[5].fill(1.0);
    rows[4].fill(1.0);
    rows[3].fill(1.0);
    EXPECT_DOUBLE_EQ(computeSegmentStats(rows, 2, 6).deviation[0], 0.06);
}

// A 120 s song at 120 bpm (beats every 0.5 s from 0, 64 frames per second) whose
// bands change at beat 100 (50 s) together with the energy curve, while the
// loudness and bass change only at beat 104 (52 s).
SongAnalysis stepSong(float bandsBefore, float bandsAfter, float levelBefore, float levelAfter) {
    SongAnalysis a;
    a.hopSeconds = 1.0 / 64.0;
    a.traits.bpm = 120.0f;
    a.traits.duration = 120.0f;
    for (int k = 0; k < 240; ++k) a.beats.push_back(0.5 * k);
    const size_t frames = 120 * 64;
    a.frames.resize(frames);
    a.energy.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        const bool changed = i >= 100 * 32;
        const bool levelChanged = i >= 104 * 32;
        FrameFeatures& f = a.frames[i];
        for (float& b : f.bands) b = changed ? bandsAfter : bandsBefore;
        f.loud = f.bass = levelChanged ? levelAfter : levelBefore;
        a.energy[i] = changed ? bandsAfter : bandsBefore;
    }
    return a;
}

TEST(SectionBoundaries, BreakAndRiseMoveToTheFirstQuietOrFullBeat) {
    struct Case {
        const char* what;
        SongAnalysis song;
    };
    const Case cases[] = {
        {"break", stepSong(0.8f, 0.2f, 0.8f, 0.2f)},
        {"rise", stepSong(0.2f, 0.8f, 0.2f, 0.8f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SectionBoundaries b = findSectionBoundaries(c.song);
        // Refined to the departure at beat 100 (a strong one), then moved to beat 104.
        EXPECT_EQ(b.times, (std::vector<double>{0.0, 52.0, 120.0}));
        EXPECT_EQ(b.strong, std::vector<double>{52.0});
        EXPECT_EQ(b.downbeatPhase, 0);

        SongAnalysis song = c.song;
        analyzeSections(song);
        ASSERT_EQ(song.sections.size(), 2u);
        EXPECT_TRUE(song.sections[1].noveltyBoundary);
        EXPECT_EQ(song.traits.sectionStarts, (std::vector<double>{0.0, 52.0}));
    }
}

TEST(MoveBoundaries, RunAfterTheGapFilterSoGapsCanShrink) {
    // The energy rises at 30 s and falls at 42 s; loudness and bass fill in only at 38 s.
    SongAnalysis song = stepSong(0.2f, 0.2f, 0.2f, 0.2f);
    for (size_t i = 0; i < song.frames.size(); ++i) {
        const double t = i * song.hopSeconds;
        song.energy[i] = t >= 30.0 && t < 42.0 ? 0.8f : 0.2f;
        song.frames[i].loud = song.frames[i].bass = t >= 38.0 && t < 42.0 ? 0.8f : 0.2f;
    }
    std::vector<double> boundaries = {30.0, 42.0};
    std::vector<double> strong = {30.0, 30.04, 30.06, 42.0};
    moveBoundaries(boundaries, strong, song);
    // The rise moves to its first full beat, as far as 8 beats before the next
    // boundary: 4 s apart, closer than the gap filter's 6 s.
    EXPECT_EQ(boundaries, (std::vector<double>{38.0, 42.0}));
    EXPECT_EQ(strong, (std::vector<double>{38.0, 38.0, 30.06, 42.0}));
}

TEST(SectionBoundaries, DownbeatVoteFollowsTheRefinedBeats) {
    // Everything alternates between two levels at beats 60, 120 and 180 (30, 60, 90 s),
    // while the first estimate puts the downbeats one beat later.
    SongAnalysis song = stepSong(0.2f, 0.2f, 0.2f, 0.2f);
    for (size_t i = 0; i < song.frames.size(); ++i) {
        const float level = (i / (60 * 32)) % 2 == 1 ? 0.8f : 0.2f;
        for (float& b : song.frames[i].bands) b = level;
        song.frames[i].loud = song.frames[i].bass = song.energy[i] = level;
    }
    song.downbeatPhase = 1;
    EXPECT_EQ(acceptCandidates(boundaryCandidates(song.frames, song.energy, song.hopSeconds), song.beats, 1, 120.0),
              (std::vector<double>{30.5, 60.5, 90.5}));
    const SectionBoundaries b = findSectionBoundaries(song);
    EXPECT_EQ(b.times, (std::vector<double>{0.0, 30.0, 60.0, 90.0, 120.0}));
    EXPECT_EQ(b.downbeatPhase, 0);
}

TEST(SectionBoundaries, FewBeatsKeepTheAcceptedTimes) {
    SongAnalysis song = stepSong(0.8f, 0.2f, 0.8f, 0.2f);
    song.beats.resize(15);  // beats only over the first 7 s: nothing to snap to near 50 s
    song.downbeatPhase = 3;
    const SectionBoundaries b = findSectionBoundaries(song);
    ASSERT_EQ(b.times.size(), 3u);
    EXPECT_NEAR(b.times[1], 50.0, 8 * HOP);
    EXPECT_TRUE(b.strong.empty());
    EXPECT_EQ(b.downbeatPhase, 3);
}

TEST(SectionBoundaries, ShortSongHasNoCandidates) {
    SongAnalysis song = stepSong(0.8f, 0.2f, 0.8f, 0.2f);
    const size_t frames = 2 * 384;  // 2W > F - 1
    song.frames.resize(frames);
    song.energy.resize(frames);
    song.traits.duration = 12.0f;
    EXPECT_TRUE(boundaryCandidates(song.frames, song.energy, song.hopSeconds).empty());
    EXPECT_EQ(findSectionBoundaries(song).times, (std::vector<double>{0.0, 12.0}));
}


// A departure that is gradual in the distance sense: no beat lies far enough
// from the window before (max(2 thr, 3)) for a strong departure, so the
// boundary goes to the split that best separates staying from departed beats.
// Worked out by hand (every feature column carries the same value v per beat,
// so each distance is one z-score):
// - beats up to 99: v = 0.4, every fourth beat 0.6; the window before the
//   boundary (beats 72..87, the candidate snapping to beat 104 at 52 s) has
//   mean 0.45 and deviation 0.2 sqrt(3) / 4 = 0.0866, its own distances
//   0.577 (12 beats) and 1.732 (4 beats), so the 0.9 quantile (position
//   trunc(0.9 x 15) = 13) is 1.732 and thr = max(1.2 x 1.732, 1.8) = 2.078;
// - beats 100..105 dip to 1.95 deviations below that mean: 1.8 < dA = 1.95 <
//   thr, and farther still from the window after (dB 7.1), so not departed;
// - from beat 106 on v lies 3 deviations above: dA = 3 < 4.157 (no strong
//   departure) and dB = 0 (the window after has the deviation floor 0.06):
//   departed.
// The split with no misplaced beat is beat 106, 53 s, and no boundary is
// strong. With the threshold at 1.8 the dip would count as departed and the
// split would fall on beat 100 (50 s). The energy is flat, so nothing moves.
TEST(SectionBoundaries, GradualDepartureTakesTheBestSplit) {
    SongAnalysis song;
    song.hopSeconds = 1.0 / 64.0;
    song.traits.bpm = 120.0f;
    song.traits.duration = 120.0f;
    for (int k = 0; k < 240; ++k) song.beats.push_back(0.5 * k);
    const float deviation = 0.2f * std::sqrt(3.0f) / 4.0f;
    const size_t frames = 120 * 64;
    song.frames.resize(frames);
    song.energy.assign(frames, 0.5f);
    for (size_t i = 0; i < frames; ++i) {
        const size_t beat = i / 32;
        const float v = beat < 100 ? (beat % 4 == 0 ? 0.6f : 0.4f)
                        : beat < 106 ? 0.45f - 1.95f * deviation
                                     : 0.45f + 3.0f * deviation;
        FrameFeatures& f = song.frames[i];
        for (float& b : f.bands) b = v;
        f.loud = 0.5f * v;
        f.bass = 0.5f;
    }
    const SectionBoundaries b = findSectionBoundaries(song);
    EXPECT_EQ(b.times, (std::vector<double>{0.0, 53.0, 120.0}));
    EXPECT_TRUE(b.strong.empty());
    EXPECT_EQ(b.downbeatPhase, 0);
}

} // namespace
