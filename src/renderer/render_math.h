// Small scalar helpers shared by the renderer's frame steps: the Hermite step,
// normalising, Rec. 709 luminance and exponential smoothing towards a target.
#pragma once

#include <algorithm>
#include <cmath>

#include "game/vec3.h"

// The GLSL smoothstep: 0 at or below e0, 1 at or above e1, Hermite between.
inline float smoothstep(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Unit length, or (0, 0, 1) for a vector too short to have a direction.
inline Vec3 normalizeOrZ(Vec3 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len <= 1e-8f ? Vec3{0.0f, 0.0f, 1.0f} : v * (1.0f / len);
}

inline float luminance(Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// x moved towards target by exponential smoothing at rate per second over dt.
inline float approach(float x, float target, float rate, float dt) {
    return target + (x - target) * std::exp(-rate * dt);
}
