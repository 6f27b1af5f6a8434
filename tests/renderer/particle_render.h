// Drawing one particle layer alone for the particle tests: a renderer (320 x
// 180 unless asked otherwise) showing a scene, the layer drawn over the scene
// target cleared to the scene's background colour with the frame's camera,
// finished by the post stage with the exposure held, read back as RGB bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/scene.h"
#include "renderer/music_levels.h"
#include "renderer/renderer.h"

constexpr int PARTICLE_FRAME_W = 320;
constexpr int PARTICLE_FRAME_H = 180;

// A night scene (dark) or a pale one, with one layer and bloom off, so that
// pixels far from a particle keep the background.
Scene particleTestScene(bool pale);

// A layer of the given kind and sprite with neutral parameters.
ParticleLayer testLayer(int kind, int sprite = 0, float density = 0.6f);

// The sprite a scene most often gives a layer of kind: the one it always
// takes (streaks for the falling and blowing styles), else the likeliest pick.
int usualSprite(int kind);

// Initialises r at width x height (320 x 180 unless given) and shows scene at once.
void showScene(Renderer& r, const Scene& scene, int width = PARTICLE_FRAME_W, int height = PARTICLE_FRAME_H);

// Draws layer alone at particleClock clock (weight 1, on the new or the old
// side, the current scene as its owner) and returns
// the finished frame, bottom row first. The renderer's transition state is
// left as it is, so a running wipe applies.
std::vector<uint8_t> renderLayer(Renderer& r, const ParticleLayer& layer, const MusicLevels& levels,
                                 float clock, bool newSide = true);

// The same frame with no layer drawn: the background the layers are judged against.
std::vector<uint8_t> renderNoLayer(Renderer& r, const MusicLevels& levels);

// Every float of the resolved scene target (RGBA, before the post stage) of
// the last renderLayer.
std::vector<float> resolvedPixels(const Renderer& r);

// Share of the pixels whose largest channel difference is above threshold.
double changedShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int threshold = 8);

// "value NAME" for a sprite shape.
std::string spriteLabel(int sprite);
