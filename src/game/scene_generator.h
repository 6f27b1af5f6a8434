// The scene generator: draws a SceneCode from a song's traits and a seed by
// weighted picks that avoid switched-off values, and makes the scene from it.
#pragma once

#include <cstdint>
#include <span>

#include "game/scene.h"
#include "game/scene_code.h"
#include "game/song_traits.h"

// One draw; the index whose weight range holds it (negative weights count as 0).
// Never an index of weight 0, unless no weight is positive (then 0).
int weightedPick(uint64_t& state, std::span<const float> weights);

// A particle style 0..63 weighted by tempo, density, bass, air and mood; never
// avoidStyle (-1: none).
int pickParticleStyle(uint64_t& state, const SongTraits& traits, int mood, int avoidStyle);

// OCEAN, DUNES and SEA: styles that clash with tiled and cellular surfaces.
bool isSeaLikeParticleStyle(int style);

// The same traits and seed always give the same code.
SceneCode drawSceneCode(const SongTraits& traits, uint64_t seed);

// The scene of drawSceneCode with the song's hash mixed into the seed.
Scene makeScene(const SongTraits& traits, uint64_t seed);
