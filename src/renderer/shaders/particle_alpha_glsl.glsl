// The per-particle alpha steps of the particle program, each a function of
// plain values so that a test program can evaluate them at chosen points.

// Fades particles out within 3 to 14 units in front of the camera.
float particleNearFade(float viewDepth) {
    return smoothstep(3.0, 14.0, viewDepth);
}

// A random value per particle (from its seed) for the noise-driven wipes.
float particleNoise(vec2 seed, float wipeSeed) {
    return fract(sin(dot(seed, vec2(12.9898, 78.233)) + wipeSeed) * 43758.5453);
}

// A particle at wipe coordinate d while the front is at front (soft edge
// width): its side's share (new side 1, old side 0) times the bright ring
// riding the front (glow: the transition's strength x sin(pi x progress)).
float particleWipe(float d, float front, float width, float glow, float side) {
    float k = 1.0 - smoothstep(front - width, front, d);
    float share = side > 0.5 ? k : 1.0 - k;
    float x = (d - (front - 0.5 * width)) / (0.3 * width);
    return share * (1.0 + 3.0 * glow * exp(-x * x));
}

// A sparser moment (density below 1) fades the later instances out smoothly.
// The ramp, 0.15 of the instances wide, ends just past density x 1.15, so
// that density 1 keeps every instance and density 0 keeps none.
float particleDensityFade(float index, float count, float density) {
    float end = density * 1.15;
    return 1.0 - smoothstep(end - 0.15, end + 0.001, index / max(count, 1.0));
}

// Particles in the board's column of space and near it in depth are dimmed
// by dim (80 to 97 %), so that the board stays legible.
float particleBoardFade(vec3 p, float dim) {
    float inBoard = (1.0 - smoothstep(4.5, 7.0, abs(p.x))) * (1.0 - smoothstep(9.5, 13.0, abs(p.y)));
    return 1.0 - dim * inBoard * smoothstep(-30.0, -8.0, p.z);
}

// A sprite whose half-size on screen falls below the minimum (both in clip
// units) is drawn at the minimum and fades with the square of the shortfall,
// instead of shimmering: (alpha factor, drawn half-size).
vec2 particleMinimumSize(float halfSize, float minimum) {
    if (halfSize >= minimum) return vec2(1.0, halfSize);
    float k = max(halfSize, 0.0) / minimum;
    return vec2(k * k, minimum);
}
