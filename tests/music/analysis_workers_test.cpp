// The analysis's worker threads: the result does not depend on how the frames are
// split between them, nor on whether threads could be started at all.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "demo/song_synth.h"
#include "music/analysis.h"
#include "music/frame_features.h"

namespace {

constexpr unsigned int RATE = 48000;

// A few seconds with beats, chords and noise, so that every feature moves.
const std::vector<float>& testSong() {
    static const std::vector<float> song = [] {
        std::vector<float> s = synth::chordProgression(9, true, {1, 4, 5, 1}, 1.5, RATE);
        synth::mix(s, synth::clickTrack(124, 6.0, RATE, synth::Click::KickAndTick));
        synth::mix(s, synth::whiteNoise(3.0, RATE, 0.05f), RATE * 3);
        return s;
    }();
    return song;
}

bool sameFrames(const std::vector<FrameFeatures>& a, const std::vector<FrameFeatures>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(FrameFeatures)) == 0;
}

TEST(AnalysisWorkers, SameResultForAnyWorkerCount) {
    const SongAnalysis one = analyzeSong(testSong(), RATE, 1);
    ASSERT_GT(one.frames.size(), 500u);
    for (int workers : {2, 6}) {
        SCOPED_TRACE(workers);
        const SongAnalysis a = analyzeSong(testSong(), RATE, workers);
        EXPECT_TRUE(sameFrames(a.frames, one.frames));
        EXPECT_EQ(a.energy, one.energy);
        EXPECT_EQ(a.beats, one.beats);
        EXPECT_EQ(a.downbeatPhase, one.downbeatPhase);
        const SongTraits& t = a.traits;
        const SongTraits& u = one.traits;
        EXPECT_EQ(t.bpm, u.bpm);
        EXPECT_EQ(t.middleBeatTime, u.middleBeatTime);
        EXPECT_EQ(t.key, u.key);
        EXPECT_EQ(t.minor, u.minor);
        EXPECT_EQ(t.bright, u.bright);
        EXPECT_EQ(t.dyn, u.dyn);
        EXPECT_EQ(t.dens, u.dens);
        EXPECT_EQ(t.duration, u.duration);
        EXPECT_EQ(t.hash, u.hash);
        // The band powers are summed per worker, so these two may differ in the last bits.
        EXPECT_NEAR(t.bass, u.bass, 1e-6);
        EXPECT_NEAR(t.air, u.air, 1e-6);
    }
}

TEST(AnalysisWorkers, MoreWorkersThanFrames) {
    const std::vector<float> shortSong(testSong().begin(), testSong().begin() + 2048 + 512 * 3);
    const FrameMeasures one = measureFrames(shortSong, RATE, {1, true});
    const FrameMeasures many = measureFrames(shortSong, RATE, {6, true});
    ASSERT_EQ(many.frameCount, 4u);
    EXPECT_EQ(many.bandDb, one.bandDb);
    EXPECT_EQ(many.spectralFlux, one.spectralFlux);
}

TEST(AnalysisWorkers, WorkWithoutThreadsGivesTheSameMeasures) {
    // What happens when no thread can be started: all the work runs on the calling thread.
    const FrameMeasures threaded = measureFrames(testSong(), RATE, {4, true});
    const FrameMeasures inlined = measureFrames(testSong(), RATE, {4, false});
    EXPECT_EQ(inlined.bandDb, threaded.bandDb);
    EXPECT_EQ(inlined.loudnessDb, threaded.loudnessDb);
    EXPECT_EQ(inlined.spectralFlux, threaded.spectralFlux);
    EXPECT_EQ(inlined.centroidHz, threaded.centroidHz);
    EXPECT_EQ(inlined.bandPower, threaded.bandPower);
    EXPECT_EQ(inlined.chroma, threaded.chroma);
}

} // namespace
