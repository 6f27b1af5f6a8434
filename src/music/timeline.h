// The music timeline: the scene-level phases (CALM, MID, PEAK) and pulse zones
// built from a song's sections, with the per-moment queries the programs ask
// every frame (phase, pulse amount, section mood and intensity) and the tempo factor.
#pragma once

#include <vector>

#include "music/analysis.h"

struct TimelinePhase {
    double start = 0.0;   // seconds: start of the phase's first section
    double end = 0.0;     // seconds: end of the last section merged into it
    int level = 0;        // 0 CALM, 1 MID, 2 PEAK
    int section = 0;      // index of the phase's first section
    float energy = 0.0f;  // energy of the phase's first section
};

// A stretch where beat pulses are at their strongest.
struct PulseZone {
    double start = 0.0;
    double end = 0.0;
};

struct SceneTimeline {
    std::vector<TimelinePhase> phases;  // in time order, never empty once built
    std::vector<PulseZone> zones;       // in section order
};

// Multipliers of the scene's look for the section at a moment.
struct SectionMood {
    float density = 0.0f;
    float motion = 0.0f;
    float brightness = 0.0f;
    float saturation = 0.0f;
};

SceneTimeline computeSceneTimeline(const SongAnalysis& analysis);

// The last phase starting at or before t; 0 before every phase and without phases.
int phaseIndexAt(const SceneTimeline& timeline, double t);

// 0..1: the strongest zone envelope at t (fading in from 1 s before a zone's start
// to 0.5 s after it, out from 0.5 s before its end to 1.5 s after it).
float pulseAmountAt(const SceneTimeline& timeline, double t);

SectionMood sectionMoodAt(const SongAnalysis& analysis, double t);

// The gravity multiplier of the section at t (0.4 BREAK .. 1.3 DROP).
float sectionIntensityAt(const SongAnalysis& analysis, double t);

// 0.35 at or below 80 bpm, 1 from 128 bpm on, a smoothstep between.
float tempoFactor(float bpm);
