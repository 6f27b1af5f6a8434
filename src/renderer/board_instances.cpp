/*
 * Builds the frame's block instances into three lists the caller owns: solid for board cells,
 * clearing cells, the falling piece and the previews; ghost for the landing preview; and plate for
 * the backplate, lock extras, sprites and frame decorations. Colours come from the blended scene,
 * with pieceColor mixing the previous and current scenes under the wipe mask. Board cells are
 * collected before the falling piece and the previews. The method also refills the renderer's
 * lockedCells, lockGroups and effectGlow, so anything that reads them later in the frame sees this
 * frame's data.
 */
#include "renderer/board_instances.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/color.h"
#include "game/game.h"
#include "renderer/frame_decorations.h"
#include "renderer/lock_effects.h"
#include "renderer/render_math.h"
#include "renderer/renderer.h"

namespace {

// Keeps the dusk weight in makeBackplate between 0 and 1 when mood lies more than one unit away
// from 1.
float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// One hold or next preview centred at (cx, cy), cells of size world units.
void pushPreviewPiece(const Renderer& r, std::vector<BlockInstance>& solid, const Game& game,
                      int type, float cx, float cy, float size, bool dimmed, float hueTurn) {
    // Rotation 0 at the origin gives the piece's own cell offsets. Their bounding-box midpoint is
    // then placed at (cx, cy), so every piece type sits centred in its slot.
    int cells[4][2];
    game.pieceCells(Piece{type, 0, 0, 0}, cells);
    int minX = cells[0][0], maxX = cells[0][0], minY = cells[0][1], maxY = cells[0][1];
    for (const auto& cell : cells) {
        minX = std::min(minX, cell[0]);
        maxX = std::max(maxX, cell[0]);
        minY = std::min(minY, cell[1]);
        maxY = std::max(maxY, cell[1]);
    }
    // For cells at x 0..3 the midpoint is 1.5, so the first cell lands 1.5 cells left of cx and
    // the last 1.5 cells right of it.
    const float midX = 0.5f * static_cast<float>(minX + maxX);
    const float midY = 0.5f * static_cast<float>(minY + maxY);
    for (const auto& cell : cells) {
        // The y offset is subtracted because board rows grow downwards while world y grows
        // upwards.
        const Vec3 p{cx + (static_cast<float>(cell[0]) - midX) * size,
                     cy - (static_cast<float>(cell[1]) - midY) * size, 0.0f};
        Vec3 color;
        if (dimmed) {
            // A used hold takes the blended colour scaled by HOLD_USED_DIM, skipping the wipe and
            // the hue turn.
            color = r.blended.pieces[type] * HOLD_USED_DIM;
        } else {
            color = r.pieceColor(type, p);
            if (hueTurn != 0.0f) color = turnHue(color, hueTurn);
        }
        // The side is the scene's block size times the slot's scale, so a 0.62 slot draws its
        // blocks at 62 % of the board's size.
        solid.push_back(
            pieceBlock(p, r.blended.blockSize * size, color, BLOCK_KIND_PREVIEW, 0.0f, type));
    }
}

} // namespace

Vec3 boardToWorld(int column, int row) {
    // Column 0 maps to x -4.5 and row 2, the first visible row, maps to y 9.5. Each row further
    // down lowers y by one unit.
    return {static_cast<float>(column) - 4.5f, 11.5f - static_cast<float>(row), 0.0f};
}

BlockInstance pieceBlock(Vec3 pos, float side, Vec3 color, float kind, float glow, int type) {
    // params[1], the flash, keeps its zero default. Callers that want a flash set it afterwards.
    BlockInstance b;
    b.pos = pos;
    b.scale = {side, side, side};
    b.color[0] = color.x;
    b.color[1] = color.y;
    b.color[2] = color.z;
    b.color[3] = 1.0f;
    b.params[0] = kind;
    b.params[2] = glow;
    b.params[3] = static_cast<float>(type);
    return b;
}

// Example: pale 0.7 gives (0.7 - 0.4) / 0.6 = 0.5, and s(0.5) = 0.5. Pale 0.4 or less gives 0, and
// pale 1 or more gives 1.
float paleFactor(float pale) { return smoothstep(0.4f, 1.0f, pale); }

