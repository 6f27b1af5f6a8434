// Slow-motion and four-row-clear animations: the record of a running four-row
// clear, the durations of its seven variants, the overlay figures' per-element
// hash and the dot counts. The animations themselves are Renderer methods
// (fx_animations.cpp) that fill fxGlow and the burst particles.
#pragma once

#include <array>
#include <cstdint>

#include "game/vec3.h"

constexpr int FX_VARIANTS = 7;

// A running four-row-clear animation.
struct QuadClearAnimation {
    int variant = 0;
    float age = 0.0f;       // seconds, slowed under slow motion
    float duration = 0.0f;  // seconds
    Vec3 centre;            // (0, mean world y of the cleared cells, 0.4)
    Vec3 color1;
    Vec3 color2;
    float emitted = 0.0f;   // a spark stream's owed fraction, or the stages fired
};

constexpr std::array<float, FX_VARIANTS> QUAD_CLEAR_DURATIONS = {1.6f, 1.8f, 1.4f, 1.2f,
                                                                 2.4f, 1.6f, 1.5f};

// The overlay figures' layout hash: a uniform float per element i and channel c.
float figureHash(uint64_t seed, uint64_t i, uint64_t c);

// The meter ring: 140 positions of radius 1 right of the board.
constexpr int METER_DOTS = 140;
constexpr Vec3 METER_CENTRE{8.6f, -2.1f, 0.0f};
