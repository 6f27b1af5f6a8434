// The first steps of the song analysis: framing, the spectral and key-chroma
// workers on threads of their own, and the normalisation of their measurements
// into FrameFeatures and the onset envelope.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "music/analysis.h"

constexpr size_t ANALYSIS_HOP = 512;      // samples per frame step
constexpr size_t ANALYSIS_FRAME = 2048;   // samples per frame
constexpr size_t KEY_WINDOW = 16384;      // samples per key-chroma window
constexpr int BAND_COUNT = 16;

// Frames in a song of n samples: (n - 2048) / 512 + 1, or 0 when n < 2048.
size_t frameCount(size_t sampleCount);

// The frame a time falls in, floor(seconds / hopSeconds), never negative. A time of
// frame f (f times hopSeconds) maps back to f even where the quotient comes out
// a hair below f in floating point.
long frameAtTime(double seconds, double hopSeconds);

// The Hann window 0.5 - 0.5 cos(2 pi i / (length - 1)), in single precision.
std::vector<float> hannWindow(size_t length);

// The 17 FFT bins (of a 2048-point transform) delimiting the 16 bands,
// logarithmically spaced from 30 Hz to 16 kHz.
std::array<int, BAND_COUNT + 1> bandEdges(unsigned int sampleRate);

// What the workers measure: raw per-frame values and song-wide sums.
struct FrameMeasures {
    size_t frameCount = 0;
    std::vector<float> bandDb;        // BAND_COUNT per frame, frame after frame
    std::vector<float> loudnessDb;
    std::vector<float> spectralFlux;
    std::vector<float> centroidHz;
    std::array<double, BAND_COUNT> bandPower{};  // per band, the sum over frames of its mean power
    std::array<double, 12> chroma{};             // pitch-class profile, 0 = C
};

// How the measuring is spread: frameWorkers spectral ranges plus the key-chroma
// work, each on a thread of its own; with threads false all of it runs on the
// calling thread, as it does for any thread that cannot be started.
struct WorkerPlan {
    int frameWorkers = 1;
    bool threads = true;
};

// Measures every frame of a song with at least one frame; sampleRate >= 2000.
// An exception in a worker (out of memory) is rethrown here once all have ended.
FrameMeasures measureFrames(const std::vector<float>& mono, unsigned int sampleRate, WorkerPlan plan);

struct NormalisedFrames {
    std::vector<FrameFeatures> frames;
    std::vector<float> onsetEnvelope;  // the onset before its clip to 1
};

NormalisedFrames normaliseFrames(const FrameMeasures& measures, double hopSeconds);
