// What the analysis says at a song position: the frame features, the energy, the
// section and the fractional beat. Read-only and allocation-free, asked every frame.
#pragma once

#include "music/analysis.h"

// Features interpolated between the two frames around t; the onset is the greater
// of the two, so a one-frame peak is never halved. All zero without frames.
FrameFeatures frameAt(const SongAnalysis& analysis, double t);

// The energy curve's value at t's frame (no interpolation); 0.3 without a curve.
float energyAt(const SongAnalysis& analysis, double t);

// The last section starting at or before t; 0 before every start and without sections.
int sectionIndexAt(const SongAnalysis& analysis, double t);

// The fractional beat index at t (beat k lies at k), continuing at the song's
// tempo outside the beat list.
double beatPositionAt(const SongAnalysis& analysis, double t);
