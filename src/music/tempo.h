// Tempo, beats, the first downbeat estimate and the key of a song, from its onset
// envelope and pitch-class profile.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "music/analysis.h"

// The autocorrelation lags (frames) of 190 bpm (minLag) and 60 bpm (maxLag).
struct TempoLags {
    int minLag = 0;
    int maxLag = 0;
};

TempoLags tempoLags(double hopSeconds);

// acf[L], 2 maxLag + 4 entries; lags below minLag / 2 or beyond the envelope stay 0.
std::vector<double> onsetAutocorrelation(const std::vector<float>& onsetEnvelope, TempoLags lags);

// The beat period in frames: the lag whose autocorrelation (with its double and
// half) best matches a preference around 115 bpm, refined by a parabola.
float beatPeriod(const std::vector<double>& acf, TempoLags lags, double hopSeconds);

float periodBpm(float period, double hopSeconds);

// Beat times in seconds, ascending, by dynamic programming over the frames.
std::vector<double> trackBeats(const std::vector<float>& onsetEnvelope, float period, double hopSeconds);

// Which beat of four (0..3) carries the most bass and onset; 0 with fewer than 8 beats.
int firstDownbeatPhase(const std::vector<double>& beats, const std::vector<FrameFeatures>& frames,
                       double hopSeconds);

// Pearson correlation of the chroma rotated by rotation semitones with a key profile.
double keyCorrelation(const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int rotation);

struct SongKey {
    int key = 0;  // tonic pitch class, 0 = C
    bool minor = false;
};

SongKey detectKey(const std::array<double, 12>& chroma);

// The key's note name (sharps only) and " MAJOR" or " MINOR"; any key folds into 0..11.
std::string keyName(int key, bool minor);