Vec3 turnHue(Vec3 color, float angle) {
    Vec3 lab = linearRgbToOklab(color);
    // Lightness (lab.x) is left alone, and the a/b chroma plane is rotated by angle. An angle of
    // pi gives the opposite hue at the same lightness and chroma.
    const float c = std::cos(angle), s = std::sin(angle);
    lab = {lab.x, lab.y * c - lab.z * s, lab.y * s + lab.z * c};
    Vec3 rgb = oklabToLinearRgb(lab);
    // The rotated colour can fall outside the RGB gamut, which makes channels negative, so each
    // channel is clamped at 0.
    return {std::max(rgb.x, 0.0f), std::max(rgb.y, 0.0f), std::max(rgb.z, 0.0f)};
}

void pushPlateInstance(std::vector<BlockInstance>& plate, Vec3 position, Vec3 scale,
                       const float color[4], float rand) {
    // Skipping near-invisible colours keeps fully faded effects out of the plate list.
    if (color[3] <= 0.002f) return;
    BlockInstance b;
    b.pos = position;
    b.scale = scale;
    std::copy(color, color + 4, b.color);
    b.params[0] = BLOCK_KIND_EMISSIVE;
    b.params[3] = rand;
    plate.push_back(b);
}

BlockInstance makeBackplate(const Scene& blended, float legibility) {
    const float pf = paleFactor(blended.pale);
    const bool colorful = blended.mood > 2.5f;

    // Colourful scenes (mood above 2.5) start from a fixed near-black. The others start from 30 %
    // of the scene's top colour.
    Vec3 base = colorful ? Vec3{0.006f, 0.006f, 0.006f} : blended.top * 0.3f;
    // The luminance cap runs from 0.06 at legibility 0 down to 0.012 at legibility 1. Scaling the
    // whole colour keeps its hue while lowering its luminance to the cap.
    const float limit = 0.06f - 0.048f * legibility;
    if (luminance(base) > limit) base = base * (limit / luminance(base));

    // Dusk scenes get a near-black plate that keeps some of the tint.
    const float w = (1.0f - pf) * clamp01(1.0f - std::fabs(blended.mood - 1.0f));
    // w is 1 at mood 1 and 0 from mood 0 or 2 outwards, multiplied by 1 - pf. Pale scenes
    // therefore skip the dusk plate.
    if (w > 0.0f) {
        const float y = luminance(base);
        // d keeps 60 % of base's chroma around its grey and is then scaled down to luminance 0.003
        // at most. base moves towards d by the weight w.
        Vec3 d = Vec3{y, y, y} + (base - Vec3{y, y, y}) * 0.6f;
        if (luminance(d) > 0.003f) d = d * (0.003f / luminance(d));
        base = base + (d - base) * w;
    }
    // On fully pale scenes (pf 1) the plate takes the board colour itself.
    const Vec3 color = base + (blended.board - base) * pf;

    float alpha = 0.92f;
    if (!colorful) {
        // Example for a non-colourful scene with pf 0 and legibility 0.5: a is 0.7, and alpha =
        // 0.7 + (0.94 - 0.7) × 0.5 = 0.82.
        const float a = 0.7f - 0.3f * pf;
        alpha = a + ((0.94f - 0.12f * pf) - a) * legibility;
        // A dusk weight near 1 keeps the plate close to 0.92 opaque even at low legibility.
        alpha = std::max(alpha, 0.92f * w);
    }

    BlockInstance b;
    b.pos = BACKPLATE_POS;
    b.scale = BACKPLATE_SCALE;
    b.color[0] = color.x;
    b.color[1] = color.y;
    b.color[2] = color.z;
    b.color[3] = alpha;
    b.params[0] = BLOCK_KIND_EMISSIVE;
    // params[3] is the emissive instance's rand value, here fixed at 1.
    b.params[3] = 1.0f;
    return b;
}

Vec3 Renderer::pieceColor(int type, const Vec3& world) const {
    // wipeMask at the world position picks how far the cell has moved from the previous scene's
    // piece colour to the current one.
    return mixOklab(previous.pieces[type], current.pieces[type], wipeMask(world));
}

