#include "music/analysis.h"

#include <algorithm>
#include <thread>

#include "music/descriptors.h"
#include "music/frame_features.h"
#include "music/tempo.h"

namespace {

// Below this rate the frame and key-window arithmetic breaks down (a key hop of
// zero samples, lags of zero frames): such input gets the early-stop result.
constexpr unsigned int MIN_SAMPLE_RATE = 2000;
constexpr size_t MIN_FRAMES = 16;

} // namespace

int defaultFrameWorkers() {
    const unsigned int hw = std::thread::hardware_concurrency();
    return hw <= 1 ? 1 : static_cast<int>(std::min(hw / 2, 6u));
}

SongAnalysis analyzeSong(const std::vector<float>& mono, unsigned int sampleRate, int frameWorkers) {
    SongAnalysis a;
    const size_t n = mono.size();
    if (sampleRate > 0) {
        a.hopSeconds = static_cast<double>(ANALYSIS_HOP) / sampleRate;
        a.traits.duration = static_cast<float>(n) / static_cast<float>(sampleRate);
    } else {
        a.hopSeconds = 0.0;
    }
    if (sampleRate < MIN_SAMPLE_RATE || n <= ANALYSIS_FRAME || frameCount(n) < MIN_FRAMES) return a;
    const double h = a.hopSeconds;
    SongTraits& traits = a.traits;

    // Frame features: spectral workers and the key-chroma worker, then the song-wide normalisation.
    const WorkerPlan plan{frameWorkers > 0 ? frameWorkers : defaultFrameWorkers(), true};
    const FrameMeasures measures = measureFrames(mono, sampleRate, plan);
    NormalisedFrames normalised = normaliseFrames(measures, h);
    a.frames = std::move(normalised.frames);
    const std::vector<float>& onsetEnvelope = normalised.onsetEnvelope;

    // Tempo, beats, key.
    const TempoLags lags = tempoLags(h);
    const float period = beatPeriod(onsetAutocorrelation(onsetEnvelope, lags), lags, h);
    traits.bpm = periodBpm(period, h);
    a.beats = trackBeats(onsetEnvelope, period, h);
    if (!a.beats.empty()) traits.middleBeatTime = a.beats[a.beats.size() / 2];
    const SongKey key = detectKey(measures.chroma);
    traits.key = key.key;
    traits.minor = key.minor;

    // Descriptors and the energy curve.
    traits.bright = brightness(measures.centroidHz);
    const BassAndAir shares = bassAndAir(measures.bandPower);
    traits.bass = shares.bass;
    traits.air = shares.air;
    traits.dyn = dynamics(measures.loudnessDb, h);
    traits.dens = density(a.frames, traits.duration);
    a.energy = energyCurve(a.frames, h);

    // Downbeats, then the section boundaries and records (which may revise the
    // downbeat phase and fill traits.sectionStarts).
    a.downbeatPhase = firstDownbeatPhase(a.beats, a.frames, h);
    analyzeSections(a);

    // Last, over everything above: the song hash.
    traits.hash = songHash(traits, a.energy, a.frames);
    return a;
}
