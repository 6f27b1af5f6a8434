// Scene transitions: the advance of a running transition (with the queued
// scene taking over when it ends), the blended scene, and the wipe coordinate
// that orders where a wipe front reaches a point. Renderer::setScene and
// Renderer::wipeMask are defined with them.
#pragma once

#include "renderer/vec2.h"

struct Renderer;

constexpr float WIPE_FRONT_END = 1.35f;    // the front travels from 0 to here
constexpr float WIPE_FRONT_WIDTH = 0.35f;  // its soft edge
constexpr float MIN_TRANSITION_SECONDS = 0.01f;
// Once a scene waits, the running transition ends within this.
constexpr float QUEUED_HURRY_SECONDS = 1.5f;
constexpr int WIPE_SHAPE_COUNT = 25;

// When a wipe front reaches the point n (normalised device coordinates, -1..1)
// for a wipe shape, the aspect (width / height) and a noise value in 0..1:
// 0 first, 1 last. Unknown shapes grow from the centre. The shaders' wipeCoord
// (WIPE_GLSL) is the same function.
float wipeCoord(Vec2 n, float aspect, float noise, int shape);

// Share of the new scene at wipe coordinate d while the front is at front.
float wipeShare(float front, float d);

// Steps 2 to 4 of a frame: progress, the queued scene, mix, the wipe front and
// the blended scene (recomputed while a transition runs and in the frame it
// ends; scenes change only through Renderer::setScene).
void advanceTransition(Renderer& r, float dt);

// Whether a wipe transition runs (the wipe flag outlives its transition).
bool wipeRunning(const Renderer& r);
