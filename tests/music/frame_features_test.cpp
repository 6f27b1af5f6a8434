#include "music/frame_features.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "demo/song_synth.h"
#include "music/analysis.h"
#include "music/series.h"

namespace {

using Edges = std::array<int, 17>;

TEST(BandEdges, KnownRates) {
    EXPECT_EQ(bandEdges(48000), (Edges{1, 2, 3, 4, 6, 9, 13, 20, 30, 44, 65, 96, 142, 210, 311, 461, 683}));
    EXPECT_EQ(bandEdges(44100), (Edges{1, 2, 3, 5, 7, 10, 15, 22, 32, 48, 71, 104, 155, 229, 339, 502, 743}));
    // The top edge is clamped to the last bin.
    EXPECT_EQ(bandEdges(22050), (Edges{3, 4, 6, 9, 13, 20, 29, 43, 64, 95, 141, 209, 309, 458, 678, 1004, 1024}));
}

TEST(BandEdges, LowRatesStillIncrease) {
    // At 2 kHz most edges clamp to the last bin and are pushed apart one by one.
    const Edges edges = bandEdges(2000);
    for (int i = 1; i < 17; ++i) EXPECT_GT(edges[i], edges[i - 1]);
}

TEST(Quantile, SelectsWithoutInterpolation) {
    const std::vector<float> v = {5, 1, 4, 2, 3};
    EXPECT_EQ(quantile(v, 0.0f), 1);
    EXPECT_EQ(quantile(v, 0.5f), 3);
    EXPECT_EQ(quantile(v, 0.74f), 3);  // trunc(0.74 * 4) = 2
    EXPECT_EQ(quantile(v, 0.75f), 4);
    EXPECT_EQ(quantile(v, 1.0f), 5);
    EXPECT_EQ(v, (std::vector<float>{5, 1, 4, 2, 3}));
    EXPECT_EQ(quantile({7.0f}, 0.9f), 7);
}

TEST(MovingAverage, CentredWindowShrinksAtTheEnds) {
    const std::vector<float> v = {1, 2, 3, 4, 10};
    EXPECT_EQ(movingAverage(v, 0), v);
    EXPECT_EQ(movingAverage(v, 1), (std::vector<float>{1.5f, 2, 3, 17.0f / 3.0f, 7}));
    EXPECT_EQ(movingAverage(v, 10), std::vector<float>(5, 4.0f));
}

TEST(FrameAtTime, FrameTimesMapBackToTheirFrames) {
    // Plain floor(f h / h) gives f - 1 for some f (119 at 48 kHz).
    for (double rate : {48000.0, 44100.0, 22050.0}) {
        const double hop = 512.0 / rate;
        for (long f = 0; f < 100000; ++f) ASSERT_EQ(frameAtTime(static_cast<double>(f) * hop, hop), f) << rate;
        EXPECT_EQ(frameAtTime(2.5 * hop, hop), 2);
        EXPECT_EQ(frameAtTime(-1.0, hop), 0);
    }
}

TEST(FrameMeasures, SilenceGivesFloorValues) {
    // The samples after the last full frame are not analysed.
    const std::vector<float> mono(2048 + 512 * 19 + 511, 0.0f);
    const FrameMeasures m = measureFrames(mono, 48000, {2, true});
    ASSERT_EQ(m.frameCount, 20u);
    for (size_t c = 0; c < m.frameCount; ++c) {
        EXPECT_FLOAT_EQ(m.loudnessDb[c], -90.0f);
        EXPECT_EQ(m.centroidHz[c], 0.0f);
        EXPECT_EQ(m.spectralFlux[c], 0.0f);
        EXPECT_FLOAT_EQ(m.bandDb[c * 16 + 5], -100.0f);
    }
    for (double p : m.bandPower) EXPECT_EQ(p, 0.0);

    // A constant level over the whole song reads 0 after the 1 dB floor on the spread.
    const NormalisedFrames f = normaliseFrames(m, 512.0 / 48000);
    for (const FrameFeatures& frame : f.frames) {
        EXPECT_EQ(frame.loud, 0.0f);
        EXPECT_EQ(frame.onset, 0.0f);
        for (float b : frame.bands) EXPECT_EQ(b, 0.0f);
    }
}

TEST(FrameMeasures, FirstFrameFluxIsItsOwnLogSpectrum) {
    // Frame 0 is compared with an all-zero spectrum; frame 1 of a steady tone adds almost nothing.
    const std::vector<float> mono = synth::sine(1000.0, 0.25, 48000, 0.5f);
    const FrameMeasures m = measureFrames(mono, 48000, {1, true});
    ASSERT_GT(m.frameCount, 2u);
    EXPECT_GT(m.spectralFlux[0], 10.0f);
    EXPECT_LT(m.spectralFlux[1], 0.1f * m.spectralFlux[0]);
    EXPECT_NEAR(m.centroidHz[1], 1000.0f, 50.0f);
}

// An analysis that stopped early: only the hop and the duration differ from the defaults.
void expectEarlyStop(const SongAnalysis& a, double hopSeconds, float duration) {
    EXPECT_DOUBLE_EQ(a.hopSeconds, hopSeconds);
    EXPECT_FLOAT_EQ(a.traits.duration, duration);
    EXPECT_TRUE(a.frames.empty());
    EXPECT_TRUE(a.energy.empty());
    EXPECT_TRUE(a.beats.empty());
    EXPECT_TRUE(a.sections.empty());
    EXPECT_EQ(a.downbeatPhase, 0);
    const SongTraits neutral;
    const SongTraits& t = a.traits;
    EXPECT_EQ(t.bpm, neutral.bpm);
    EXPECT_EQ(t.middleBeatTime, neutral.middleBeatTime);
    EXPECT_EQ(t.key, neutral.key);
    EXPECT_EQ(t.minor, neutral.minor);
    for (float v : {t.bright, t.bass, t.air, t.dyn, t.dens}) EXPECT_EQ(v, 0.5f);
    EXPECT_EQ(t.hash, 0u);
    EXPECT_TRUE(t.sectionStarts.empty());
}

TEST(AnalyzeSong, LengthThreshold) {
    // 9728 samples make the 16 frames a full analysis needs; one sample fewer stops early.
    const std::vector<float> noise = synth::whiteNoise(1.0, 48000);
    const std::vector<float> atThreshold(noise.begin(), noise.begin() + 9728);
    const std::vector<float> below(noise.begin(), noise.begin() + 9727);

    const SongAnalysis full = analyzeSong(atThreshold, 48000);
    EXPECT_EQ(full.frames.size(), 16u);
    EXPECT_EQ(full.energy.size(), 16u);
    EXPECT_FALSE(full.beats.empty());
    EXPECT_NE(full.traits.hash, 0u);

    expectEarlyStop(analyzeSong(below, 48000), 512.0 / 48000, 9727.0f / 48000.0f);
    expectEarlyStop(analyzeSong(std::vector<float>(2048, 0.1f), 48000), 512.0 / 48000, 2048.0f / 48000.0f);
}

TEST(AnalyzeSong, LowSampleRatesStopEarly) {
    const std::vector<float> noise = synth::whiteNoise(1.0, 48000);
    expectEarlyStop(analyzeSong(noise, 0), 0.0, 0.0f);
    expectEarlyStop(analyzeSong(noise, 1999), 512.0 / 1999, 48000.0f / 1999.0f);

    const SongAnalysis lowest = analyzeSong(noise, 2000);
    EXPECT_EQ(lowest.frames.size(), frameCount(noise.size()));
    EXPECT_GT(lowest.traits.bpm, 0.0f);
}

} // namespace
