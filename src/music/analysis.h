// Song analysis: turns the mono samples of a decoded song into per-hop features,
// tempo and beats, key, descriptors, an energy curve, sections and a song hash.
#pragma once

#include <vector>

#include "game/song_traits.h"
#include "music/sections.h"

// The features of one analysis hop (512 samples; the frame spans 2048 samples).
struct FrameFeatures {
    float bands[16] = {};  // band levels, each normalised to 0..1 over the song
    float bass = 0.0f;     // mean of bands 0..3
    float mid = 0.0f;      // mean of bands 4..9
    float high = 0.0f;     // mean of bands 10..15
    float loud = 0.0f;     // loudness normalised to 0..1 over the song
    float onset = 0.0f;    // onset strength 0..1
};

struct SongAnalysis {
    double hopSeconds = 0.02;            // 512 / sample rate
    std::vector<FrameFeatures> frames;   // frame i covers samples 512 i .. 512 i + 2047
    std::vector<float> energy;           // energy curve 0..1, one value per frame
    std::vector<double> beats;           // beat times in seconds, ascending
    int downbeatPhase = 0;               // beats with index = phase (mod 4) are downbeats
    std::vector<Section> sections;       // in time order
    SongTraits traits;
};

// Analyses a song; never fails (input too short for an analysis, or a sample rate
// below 2000 Hz, gives a record with only hopSeconds and the duration set).
// frameWorkers > 0 sets the number of frame-feature threads (tests compare
// counts); 0 derives it from the hardware.
SongAnalysis analyzeSong(const std::vector<float>& mono, unsigned int sampleRate,
                         int frameWorkers = 0);

// The number of frame-feature threads analyzeSong uses on this machine.
int defaultFrameWorkers();
