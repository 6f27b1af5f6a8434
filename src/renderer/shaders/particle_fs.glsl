#version 330 core
// Colours one sprite of a particle layer or a burst: the mask of its shape,
// the pale scenes' faster-building coverage, premultiplied output (alpha 0 on
// dark scenes: purely additive with the ONE, ONE_MINUS_SRC_ALPHA blend).
in vec2 vUV;
in vec3 vColor;
in float vAlpha;

uniform int uShape;
uniform float uWeight;
uniform float uPale;

out vec4 fragColor;

#include "particle_mask_glsl.glsl"

void main() {
    float m = spriteMask(uShape, vUV);
    float a = clamp(m * vAlpha * uWeight, 0.0, 1.5);
    // On pale scenes faint coverage builds up faster.
    a = mix(a, 1.0 - exp(-3.0 * a), uPale);
    a *= 1.0 - 0.35 * uPale;
    if (a < 0.002) discard;
    fragColor = vec4(vColor * a, min(a, 1.0) * uPale);
}
