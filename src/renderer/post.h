// The end of every frame: the multisampled HDR image is resolved, a tiny mip
// level is read back to adapt the exposure and to judge how busy the screen
// sides are (the legibility of the next frame's blocks), a six-level bloom
// chain is built, and the composite tonemaps, grades and gamma-encodes the
// image into the default framebuffer.
#pragma once

#include "game/vec3.h"
#include "renderer/music_levels.h"

struct Renderer;

// Luminance of the read-back level: mean, peak and the mean of the sides
// (columns whose centre lies 0.23 or more from the middle). Non-finite pixels
// are skipped; no pixel at all gives zeros.
struct FrameLuminance {
    float mean = 0.0f;
    float peak = 0.0f;
    float side = 0.0f;
};

// The mip level read back: about 1/16 of the screen per side, level 0 below 16 pixels.
int readbackLevel(int mipLevels);

// rgba: width x height pixels of 4 floats, bottom row first.
FrameLuminance measureLuminance(const float* rgba, int width, int height);

// The exposure the frame asks for: mid-grey for the mean (more on pale
// scenes), held down so the peak stays near 0.8 but never below 0.6 for it.
float exposureTarget(float mean, float peak, float pale, float paleS);

// How see-through a BLOCKS look is (0 opaque .. 1), with the scene's fill.
float legibilityFactor(int blocks, float fill);

// The legibility the board needs against the screen sides' luminance.
float legibilityTarget(const Renderer& r, float paleS);

// Steps 3 to 5 from one read-back: exposure, side luminance, legibility.
void adaptToFrame(Renderer& r, const FrameLuminance& lum, float dt);

// The composite's uniform values.
struct CompositeUniforms {
    float bloomStrength = 0.0f;
    float exposure = 1.0f;
    float saturation = 1.0f;
    float vignette = 0.0f;
    float invert = 0.0f;
    float invFront = -1.0f;
    float invCenter[2] = {0.0f, 0.0f};
    Vec3 invRim;
    float chroma = 0.0f;
    float grain = 0.0f;
    float scanlines = 0.0f;
    float time = 0.0f;
    float aspect = 1.0f;
    float fade = 1.0f;
    float pale = 0.0f;
    Vec3 shadowTint;
    Vec3 highlightTint;
    float res[2] = {1.0f, 1.0f};
};

CompositeUniforms makeCompositeUniforms(const Renderer& r, const MusicLevels& levels, double time,
                                        float fade);

// GL passes (the current context, the scene drawn into the MSAA target).
// Resolves the MSAA target into the resolve texture and builds its mipmaps.
void resolveScene(Renderer& r);
// Reads the read-back level of the resolve texture and measures it.
FrameLuminance readBackLuminance(const Renderer& r);
// The down chain from the resolve texture, then the up chain into level 0.
void buildBloom(Renderer& r, float threshold);
// Draws the composite into the default framebuffer.
void drawComposite(Renderer& r, const CompositeUniforms& u);

// The whole stage: resolve, read-back, exposure, legibility, bloom, composite.
void finishFrame(Renderer& r, const MusicLevels& levels, double time, float dt, float fade);
