// OKLab / OKLCh colour and the palette generator: every scene colour is made in
// OKLCh (lightness, chroma, hue in radians) and converted to linear sRGB.
#pragma once

#include "game/vec3.h"

struct Scene;

// Linear sRGB with each channel in 0..1: chroma is reduced until the colour
// fits the gamut; a colour that never fits becomes the grey (L³, L³, L³).
Vec3 oklchToLinearRgb(float L, float c, float h);

// Lab mix of two linear-RGB colours; a at t <= 0 and b at t >= 1 exactly;
// channels are kept at 0 or above.
Vec3 mixOklab(Vec3 a, Vec3 b, float t);

// (L, a, b) of a linear-RGB colour and back.
Vec3 linearRgbToOklab(Vec3 rgb);
Vec3 oklabToLinearRgb(Vec3 lab);

// Fills the scene's colours and pale from its hue, palette, chroma, mood, accent
// offset, background chroma, hue spread, background parameters and palette seed,
// with the hue turned by hueShift (stored in the scene).
void buildPalette(Scene& scene, float hueShift);
