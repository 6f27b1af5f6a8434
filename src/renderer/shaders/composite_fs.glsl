#version 330 core
// The composite: bloom and exposure, a hue-preserving tonemap, saturation,
// split tone, vignette and scanlines, gamma, the slow-motion inversion with
// its spreading front, grain with dither, and the fade.
in vec2 vUV;
out vec4 fragColor;

uniform sampler2D uScene;
uniform sampler2D uBloom;
uniform float uBloomStrength;
uniform float uExposure;
uniform float uSaturation;
uniform float uVignette;
uniform float uInvert;
uniform float uInvFront;
uniform vec2 uInvCenter;
uniform vec3 uInvRim;
uniform float uChroma;
uniform float uGrain;
uniform float uScanlines;
uniform float uTime;
uniform float uAspect;
uniform float uFade;
uniform float uPale;
uniform vec3 uShadowTint;
uniform vec3 uHighlightTint;
uniform vec2 uRes;

#include "noise_glsl.glsl"

const float PI = 3.14159265;

void main() {
    vec2 c = vUV - 0.5;
    vec3 col;
    if (uChroma > 0.0) {
        vec2 off = c * uChroma * 2.0;
        col.r = texture(uScene, vUV + off).r;
        col.g = texture(uScene, vUV).g;
        col.b = texture(uScene, vUV - off).b;
    } else {
        col = texture(uScene, vUV).rgb;
    }
    col += texture(uBloom, vUV).rgb * uBloomStrength;
    col *= uExposure;

    // Tonemap: a soft shoulder above 0.72 on the largest channel keeps the hue;
    // only extreme light drifts toward white.
    float m = max(col.r, max(col.g, col.b));
    if (m > 0.72) {
        float mm = 0.72 + 0.28 * (1.0 - exp(-(m - 0.72) / 0.28));
        col *= mm / m;
        col = mix(col, vec3(mm), 0.15 * clamp((m - 2.0) / 10.0, 0.0, 1.0));
    }

    float l = lum(col);
    col = mix(vec3(l), col, uSaturation);

    // Split tone: tinted shadows (not on pale scenes), highlights towards the highlight colour.
    col += uShadowTint * (1.0 - smoothstep(0.0, 0.5, l)) * 0.035 * (1.0 - uPale);
    float tintMean = max(0.01, (uHighlightTint.r + uHighlightTint.g + uHighlightTint.b) / 3.0);
    col = mix(col, col * (0.85 + 0.3 * uHighlightTint / tintMean), smoothstep(0.4, 1.0, l) * 0.25);

    vec2 v = c * vec2(uAspect, 1.0);
    col *= 1.0 - uVignette * smoothstep(0.25, 1.1, 1.6 * dot(v, v));

    if (uScanlines > 0.0) col *= 1.0 - uScanlines * (0.5 + 0.5 * sin(PI * gl_FragCoord.y));

    col = pow(clamp(col, 0.0, 1.0), vec3(1.0 / 2.2));

    // Slow-motion inversion: inside a running front the new state, outside the old one.
    float inv = uInvert;
    float front = uInvFront;
    float d = length((vUV - uInvCenter) * vec2(uAspect, 1.0));
    if (front >= 0.0) {
        inv = mix(1.0 - uInvert, uInvert, 1.0 - smoothstep(front - 0.03, front + 0.03, d));
    }
    col = mix(col, 1.0 - 0.92 * col - 0.04, inv);
    if (front >= 0.0) {
        float x = (d - front) / 0.035;
        col = clamp(col + uInvRim * exp(-x * x), 0.0, 1.0);
    }

    // Grain; its 1/255 share dithers away banding even without grain.
    col += (hash12(gl_FragCoord.xy) - 0.5) * (uGrain * 0.6 + 1.0 / 255.0);

    fragColor = vec4(col * uFade, 1.0);
}
