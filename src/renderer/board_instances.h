// Board and piece instances: the one per-instance record of every block draw,
// the mapping from board cells to world space, and the helpers the instance
// builder (Renderer::buildBoardInstances) and the effects share. World space:
// one unit per cell, x right, y up, z toward the camera, the board centred on
// the origin in the plane z = 0.
#pragma once

#include <vector>

#include "game/vec3.h"

struct Scene;

// The per-instance vertex data of the block program (attribute locations 3..6).
struct BlockInstance {
    Vec3 pos;                    // world position of the block's centre
    Vec3 scale;                  // world size per axis (z also times the scene's block depth)
    float color[4] = {};         // linear RGB and alpha
    float params[4] = {};        // kind, flash, glow, rand (see the BLOCK_KIND_ values)
};
static_assert(sizeof(BlockInstance) == 56, "BlockInstance is packed into fourteen floats");

// params[0]: what an instance is. A value strictly between 0.001 and 0.5 is a
// block turned in the board plane by kind / 0.45 x 90 degrees.
constexpr float BLOCK_KIND_BLOCK = 0.0f;
constexpr float BLOCK_KIND_GHOST = 1.0f;
constexpr float BLOCK_KIND_EMISSIVE = 2.0f;
constexpr float BLOCK_KIND_PREVIEW = 3.0f;

constexpr float FALLING_HUE_TURN = 1.4f;  // radians, under HUE SHIFT
constexpr float FALLING_PIECE_GLOW = 0.12f;
constexpr float HOLD_USED_DIM = 0.35f;

// Backplate geometry: a thin slab just behind the board.
constexpr Vec3 BACKPLATE_POS{0.0f, 0.0f, -0.62f};
constexpr Vec3 BACKPLATE_SCALE{10.3f, 20.3f, 0.01f};

// How a lock effect changes one board cell; the default is the neutral look.
struct CellLook {
    Vec3 offset;
    Vec3 scale{1.0f, 1.0f, 1.0f};
    float flash = 0.0f;
    float glow = 0.0f;
    float spin = 0.0f;   // radians in the board plane
    float bloom = 0.0f;  // pull toward bloomTarget (another lock's piece colour)
    Vec3 bloomTarget;
    float hueTurn = 0.0f;  // radians
    float ember = 0.0f;    // mix toward the accent colour
    float ink = 0.0f;      // 1: nearly grey and dark
    float frost = 0.0f;    // mix toward an icy white
};

// Centre of board cell (column, row); row 0 is the top hidden row.
Vec3 boardToWorld(int column, int row);

// s((pale - 0.4) / 0.6) with s(x) = x^2 (3 - 2x) on x clamped to 0..1: how far
// a scene counts as light.
float paleFactor(float pale);

// The colour turned by angle radians around the grey axis in OKLab, each
// channel kept at 0 or above.
Vec3 turnHue(Vec3 color, float angle);

// A piece block: side world units on every axis, the colour opaque, params
// (kind, 0, glow, type).
BlockInstance pieceBlock(Vec3 pos, float side, Vec3 color, float kind, float glow, int type);

// Appends an emissive instance (params 2, 0, 0, rand) unless alpha <= 0.002.
void pushPlateInstance(std::vector<BlockInstance>& plate, Vec3 position, Vec3 scale,
                       const float color[4], float rand);

// The plate behind the board: dark enough for the blocks to read on any
// background, the board colour on light scenes.
BlockInstance makeBackplate(const Scene& blended, float legibility);
