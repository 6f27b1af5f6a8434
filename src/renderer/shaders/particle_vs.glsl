#version 330 core
// Places one corner of one particle of a layer: the style of uStyle puts the
// instance into the world from its seed and the clock, the bass kick pushes
// it outward, then its alpha is shaped (near fade, wipe, density, board
// legibility, minimum size) and the quad faces the camera; streaks stretch
// along their screen motion.
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aSeed;

uniform mat4 uVP;
uniform mat4 uView;  // set with the frame's camera; the depth below comes from clip.w
uniform float uTime;
uniform float uSize;
uniform float uBright;
uniform float uDensity;
uniform float uCount;
uniform float uAspect;
uniform float uP11;
uniform float uPixel;
uniform float uIntensity;
uniform int uStyle;
uniform int uShape;
uniform vec4 uP;
uniform float uBass;
uniform float uMid;
uniform float uHigh;
uniform float uLoud;
uniform float uBeat;
uniform float uKick;
uniform vec2 uReact;
uniform float uSpec[16];
uniform vec3 uColA;
uniform vec3 uColB;
uniform vec3 uColC;
uniform float uSide;
uniform vec4 uWipe;  // running, front, soft edge width, ring glow
uniform int uWipeShape;
uniform float uWipeSeed;
uniform float uPale;
uniform float uBoardDim;

out vec2 vUV;
out vec3 vColor;
out float vAlpha;

#include "wipe_glsl.glsl"
#include "particle_alpha_glsl.glsl"
#include "particle_styles_glsl.glsl"

// Bass kicks push the field out from a point behind the board.
vec3 kicked(vec3 p, float seed) {
    vec3 o = p - vec3(0.0, 0.0, -20.0);
    return p + normalize(o + 0.001) * uKick * (1.2 + 0.03 * length(o)) * (0.6 + 0.8 * seed);
}

void main() {
    vec4 s = aSeed;
    int index = gl_InstanceID;
    // SKYLINE scrambles its places, so that a sparse moment thins all columns alike.
    int place = uStyle == 38 ? (index * 7919) % max(int(uCount), 1) : index;

    // Streaks place the particle a second time, 0.08 earlier, for their direction.
    Particle now = Particle(vec3(0.0), 0.0, 0.0, 0.0);
    vec3 before = vec3(0.0);
    int passes = uShape == 6 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        Particle q = placeParticle(s, uTime - 0.08 * float(pass), place);
        q.p = kicked(q.p, s.z);
        if (pass == 0) now = q;
        else before = q.p;
    }

    vec3 p = now.p;
    vec4 clip = uVP * vec4(p, 1.0);
    vUV = aCorner;
    // At or behind the camera plane: dropped before anything divides by w.
    if (!(clip.w > 0.001)) {
        gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
        vColor = vec3(0.0);
        vAlpha = 0.0;
        return;
    }

    float size = 0.22 * uSize * now.size * (1.0 + 0.4 * uBeat * uReact.x);
    // The view depth -(uView p).z, which the perspective projection has already
    // put into clip.w.
    float viewDepth = clip.w;
    float a = now.bright * uBright * (0.75 + 0.5 * uLoud * uReact.y) * particleNearFade(viewDepth);
    if (uStyle >= 44 && uStyle <= 63) a *= 1.0 + 0.6 * uPale;
    if (uWipe.x > 0.5) {
        float d = wipeCoord(clip.xy / clip.w, uAspect, particleNoise(s.xy, uWipeSeed), uWipeShape);
        a *= particleWipe(d, uWipe.y, uWipe.z, uWipe.w, uSide);
    }
    a *= particleDensityFade(float(index), uCount, uDensity);
    a *= particleBoardFade(p, uBoardDim);

    bool simple = uShape == 0 || uShape == 1 || uShape == 5 || uShape == 6;
    vec2 shown = particleMinimumSize(size * uP11 / clip.w, uPixel * (simple ? 1.6 : 5.0));
    a *= shown.x;
    float halfSize = shown.y;
    // Too faint to leave a fragment (the brightest mask, the pale coverage
    // curve and the discard below 0.002 together): collapsed, not rasterised.
    if (a < 0.0003) {
        gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
        vColor = vec3(0.0);
        vAlpha = 0.0;
        return;
    }

    vec2 offset = aCorner * halfSize;  // aspect-corrected clip units per w
    if (uShape == 6) {
        vec4 then = uVP * vec4(before, 1.0);
        vec2 motion = vec2(0.0);
        if (then.w > 0.001) motion = (clip.xy / clip.w - then.xy / then.w) * vec2(uAspect, 1.0);
        float dist = length(motion);
        // A still particle has no direction of travel: it lies along x.
        vec2 axis = dist > 1e-6 ? motion / dist : vec2(1.0, 0.0);
        float along = min(dist, 0.3) * 0.5 + halfSize;
        offset = axis * (aCorner.x * along) + vec2(-axis.y, axis.x) * (aCorner.y * halfSize);
    }
    gl_Position = vec4(clip.xy + offset * vec2(1.0 / uAspect, 1.0) * clip.w, clip.zw);

    float cm = clamp(now.cm, 0.0, 1.0);
    vec3 col = cm < 0.5 ? mix(uColA, uColB, 2.0 * cm) : mix(uColB, uColC, 2.0 * cm - 1.0);
    if (uStyle == 49 || uStyle == 58) {  // LANTERNS and EMBERS glow warm
        float warmth = 0.35 + 0.55 * fract(s.x * 7.31 + s.z * 3.17);
        col = mix(col, vec3(1.0, 0.62, 0.3) * max(col.r, max(col.g, col.b)), warmth);
    }
    vColor = col;
    vAlpha = a;
}
