// Hand-made songs for the game-side tests: an analysis with steady beats,
// chosen sections and constant features, and a silent track that carries it,
// so that gravity, music values and scene switching run without decoding.
#pragma once

#include <memory>
#include <vector>

#include "music/analysis.h"
#include "music/library.h"

struct SectionSpec {
    double start = 0.0;  // seconds
    int type = 1;        // a SectionType
    float energy = 0.5f;
};

// Beats every 60 / bpm seconds from 0 (downbeat phase 0), hops of 512 samples
// at 48 kHz with every feature at `level` and the onset 0, an energy curve of
// each section's energy, and the sections (each ending where the next starts,
// the last at `seconds`).
SongAnalysis steadyAnalysis(float bpm, double seconds, const std::vector<SectionSpec>& sections = {},
                            float level = 0.5f);

// A silent 48 kHz stereo track of `seconds` with that analysis.
std::shared_ptr<Track> trackWith(const SongAnalysis& analysis, double seconds, const char* title = "song",
                                 const char* path = "song.wav");
