// The background pass, the first pass of every frame: one full-screen triangle
// into the HDR target that paints the scene's BACKGROUND style and SURFACE
// overlay for both sides of a transition, mixes them along the wipe front, and
// adds the energy glow below the board, the front band, the light rays and the
// beat. Its uniform values come from makeBackgroundUniforms, which needs no GL.
#pragma once

#include <array>

#include "game/vec3.h"
#include "renderer/music_levels.h"

struct Renderer;

constexpr int BACKGROUND_STYLE_COUNT = 44;  // 0 GRADIENT .. 43 LIGHTHOUSE; others draw STARFIELD
constexpr int BACKGROUND_STARFIELD = 11;
constexpr int SURFACE_COUNT = 38;           // 0 NONE .. 37 DAPPLE; others draw SHARDS
constexpr int SURFACE_SHARDS = 17;

// Every uniform of the background program. A is the side being left, B the
// side coming in; outside a transition both are the current scene.
struct BackgroundUniforms {
    int styleA = 0;
    int styleB = 0;
    float mix = 1.0f;
    Vec3 topA, bottomA, glowA;
    Vec3 topB, bottomB, glowB;
    int wipeShape = 0;
    float wipeSeed = 0.0f;
    std::array<float, 4> wipe{};    // on (1 or 0), front, front width, front glow
    std::array<float, 4> params{};  // the blended backgroundParams
    float time = 0.0f;
    float bass = 0.0f;
    float intensity = 0.0f;
    float beat = 0.0f;
    float aspect = 1.0f;
    float pale = 0.0f;
    std::array<float, 4> rays{};  // strength and count of side A, then of side B
    float rayTime = 0.0f;
    std::array<float, 4> surfA{};  // SURFACE value, amount, scale, 0
    std::array<float, 4> surfB{};
    float surfTime = 0.0f;
};

// The pass's uniforms from the renderer's state after the frame's advance.
BackgroundUniforms makeBackgroundUniforms(const Renderer& r, const MusicLevels& levels,
                                          double time);

// Draws the pass with the given uniforms: bgProgram, emptyVao, 3 vertices. It
// expects the target bound and cleared, with depth test, blending and culling off.
void drawBackgroundPass(const Renderer& r, const BackgroundUniforms& u);

// The frame's background pass: the uniforms of this frame, drawn.
void drawBackground(Renderer& r, const MusicLevels& levels, double time);
