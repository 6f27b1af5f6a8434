#version 330 core
// Bloom up pass: a 3 x 3 tent of the smaller level, added onto this one by
// blending (one, one).
in vec2 vUV;
out vec4 fragColor;

uniform sampler2D uSrc;
uniform vec2 uTexel;
uniform float uRadius;

vec3 tap(float x, float y) {
    return texture(uSrc, vUV + vec2(x, y) * uTexel * uRadius).rgb;
}

void main() {
    vec3 col = 4.0 * tap(0.0, 0.0);
    col += 2.0 * (tap(-1.0, 0.0) + tap(1.0, 0.0) + tap(0.0, -1.0) + tap(0.0, 1.0));
    col += tap(-1.0, -1.0) + tap(1.0, -1.0) + tap(-1.0, 1.0) + tap(1.0, 1.0);
    fragColor = vec4(col / 16.0, 1.0);
}
