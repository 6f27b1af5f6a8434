// The frame sequence's steps that touch no GL object, so that tests and the
// benchmark can run them without a window: effect clocks, the transition,
// the mesh upkeep decision, dimming, the music-driven clocks, the decays, the
// camera, and the uniform values of the block draws.
#pragma once

#include <array>
#include <cstddef>

#include "game/vec3.h"
#include "renderer/camera.h"
#include "renderer/music_levels.h"

struct Game;
struct Renderer;

// What the shape mesh needs for the blended scene's shape and exponent.
struct MeshUpkeep {
    bool rebuild = false;
    int shape = 0;  // 0 for every superellipsoid shape, else the profile shape
};

// Shapes below 4 are superellipsoids built from the exponent; a rebuild of
// those waits for an exponent drift above 0.2 %.
MeshUpkeep meshUpkeep(int builtShape, float builtExponent, int shape, float exponent);

// The pause and game-over dimming level after dt: up to 1 while frozen,
// else down to 0.6 with game-over dimming or 0.
float stepDim(float dim, bool frozen, bool gameOverDim, float dt);

// Every frame step before the mesh upkeep and the passes: effect clocks, the
// transition and the blended scene, dimming, the effect animations, music
// clocks and effect lists (not while frozen), the decays and the camera.
void advanceFrame(Renderer& r, const Game& game, const MusicLevels& levels, bool frozen,
                  double time, float dt);

// The block program's uniforms, all from the renderer's state after advanceFrame.
struct BlockUniforms {
    Mat4 viewProj{};
    float depth = 1.0f;
    int styleA = 0;
    int styleB = 0;
    float styleMix = 1.0f;
    float edgeWidth = 0.0f;
    float emissive = 0.0f;
    float fill = 0.0f;
    float ghost = 0.0f;
    float pale = 0.0f;
    float legible = 0.0f;
    float beat = 0.0f;
    float time = 0.0f;
    Vec3 camPos;
    Vec3 accent;
    Vec3 highlight;
    std::array<Vec3, 7> pieces{};
    Vec3 lightDir;
};

BlockUniforms makeBlockUniforms(const Renderer& r, const MusicLevels& levels, double time);

// One of the four block draws: which instances of which list it draws with
// which mesh, and the blending, depth writes and culling it draws them with.
struct BlockDraw {
    enum class List { Plate, Solid, Ghost };
    enum class Mesh { Cube, Shape };
    enum class Blend {
        Premultiplied,  // (ONE, ONE_MINUS_SRC_ALPHA)
        Alpha,          // (SRC_ALPHA, ONE_MINUS_SRC_ALPHA)
    };
    List list = List::Plate;
    size_t first = 0;
    size_t count = 0;  // 0: the draw is skipped, its state still set
    Mesh mesh = Mesh::Cube;
    Blend blend = Blend::Premultiplied;
    bool depthWrite = false;
    bool cullBack = false;
};

// In order: the backplate (the plate list's first instance), the solid list,
// the ghost list and the rest of the plate list.
std::array<BlockDraw, 4> blockDraws(size_t plateCount, size_t solidCount, size_t ghostCount);
