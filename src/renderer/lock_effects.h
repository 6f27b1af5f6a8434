// Lock effects and line-clear animations as pure functions of the board, the
// renderer's lock bookkeeping and the clearing-cell records: how each of the
// 31 lock effects changes a board cell (its CellLook and colour steps), the
// bars, drips and glow dots five of them add, and how the cells of cleared
// rows move in each of the 22 line-clear styles. Nothing here keeps state.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "game/game.h"
#include "game/vec3.h"
#include "renderer/board_instances.h"
#include "renderer/effects.h"

struct Renderer;
struct Scene;

constexpr int LOCK_EFFECT_COUNT = 31;
constexpr int CLEAR_STYLE_COUNT = 22;

// Lock effect values (the LOCK EFFECT option).
namespace lock_effect {
constexpr int POP = 0, AFTERGLOW = 1, BOUNCE = 2, SQUASH = 3, GROW = 4, PRESS = 5, TWINKLE = 6,
              RIPPLE = 7, CASCADE = 8, EMBER = 9, HUE_SHIFT = 10, SHOCKWAVE = 11, SPARKS = 12,
              MAGNET = 13, JELLY = 14, FLIP = 15, INK = 16, SHIMMER = 17, FROST = 18, DUST = 19,
              HEARTBEAT = 20, SPLASH = 21, STAMP = 22, PETALS = 23, BLOOM = 24, ROW_WAVE = 25,
              SPIN = 26, CONFETTI = 27, DRIP = 28, ECHO = 29, AURA = 30;
} // namespace lock_effect

// A board cell of the visible rows whose lock glow is still running.
struct LockedCell {
    float glow = 0.0f;  // its lockGlow
    int column = 0;
    int row = 0;
    int piece = 0;
    int group = 0;      // index of its LockGroup
};

// The cells of one recent lock: all of them carry the same lockGlow.
struct LockGroup {
    float glow = 0.0f;
    int sumX = 0;
    int sumY = 0;
    int count = 0;
    int minX = 99;
    int maxX = -99;
    int minY = 99;
    int maxY = -99;
    int piece = 0;  // the type of its first cell
};

// A cell of a cleared row (or of a topped-out board) on its way out.
struct ClearingCell {
    Vec3 pos;               // (column - 4.5, 11.5 - row, 0) at the clear
    int piece = 0;
    float age = 0.0f;       // seconds since the clear
    float delay = 0.0f;     // seconds before it starts to move
    float duration = 0.0f;  // seconds of the movement
    int style = 0;          // line-clear style 0..21
    Vec3 dir;
};
static_assert(sizeof(ClearingCell) == 44);

// Rows 2..21 scanned row by row: the cells with lockGlow above 0, and one
// group per distinct lockGlow in the order first met. Both lists are emptied first.
void collectLockData(const Game& game, std::vector<LockedCell>& cells,
                     std::vector<LockGroup>& groups);

// What the per-cell looks read besides the cell itself.
struct LockEffectInputs {
    std::span<const LockGroup> groups;
    std::span<const LockedCell> cells;
    float lockAge = 99.0f;
    std::array<float, 2> lockCenter{};  // column, row
    float pf = 0.0f;                    // pale factor
    std::array<Vec3, 7> pieces{};
};

// The look of the board cell (column, row) under effect; neutral for an effect
// outside 0..30.
CellLook lockEffectLook(int effect, int column, int row, const BoardCell& cell,
                        const LockEffectInputs& in);

// The look's colour steps in order: bloom pull, hue turn, ember, ink, frost.
Vec3 lockColorSteps(const CellLook& look, Vec3 color, Vec3 accent, float pf);

// The bars, drips and glow dots of STAMP, ECHO, BLOOM, AURA and DRIP for every
// group; other effects add nothing.
void pushLockExtras(int effect, std::span<const LockGroup> groups,
                    std::span<const LockedCell> cells, const Scene& blended, float pf,
                    const float (&rowFall)[BOARD_ROWS], std::vector<BlockInstance>& plate,
                    std::vector<GlowDot>& glow);

// Where a clearing cell is drawn at its age: position, scale factors (of the
// block size) and glow.
struct ClearingPose {
    Vec3 pos;
    Vec3 scale{1.0f, 1.0f, 1.0f};
    float glow = 0.0f;
};

ClearingPose clearingCellPose(const ClearingCell& cell);

// Whether a pose is too small to draw (a scale factor at or below 0.01).
bool poseVanished(const ClearingPose& pose);

// One solid instance per clearing cell still big enough to see, in the piece
// colour the wipe gives its moved position.
void pushClearingCells(const Renderer& r, std::vector<BlockInstance>& solid);
