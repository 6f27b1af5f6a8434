#version 330 core
// Bloom down pass: a 13-tap filter of the source level (offsets in source
// texels); on the first level a soft-knee threshold keeps only the bright parts.
in vec2 vUV;
out vec4 fragColor;

uniform sampler2D uSrc;
uniform vec2 uTexel;
uniform float uThreshold;
uniform int uFirst;

vec3 tap(float x, float y) {
    return textureLod(uSrc, vUV + vec2(x, y) * uTexel, 0.0).rgb;
}

void main() {
    vec3 col = 0.125 * tap(0.0, 0.0);
    col += 0.125 * (tap(-1.0, -1.0) + tap(1.0, -1.0) + tap(-1.0, 1.0) + tap(1.0, 1.0));
    col += 0.0625 * (tap(0.0, 2.0) + tap(0.0, -2.0) + tap(2.0, 0.0) + tap(-2.0, 0.0));
    col += 0.03125 * (tap(2.0, 2.0) + tap(-2.0, 2.0) + tap(2.0, -2.0) + tap(-2.0, -2.0));
    // Nothing that overflowed may reach the chain.
    if (any(isnan(col)) || any(isinf(col))) col = vec3(0.0);

    if (uFirst == 1) {
        float br = max(col.r, max(col.g, col.b));
        float knee = 0.5 * uThreshold;
        float soft = clamp(br - uThreshold + knee, 0.0, 2.0 * knee);
        soft = soft * soft / (4.0 * knee + 0.0001);
        col *= max(soft, br - uThreshold) / max(br, 0.0001);
        col = min(col, vec3(40.0));
    }
    fragColor = vec4(col, 1.0);
}