Vec2 Renderer::projectToScreen(const Vec3& p) const {
    const std::array<float, 16>& m = viewProj;
    // w comes from the matrix's bottom row. Points at or behind the camera plane return a far
    // off-screen sentinel instead of dividing by a tiny or negative w.
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (w <= 0.0001f) return {-1000.0f, -1000.0f};
    const float x = (m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / w;
    const float y = (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / w;
    // Normalised device coordinates become pixels with y flipped, so the top-left is the origin.
    // The NDC point (0, 0) lands at (width / 2, height / 2).
    return {(x * 0.5f + 0.5f) * static_cast<float>(width),
            (0.5f - y * 0.5f) * static_cast<float>(height)};
}

void Renderer::buildBoardInstances(const Game& game, const MusicLevels& levels,
                                   std::vector<BlockInstance>& solid,
                                   std::vector<BlockInstance>& ghost,
                                   std::vector<BlockInstance>& plate, double time) {
    const float size = blended.blockSize;
    const float hueTurn = blended.lockEffect == lock_effect::HUE_SHIFT ? FALLING_HUE_TURN : 0.0f;

    // Lock data: the recent locks' cells and groups that the lock effects read.
    const float pf = paleFactor(blended.pale);
    const int lockEffect = blended.lockEffect;
    // Lock data is collected before the board loop because lockEffectLook reads the groups and
    // cells through lockInputs for every cell.
    collectLockData(game, lockedCells, lockGroups);
    LockEffectInputs lockInputs;
    lockInputs.groups = lockGroups;
    lockInputs.cells = lockedCells;
    lockInputs.lockAge = lockAge;
    lockInputs.lockCenter = lockCenter;
    lockInputs.pf = pf;
    lockInputs.pieces = blended.pieces;

    // Board cells of the visible rows; a row still falling after a clear is
    // drawn rowFall rows higher.
    for (int row = 2; row < BOARD_ROWS; ++row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            const BoardCell& cell = game.cells[row][column];
            // A negative piece marks an empty cell. Rows 0 and 1 are never drawn from the board
            // grid.
            if (cell.piece < 0) continue;
            const int type = cell.piece;
            const CellLook look = lockEffectLook(lockEffect, column, row, cell, lockInputs);
            // rowFall lifts a row that is still settling after a clear. The lock effect's offset
            // is added on top.
            const Vec3 p = boardToWorld(column, row) + Vec3{0.0f, game.rowFall[row], 0.0f} +
                           look.offset;
            // The cell's colour is first mixed under the wipe at its displaced position, then run
            // through the look's colour changes.
            const Vec3 color = lockColorSteps(look, pieceColor(type, p), blended.accent, pf);
            BlockInstance b = pieceBlock(p, size, color, BLOCK_KIND_BLOCK, look.glow + boardGlow,
                                         type);
            // The look's per-axis scale replaces the uniform side that pieceBlock set.
            b.scale = {look.scale.x * size, look.scale.y * size, look.scale.z * size};
            const float quarterTurns = look.spin / (0.5f * std::numbers::pi_v<float>);
            // The spin becomes a kind value between 0 and 0.45. Example: spin pi/4 is 0.5 quarter
            // turns, giving 0.225, which the block program reads back as 0.225 / 0.45 × 90 = 45
            // degrees. A spin of 0.001 or less keeps the plain block kind.
            b.params[0] = look.spin > 0.001f ? 0.45f * std::min(quarterTurns, 1.0f) : 0.0f;
            b.params[1] = look.flash;
            solid.push_back(b);
        }
    }

    // The cells of cleared rows flying away.
    pushClearingCells(*this, solid);

    // One cell buffer serves both the falling piece and its ghost. The ghost overwrites it only
    // after the falling piece is pushed.
    int cells[4][2];
    if (game.pieceActive) {
        // The falling piece at its eased position; row 1 shows above the board.
        const Piece& piece = game.piece;
        game.pieceCells(piece, cells);
        for (const auto& cell : cells) {
            // Row 0 and anything above it are skipped.
            if (cell[1] <= 0) continue;
            // The eased visualX and visualY replace the integer piece position, with each cell
            // kept at its offset from the piece origin. When the eased position equals (piece.x,
            // piece.y), this gives exactly boardToWorld.
            const Vec3 p{game.visualX + static_cast<float>(cell[0] - piece.x) - 4.5f,
                         11.5f - (static_cast<float>(cell[1]) + game.visualY -
                                  static_cast<float>(piece.y)),
                         0.0f};
            Vec3 color = pieceColor(piece.type, p);
            if (hueTurn != 0.0f) color = turnHue(color, hueTurn);
            solid.push_back(
                pieceBlock(p, size, color, BLOCK_KIND_BLOCK, FALLING_PIECE_GLOW, piece.type));
        }

        // The ghost on the landing row, unless the piece already rests there.
        const int landing = game.ghostRow();
        // ghostRow gives the row the piece would land on. When the piece is already there, the
        // ghost would only overlap it.
        if (piece.y < landing) {
            Piece landed = piece;
            landed.y = landing;
            game.pieceCells(landed, cells);
            for (const auto& cell : cells) {
                // The ghost uses the plain board mapping, without rowFall or easing.
                const Vec3 p = boardToWorld(cell[0], cell[1]);
                Vec3 color = pieceColor(piece.type, p);
                if (hueTurn != 0.0f) color = turnHue(color, hueTurn);
                ghost.push_back(pieceBlock(p, size, color, BLOCK_KIND_GHOST, 0.0f, piece.type));
            }
        }
    }

    // Hold and next previews beside the board.
    if (game.holdType >= 0) {
        // The hold sits at x -8.6, mirroring the first next slot at x 8.6, and is dimmed once the
        // hold has been used.
        pushPreviewPiece(*this, solid, game, game.holdType, -8.6f, 7.2f, 0.62f, game.holdUsed,
                         hueTurn);
    }
    struct Slot {
        float y, size;
    };
    // The first next slot matches the hold's height and scale. The two after it are smaller and
    // step down 3.2 units each.
    constexpr Slot NEXT_SLOTS[3] = {{7.2f, 0.62f}, {4.0f, 0.5f}, {0.8f, 0.5f}};
    // At most three queued pieces are shown; a shorter queue shows fewer.
    const size_t shown = std::min<size_t>(3, game.queue.size());
    for (size_t i = 0; i < shown; ++i) {
        pushPreviewPiece(*this, solid, game, game.queue[i], 8.6f, NEXT_SLOTS[i].y,
                         NEXT_SLOTS[i].size, false, hueTurn);
    }

    plate.push_back(makeBackplate(blended, legibility));

    // Lock-effect bars, drips and glow (effectGlow is rebuilt here), then the
    // effect sprites.
    effectGlow.clear();
    // effectGlow has just been cleared, so it ends up holding only this frame's lock-extra glow
    // dots, followed by the sprites' dots.
    pushLockExtras(lockEffect, lockGroups, lockedCells, blended, pf, game.rowFall, plate, effectGlow);
    pushSpriteInstances(sprites, pf, effectGlow, plate);

    // The well frame in the accent colour, brighter on dark scenes, after a
    // line clear and on the beat.
    const float dark = 1.3f + 0.4f * clearFlash;
    // dark is 1.3, rising to 1.5 at a clearFlash of 0.5. It blends to 1.0 as pf reaches 1, so a
    // pale scene never over-brightens the frame.
    const float brightness = dark + (1.0f - dark) * pf;
    // With both music levels at 1 the frame is 1.6 times as bright. A silent level leaves it at 1.
    const float beat = 1.0f + 0.6f * levels[music_slot::ACCENT] * levels[music_slot::INTENSITY];
    const DecorationContext decorations{{plate, Vec3{}}, blended.accent * (brightness * beat), blended,
                                        time};
    // Between two styles the old one fades out while the new one fades in.
    if (previous.frame != current.frame) {
        // The two styles' brightnesses add up to frameBrightness at every mix value, so the
        // cross-fade keeps the total steady.
        buildFrameDecoration(decorations, previous.frame, blended.frameBrightness * (1.0f - mix));
        buildFrameDecoration(decorations, current.frame, blended.frameBrightness * mix);
    } else {
        buildFrameDecoration(decorations, current.frame, blended.frameBrightness);
    }
}
