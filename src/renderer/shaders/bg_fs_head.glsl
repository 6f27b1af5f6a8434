#version 330 core
// The background pass: both sides of a scene transition, each a BACKGROUND
// style with its SURFACE overlay, mixed along the wipe front, with the energy
// glow below the board, the front band, the light rays and the beat. The noise
// helpers follow this head; the styles, surfaces and main() come after them.
in vec2 vUV;
out vec4 fragColor;

uniform int uStyleA;     // A: the side being left
uniform int uStyleB;     // B: the side coming in
uniform float uMix;      // the transition mix
uniform vec3 uTopA;
uniform vec3 uBottomA;
uniform vec3 uGlowA;
uniform vec3 uTopB;
uniform vec3 uBottomB;
uniform vec3 uGlowB;
uniform int uWipeShape;
uniform float uWipeSeed;
uniform vec4 uWipe;      // on, front, front width, front glow
uniform vec4 uP;         // the scene's four background parameters, 0..1
uniform float uTime;     // seconds; the styles' slow drifts
uniform float uBass;
uniform float uIntensity;
uniform float uBeat;
uniform float uAspect;
uniform float uPale;     // 0 dark .. 1 pale scene
uniform vec4 uRays;      // strength and count of side A, then of side B
uniform float uRayTime;
uniform vec4 uSurfA;     // SURFACE value, amount, scale, 0
uniform vec4 uSurfB;
uniform float uSurfTime; // the surfaces' clock: it stands still while frozen

#include "wipe_glsl.glsl"
