#include "music/tempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "demo/song_synth.h"
#include "music/analysis.h"

namespace {

constexpr unsigned int RATE = 48000;
constexpr double HOP = 512.0 / RATE;

struct ClickCase {
    double bpm;
    synth::Click sound;
    double expectedBpm;
    double spacingHops;  // allowed deviation of each beat gap from the beat period, in hops
};

TEST(Tempo, ClickTracks) {
    using synth::Click;
    const ClickCase cases[] = {
        {90, Click::Kick, 90, 1},          {100, Click::Tick, 100, 1},
        {120, Click::Kick, 120, 1},        {128, Click::Tick, 128, 1},
        {140, Click::Kick, 140, 1},        {90, Click::KickAndTick, 90, 2},
        {100, Click::KickAndTick, 100, 2}, {120, Click::KickAndTick, 120, 2},
        {128, Click::KickAndTick, 128, 2}, {140, Click::KickAndTick, 140, 2},
        // Faster tempos fold to half by the preference for tempos around 115 bpm.
        {160, Click::Kick, 80, 1},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " bpm, sound " << static_cast<int>(c.sound));
        // The first click comes after a short silence: a click at time 0 is cut by the first frame.
        const SongAnalysis a = analyzeSong(synth::clickTrack(c.bpm, 12.0, RATE, c.sound, 0.3), RATE);
        EXPECT_NEAR(a.traits.bpm, c.expectedBpm, 1.0);
        ASSERT_GE(a.beats.size(), 12u);
        const double period = 60.0 / c.expectedBpm;
        for (size_t k = 1; k < a.beats.size(); ++k)
            EXPECT_NEAR(a.beats[k] - a.beats[k - 1], period, c.spacingHops * HOP) << "beat " << k;
        EXPECT_EQ(a.traits.middleBeatTime, a.beats[a.beats.size() / 2]);
    }
}

TEST(Tempo, KickMarksTheDownbeat) {
    const double firstKick = 0.3;
    const SongAnalysis a = analyzeSong(synth::clickTrack(120, 16.0, RATE, synth::Click::KickAndTick, firstKick), RATE);
    ASSERT_GE(a.beats.size(), 8u);
    // The beats at downbeatPhase + 4k fall on the kicks, every 2 s. A frame's time is
    // its start, so an onset shows about two hops before the sound.
    for (size_t k = a.downbeatPhase; k < a.beats.size(); k += 4) {
        const double shown = a.beats[k] + 2 * HOP - firstKick;
        EXPECT_NEAR(shown, 2.0 * std::round(shown / 2.0), 2 * HOP) << "beat " << k;
    }
}

TEST(Tempo, RefinementStaysWithinOneLag) {
    // Lag 49 wins through its double (98, beyond the lags tried); its neighbourhood rises
    // nearly straight, which would put the parabola's vertex far away, even below zero.
    const TempoLags lags = tempoLags(HOP);
    std::vector<double> acf(2 * lags.maxLag + 4, 0.0);
    acf[48] = 1.0;
    acf[49] = 2.0;
    acf[50] = 3.0 + 1e-9;
    acf[98] = 100.0;
    const float period = beatPeriod(acf, lags, HOP);
    EXPECT_EQ(period, 48.0f);
    const float bpm = periodBpm(period, HOP);
    EXPECT_TRUE(std::isfinite(bpm));
    EXPECT_GT(bpm, 0.0f);
}

TEST(Tempo, PeakBetweenLagsIsRefined) {
    const TempoLags lags = tempoLags(HOP);
    std::vector<double> acf(2 * lags.maxLag + 4, 0.0);
    acf[49] = 0.5;
    acf[50] = 1.0;
    acf[51] = 0.75;
    // Vertex of the parabola through (49, 0.5), (50, 1), (51, 0.75): 50 + 0.25 / 1.5.
    EXPECT_NEAR(beatPeriod(acf, lags, HOP), 50.0f + 0.25f / 1.5f, 1e-5);
}

TEST(Tempo, NoOnsetsGiveTheShortestLagAndOneBeat) {
    // Silence: every score is 0, so the first lag (190 bpm) stays and no beat links to another.
    const SongAnalysis a = analyzeSong(std::vector<float>(RATE * 2, 0.0f), RATE);
    EXPECT_NEAR(a.traits.bpm, 60.0 / (HOP * 29), 1e-3);
    ASSERT_EQ(a.beats.size(), 1u);
    EXPECT_DOUBLE_EQ(a.beats[0], (a.frames.size() - 1) * HOP);
    EXPECT_EQ(a.downbeatPhase, 0);
}

struct KeyCase {
    int key;
    bool minor;
};

TEST(Key, ProgressionsLandingOnTheTonic) {
    const KeyCase cases[] = {{0, false}, {7, false}, {2, false}, {10, false},
                             {9, true},  {4, true},  {0, true},  {6, true}};
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(keyName(c.key, c.minor));
        const SongAnalysis a = analyzeSong(synth::chordProgression(c.key, c.minor, {1, 4, 5, 1}, 1.5, RATE), RATE);
        EXPECT_EQ(a.traits.key, c.key);
        EXPECT_EQ(a.traits.minor, c.minor);
    }
}

TEST(Key, ZeroChromaIsCMajor) {
    const SongKey key = detectKey({});
    EXPECT_EQ(key.key, 0);
    EXPECT_FALSE(key.minor);
}

TEST(Key, Names) {
    EXPECT_EQ(keyName(0, false), "C MAJOR");
    EXPECT_EQ(keyName(13, false), "C# MAJOR");
    EXPECT_EQ(keyName(-1, true), "B MINOR");
    EXPECT_EQ(keyName(9, true), "A MINOR");
}

} // namespace
