// Small scalar helpers shared by the renderer's frame steps: the Hermite step,
// Rec. 709 luminance and exponential smoothing towards a target.
#pragma once

#include <algorithm>
#include <cmath>

#include "game/vec3.h"

// The GLSL smoothstep: 0 at or below e0, 1 at or above e1, Hermite between.
inline float smoothstep(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline float luminance(Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// x moved towards target by exponential smoothing at rate per second over dt.
inline float approach(float x, float target, float rate, float dt) {
    return target + (x - target) * std::exp(-rate * dt);
}
