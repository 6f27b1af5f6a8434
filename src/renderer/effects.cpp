// Effects of game events: burst particles, the lock effects' particles and
// sprites, the cells of cleared rows, the board flash, the level-up burst and
// the slow-motion switch; the effect lists' advance and the bursts pass. Every
// random choice comes from the renderer's own generator, so the same events
// give the same effects in every run.
#include "renderer/effects.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/color.h"
#include "game/game.h"
#include "game/random.h"
#include "renderer/gl_uniforms.h"
#include "renderer/lock_effects.h"
#include "renderer/render_math.h"
#include "renderer/renderer.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;
constexpr Vec3 WHITE{1.0f, 1.0f, 1.0f};

// Sprite shapes the bursts draw as soft dots: ring, rimmed disc, streak.
constexpr int SPRITE_RING = 1, SPRITE_DISC = 5, SPRITE_STREAK = 6;

float uniform(Renderer& r) { return rng::uniform(r.rng); }

float s(float x) { return smoothstep(0.0f, 1.0f, x); }

// The same mapping as boardToWorld, applied to event cells.
Vec3 cellPos(const EventCell& c) {
    return {static_cast<float>(c.x) - 4.5f, 11.5f - static_cast<float>(c.y), 0.0f};
}

const Vec3& pieceColor(const Scene& scene, int piece) {
    // Out-of-range piece indices are clamped: -1 reads piece 0.
    return scene.pieces[static_cast<size_t>(std::clamp(piece, 0, PIECE_TYPES - 1))];
}

bool hasCell(const std::vector<EventCell>& cells, int x, int y) {
    for (const EventCell& c : cells) {
        if (c.x == x && c.y == y) return true;
    }
    return false;
}

struct CellBox {
    int minColumn = 0, maxColumn = 0, minRow = 0, maxRow = 0;
};

CellBox boundingBox(const std::vector<EventCell>& cells) {
    // Reads cells[0], so it needs a non-empty list. Its callers run only after onLock returns on
    // empty cells.
    CellBox b{cells[0].x, cells[0].x, cells[0].y, cells[0].y};
    for (const EventCell& c : cells) {
        b.minColumn = std::min(b.minColumn, c.x);
        b.maxColumn = std::max(b.maxColumn, c.x);
        b.minRow = std::min(b.minRow, c.y);
        b.maxRow = std::max(b.maxRow, c.y);
    }
    return b;
}

// Neighbour directions in board coordinates: right, left, down, up.
constexpr int SIDE_DX[4] = {1, -1, 0, 0};
constexpr int SIDE_DY[4] = {0, 0, 1, -1};

// SPARKS: 8 sparks thrown outward from the piece's open edges.
void lockSparks(Renderer& r, const std::vector<EventCell>& cells, float pf) {
    int edges = 0;
    for (const EventCell& c : cells) {
        // A side is open when no cell of the same piece sits next to it. A 2 × 2 square has 8 open
        // sides.
        for (int d = 0; d < 4; ++d) edges += hasCell(cells, c.x + SIDE_DX[d], c.y + SIDE_DY[d]) ? 0 : 1;
    }
    // Returning here avoids the modulo by zero below.
    if (edges == 0) return;
    // Sparks lean towards white on dark scenes and towards the accent on pale ones.
    const Vec3 target = WHITE * (1.0f - pf) + r.blended.accent * pf;
    for (int spark = 0; spark < 8 && r.bursts.size() < BURST_CAP; ++spark) {
        // The pick-th open side is found by walking the cells and sides in the same order as the
        // count. Every open side has the same chance.
        uint64_t pick = rng::next(r.rng) % static_cast<uint64_t>(edges);
        const EventCell* cell = nullptr;
        int dir = 0;
        for (const EventCell& c : cells) {
            for (int d = 0; d < 4 && cell == nullptr; ++d) {
                if (hasCell(cells, c.x + SIDE_DX[d], c.y + SIDE_DY[d])) continue;
                if (pick-- == 0) {
                    cell = &c;
                    dir = d;
                }
            }
            if (cell != nullptr) break;
        }
        // ny is negated because a board step of +1 in y points down on screen.
        const float nx = static_cast<float>(SIDE_DX[dir]), ny = static_cast<float>(-SIDE_DY[dir]);
        // The spark starts at the midpoint of the open side, half a cell out from the cell's
        // centre.
        const Vec3 edge = cellPos(*cell) + Vec3{0.5f * nx, 0.5f * ny, 0.0f};
        const float along = 0.8f * uniform(r) - 0.4f;
        const float spread = 1.2f * uniform(r) - 0.6f;
        const float vz = 0.5f * uniform(r);
        const float speed = 2.2f + 1.4f * uniform(r);
        const float life = 0.5f + 0.3f * uniform(r);
        const float size = 0.11f + 0.04f * uniform(r);
        const Vec3 color = pieceColor(r.blended, cell->piece);
        BurstParticle p;
        // (-ny, nx) runs along the side, so along slides the start up to 0.4 cells either way.
        p.pos = {edge.x - ny * along, edge.y + nx * along, 0.3f};
        p.vel = normalizeOrZ({nx - ny * spread, ny + nx * spread, vz}) * speed;
        // The colour moves 45 % from the piece colour towards the target.
        p.color = color + (target - color) * 0.45f;
        p.life = p.maxLife = life;
        p.size = size;
        r.bursts.push_back(p);
    }
}

// DUST: puffs rolling out sideways under the piece's bottom cells.
void lockDust(Renderer& r, const std::vector<EventCell>& cells, float pf) {
    // The smoke grey runs from 0.85 on dark scenes to 0.45 on pale ones.
    const float g = 0.85f - 0.4f * pf;
    for (const EventCell& c : cells) {
        // A cell counts as a bottom cell when the piece has no cell directly below it, at y + 1.
        if (hasCell(cells, c.x, c.y + 1)) continue;
        const Vec3 color = pieceColor(r.blended, c.piece);
        const Vec3 smoke = color + (Vec3{g, g, g} - color) * 0.5f;
        for (int i = 0; i < 6; ++i) {
            // Hitting the cap ends the whole effect, not just this cell.
            if (r.bursts.size() >= BURST_CAP) return;
            float q[8];
            for (float& v : q) v = uniform(r);
            // Odd puffs roll right and even ones left, so each cell sends three each way.
            const float side = i % 2 == 1 ? 1.0f : -1.0f;
            BurstParticle p;
            p.pos = {static_cast<float>(c.x) - 4.5f + 0.9f * q[0] - 0.45f,
                     11.5f - static_cast<float>(c.y) - 0.4f + 0.15f * q[1] - 0.05f,
                     0.55f + 0.2f * q[2] - 0.1f};
            p.vel = {side * (0.9f + 1.1f * q[3]), 0.05f + 0.3f * q[4], 0.3f * q[5] - 0.1f};
            p.color = smoke;
            p.life = p.maxLife = 1.2f + 0.7f * q[6];
            p.size = 0.14f + 0.08f * q[7];
            r.bursts.push_back(p);
        }
    }
}

// SPLASH: three drops from each bottom corner of the piece.
void lockSplash(Renderer& r, const std::vector<EventCell>& cells, const CellBox& box, float pf) {
    // box.maxRow is the lowest row on screen. Some cell always lies on it, so both pointers are
    // set before the loop below.
    const EventCell* corner[2] = {nullptr, nullptr};  // leftmost, rightmost of the bottom row
    for (const EventCell& c : cells) {
        if (c.y != box.maxRow) continue;
        if (corner[0] == nullptr || c.x < corner[0]->x) corner[0] = &c;
        if (corner[1] == nullptr || c.x > corner[1]->x) corner[1] = &c;
    }
    for (int k = 0; k < 2; ++k) {
        const EventCell& c = *corner[k];
        const float side = k == 0 ? -1.0f : 1.0f;
        const Vec3 base = pieceColor(r.blended, c.piece);
        // The tint is white at pf 0 and 70 % of the piece colour at pf 1. The drop moves 12 %
        // towards it.
        const Vec3 tint{1.0f + pf * (0.7f * base.x - 1.0f), 1.0f + pf * (0.7f * base.y - 1.0f),
                        1.0f + pf * (0.7f * base.z - 1.0f)};
        const Vec3 color = base + (tint - base) * 0.12f;
        for (int drop = 0; drop < 3; ++drop) {
            if (r.sprites.size() >= SPRITE_CAP) return;
            float q[6];
            for (float& v : q) v = uniform(r);
            const Vec3 pos{static_cast<float>(c.x) - 4.5f + 0.45f * side,
                           11.5f - static_cast<float>(c.y) - 0.42f + 0.12f * q[0], 0.4f};
            const Vec3 vel{side * (1.6f + 1.4f * q[1]), 2.2f + 1.2f * q[2], 0.3f * q[3]};
            // The first drop of each corner is 20 % larger.
            const float size = (drop == 0 ? 1.2f : 1.0f) * (0.26f + 0.04f * q[5]);
            r.spawnEffectSprite(SPRITE_DROP, pos, vel, color, 0.8f + 0.2f * q[4], size, 10.0f, 0.4f);
        }
    }
}

// PETALS: four petals drifting up and away from random cells.
void lockPetals(Renderer& r, const std::vector<EventCell>& cells, float pf) {
    for (int i = 0; i < 4; ++i) {
        if (r.sprites.size() >= SPRITE_CAP) return;
        // Cells are drawn with replacement, so one cell can shed several petals.
        const EventCell& c = cells[rng::next(r.rng) % cells.size()];
        float q[6];
        for (float& v : q) v = uniform(r);
        const Vec3 color = mixOklab(pieceColor(r.blended, c.piece), WHITE, 0.2f + 0.2f * pf);
        const float side = i % 2 == 1 ? 1.0f : -1.0f;
        const Vec3 pos{static_cast<float>(c.x) - 4.5f + 0.8f * q[0] - 0.4f,
                       11.5f - static_cast<float>(c.y) + 0.6f * q[1] - 0.3f, 0.7f};
        const Vec3 vel{side * (0.6f + 0.8f * q[2]), 0.6f + 0.6f * q[3], 0.0f};
        r.spawnEffectSprite(SPRITE_PETAL, pos, vel, color, 2.2f + 0.6f * q[4], 0.4f + 0.08f * q[5],
                            2.6f, 1.6f);
    }
}

// CONFETTI: ten pieces thrown up from the top of the piece.
void lockConfetti(Renderer& r, const std::vector<EventCell>& cells, const CellBox& box, float pf) {
    const Vec3 accent = r.blended.accent;
    for (int i = 0; i < 10; ++i) {
        if (r.sprites.size() >= SPRITE_CAP) return;
        // The ten pieces cycle through the cells, so a four-cell piece colours pieces 0, 4 and 8
        // from its first cell.
        const Vec3 c = pieceColor(r.blended, cells[static_cast<size_t>(i) % cells.size()].piece);
        Vec3 color = c;
        // Of every three pieces, one keeps the piece colour, one is lightened by 40 % towards a
        // light tint, and one sits 70 % of the way to the accent.
        if (i % 3 == 1) {
            const Vec3 light{1.0f + pf * (0.6f * c.x - 1.0f), 1.0f + pf * (0.6f * c.y - 1.0f),
                             1.0f + pf * (0.6f * c.z - 1.0f)};
            color = c + (light - c) * 0.4f;
        } else if (i % 3 == 2) {
            color = accent + (c - accent) * 0.3f;
        }
        float q[6];
        for (float& v : q) v = uniform(r);
        // theta stays within 0.08 to 0.92 of pi, so every piece leaves upwards in a fan.
        const float theta = (0.08f + 0.84f * q[0]) * PI;
        // The start is centred over the piece's columns, 0.3 units above the centre of its top
        // row.
        const Vec3 pos{0.5f * static_cast<float>(box.minColumn + box.maxColumn) - 4.5f + 1.2f * q[1] - 0.6f,
                       11.5f - static_cast<float>(box.minRow) + 0.3f, 0.7f};
        const Vec3 vel{4.0f * std::cos(theta), (5.0f + 1.5f * q[2]) * std::sin(theta), 0.4f * q[3]};
        r.spawnEffectSprite(SPRITE_CONFETTI, pos, vel, color, 1.3f + 0.4f * q[4], 0.2f + 0.06f * q[5],
                            7.0f, 1.3f);
    }
}

void onLock(Renderer& r, const GameEvent& e) {
    for (const EventCell& c : e.cells) {
        // One sphere particle per cell is sent before the empty check, so it still runs for any
        // cells.
        r.sphereBurst(1, cellPos(c), pieceColor(r.blended, c.piece), 0.4f, 1.6f, 0.08f);
    }
    // A lock without cells leaves the bookkeeping and makes no extras.
    if (e.cells.empty()) return;
    float sumX = 0.0f, sumY = 0.0f;
    for (const EventCell& c : e.cells) {
        sumX += static_cast<float>(c.x);
        sumY += static_cast<float>(c.y);
    }
    const float n = static_cast<float>(e.cells.size());
    // lockAge restarts and lockCenter holds the mean cell in board columns and rows.
    // buildBoardInstances hands both to the lock effects.
    r.lockAge = 0.0f;
    r.lockCenter = {sumX / n, sumY / n};

    const float pf = paleFactor(r.blended.pale);
    // Lock effects without a case here spawn no particles. They rely only on the lock data and
    // look.
    switch (r.blended.lockEffect) {
    case lock_effect::SPARKS: lockSparks(r, e.cells, pf); break;
    case lock_effect::DUST: lockDust(r, e.cells, pf); break;
    case lock_effect::SPLASH: lockSplash(r, e.cells, boundingBox(e.cells), pf); break;
    case lock_effect::PETALS: lockPetals(r, e.cells, pf); break;
    case lock_effect::CONFETTI: lockConfetti(r, e.cells, boundingBox(e.cells), pf); break;
    default: break;
    }
}

// When a cleared cell starts to move, for how long, and where to for the
// styles that need a direction. sweep is the distance from the side the
// sweep starts at; side its sign.
struct ClearTiming {
    float delay = 0.0f;
    float duration = 0.4f;
    Vec3 dir;
};

ClearTiming clearTiming(Renderer& r, int style, int column, float sweep, float side) {
    const float c = static_cast<float>(column);
    // m is the distance from the board's middle at 4.5. Style 0 with delay 0.035 m starts the
    // centre columns (m 0.5) at 0.0175 s and the edges (m 4.5) at 0.1575 s. Style 5 reverses this,
    // edges first.
    const float m = std::fabs(c - 4.5f);
    switch (style) {
    // Any style without its own case falls through to the centre-out timing.
    default:
    case 0: return {0.035f * m, 0.4f, {}};
    case 1: return {0.02f * c, 0.5f, {}};
    case 2: {
        // Styles 2, 6, 7, 8, 12 and 20 draw from the renderer's generator, so the number of draws
        // per cell depends on the style.
        const float u = uniform(r);
        const float v = uniform(r);
        return {0.0f, 0.5f, normalizeOrZ({0.35f * (c - 4.5f), u - 0.4f, 0.6f + 0.6f * v})};
    }
    case 3: return {0.015f * m, 0.35f, {}};
    case 4: return {0.03f * sweep, 0.3f, {}};
    case 5: return {0.035f * (4.5f - m), 0.35f, {}};
    case 6: return {0.12f * uniform(r), 0.5f, {}};
    case 7: return {0.08f * uniform(r), 0.22f, {}};
    case 8: return {0.15f * uniform(r), 0.5f, {}};
    case 9: return {0.012f * sweep, 0.4f, {side, 0.0f, 0.0f}};
    case 10: return {0.02f * m, 0.45f, {}};
    case 11: return {0.025f * c, 0.4f, {}};
    case 12: return {0.3f * uniform(r), 0.18f, {}};
    case 13: return {0.04f * sweep, 0.45f, {}};
    case 14: return {0.0f, 0.45f, {4.5f - c, 0.0f, 0.0f}};
    case 15: return {0.0f, 0.45f, {c - 4.5f, 0.0f, 0.0f}};
    case 16: return {0.02f * c, 0.55f, {}};
    case 17: return {0.03f * sweep, 0.3f, {}};
    case 18: return {0.0f, 0.5f, {}};
    case 19: return {0.02f * m, 0.45f, {}};
    case 20: return {0.1f * uniform(r), 0.45f, {}};
    case 21: return {0.05f * m, 0.4f, {}};
    }
}

void onLineClear(Renderer& r, const GameEvent& e) {
    const int n = e.count;
    const float rows = static_cast<float>(n);
    // Without cells there is nothing to animate and no mean row to centre on.
    if (!e.cells.empty()) {
        // One of the scene's three clear styles is chosen. Clears of four or more rows replace it
        // with SCATTER or POP at even odds.
        const uint64_t pickStyle = rng::next(r.rng);
        int style = r.blended.clearStyles[pickStyle % 3];
        if (n >= 4) style = uniform(r) < 0.5f ? CLEAR_STYLE_SCATTER : CLEAR_STYLE_POP;
        const float side = uniform(r) < 0.5f ? 1.0f : -1.0f;

        const bool pop = style == CLEAR_STYLE_POP;
        Vec3 meanColor;
        float meanY = 0.0f;
        for (const EventCell& c : e.cells) {
            // sweep is measured from the starting side. With side +1, column 2 gets sweep 7, so
            // style 4 delays it 0.21 s.
            const float sweep = side > 0.0f ? 9.0f - static_cast<float>(c.x) : static_cast<float>(c.x);
            const ClearTiming timing = clearTiming(r, style, c.x, sweep, side);
            ClearingCell cell;
            cell.pos = cellPos(c);
            cell.piece = std::clamp(c.piece, 0, PIECE_TYPES - 1);
            cell.delay = timing.delay;
            cell.duration = timing.duration;
            cell.style = style;
            cell.dir = timing.dir;
            r.clearingCells.push_back(cell);

            const Vec3 color = pieceColor(r.blended, c.piece);
            // Example: a two-row clear that is not a POP gives each cell 5 particles at speed 1.4.
            // A POP gives 14 particles at speed 2.2.
            r.sphereBurst(pop ? 2 * n + 10 : n + 3, cell.pos, color, 0.2f * rows + (pop ? 1.8f : 1.0f),
                          2.6f, 0.12f);
            meanColor = meanColor + color;
            meanY += cell.pos.y;
        }
        const float count = static_cast<float>(e.cells.size());
        meanColor = meanColor * (1.0f / count);
        meanY /= count;
        const Vec3 centre{0.0f, meanY, 0.4f};
        // A four-row clear spawns a ring of 150 particles at speed 11 around the mean row.
        r.ringBurst(25 * n + 50, centre, 1.0f, meanColor + (r.blended.accent - meanColor) * 0.3f,
                    5.0f + 1.5f * rows, 1.1f, 0.12f);
        // Only clears of more than three rows add the wide second ring in colB.
        if (n > 3) r.ringBurst(140, centre, 1.0f, r.blended.colB, 11.0f, 1.5f, 0.14f);
        if (n >= 4) r.spawnQuadClearAnimation(e.backToBack, meanY);
    }
    // The flash and board glow grow with the row count even without cells. They are capped at 0.5
    // and 0.3.
    r.clearFlash = std::min(r.clearFlash + 0.1f * rows, 0.5f);
    r.boardGlow = std::min(r.boardGlow + 0.12f + 0.04f * rows, 0.3f);
}

// The stack falls apart from its top row down.
void onTopOut(Renderer& r, const GameEvent& e) {
    // Starting at BOARD_ROWS lets any cell lower topRow. With no cells, the loop below does
    // nothing.
    int topRow = BOARD_ROWS;
    for (const EventCell& c : e.cells) topRow = std::min(topRow, c.y);
    int style = r.blended.clearStyles[rng::next(r.rng) % 3];
    // Sweep and pop are swapped for rise here.
    if (style == CLEAR_STYLE_SWEEP || style == CLEAR_STYLE_POP) style = CLEAR_STYLE_RISE;
    for (const EventCell& c : e.cells) {
        const float u = uniform(r);
        const float v = uniform(r);
        const float x = static_cast<float>(c.x) - 4.5f;
        ClearingCell cell;
        cell.pos = cellPos(c);
        cell.piece = std::clamp(c.piece, 0, PIECE_TYPES - 1);
        // Lower rows wait 0.11 s per row below the top, and outer columns a little longer. A cell
        // 5 rows down in column 0 waits 0.3 + 0.55 + 0.09 = 0.94 s.
        cell.delay = 0.3f + 0.11f * static_cast<float>(c.y - topRow) + 0.02f * std::fabs(x);
        cell.duration = 0.9f;
        cell.style = style;
        cell.dir = normalizeOrZ({0.3f * x, 0.8f * u - 0.2f, 0.5f + 0.5f * v});
        r.clearingCells.push_back(cell);
        r.sphereBurst(2, cell.pos, pieceColor(r.blended, c.piece), 0.6f, 3.5f, 0.12f);
    }
}

// The ring of the slow-motion switch and the level-up.
Vec3 switchColor(const Scene& b) { return b.accent + (b.colB - b.accent) * 0.4f; }

// c lifted toward white on dark scenes, slightly darkened on pale ones.
Vec3 burstColor(Vec3 c, float lift, float pf) {
    const Vec3 l = c + (WHITE - c) * lift;
    // l is c lifted towards white by lift. It is then pulled towards 90 % of c as pf reaches 1.
    return l + (c * 0.9f - l) * pf;
}

BurstInstance burstInstance(Vec3 pos, float size, Vec3 color, float alpha) {
    return {{pos.x, pos.y, pos.z, size}, {color.x, color.y, color.z, alpha}};
}

void appendGlow(const std::vector<GlowDot>& dots, float lift, float alphaScale, float pf,
                std::vector<BurstInstance>& out) {
    for (const GlowDot& d : dots) {
        // The negated comparison also drops dots whose alpha is NaN.
        if (!(d.alpha > 0.003f)) continue;
        out.push_back(burstInstance(d.pos, d.size, burstColor(d.color, lift, pf), d.alpha * alphaScale));
    }
}

void drawInstanceList(const Renderer& r, const std::vector<BurstInstance>& list, int shape) {
    if (list.empty()) return;
    // The whole list is uploaded afresh for each draw. Each instance then draws a four-vertex
    // strip. The program and VAO must already be bound, as drawBursts does.
    glBindBuffer(GL_ARRAY_BUFFER, r.burstVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(BurstInstance)),
                 list.data(), GL_STREAM_DRAW);
    setUniform(r.burstProgram, "uShape", shape);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(list.size()));
}

} // namespace

void Renderer::ringBurst(int count, Vec3 centre, float radius, Vec3 color, float speed, float life,
                         float size) {
    for (int i = 0; i < count && bursts.size() < BURST_CAP; ++i) {
        const float angle = rng::uniform(rng);
        const float depth = rng::uniform(rng);
        const float pace = rng::uniform(rng);
        const float lasting = rng::uniform(rng);
        const float big = rng::uniform(rng);
        // Particle i takes the i-th of count equal slots around the circle, shifted by its own
        // angle draw.
        const float theta = (angle + static_cast<float>(i)) * TWO_PI / static_cast<float>(count);
        // A flattened ring with a little depth.
        const Vec3 dir{std::cos(theta), 0.8f * std::sin(theta), 0.2f * depth - 0.1f};
        BurstParticle p;
        p.pos = centre + dir * radius;
        p.vel = dir * (speed * (0.85f + 0.3f * pace));
        p.color = color;
        p.life = p.maxLife = (0.7f + 0.3f * lasting) * life;
        p.size = (0.7f + 0.5f * big) * size;
        bursts.push_back(p);
    }
}

void Renderer::sphereBurst(int count, Vec3 centre, Vec3 color, float speed, float life, float size) {
    // This loop stops at SPHERE_BURST_CAP, not at BURST_CAP as ringBurst does.
    for (int i = 0; i < count && bursts.size() < SPHERE_BURST_CAP; ++i) {
        float q[6];
        for (float& v : q) v = rng::uniform(rng);
        // A direction is drawn in a cube and normalised. normalizeOrZ handles the all-zero case.
        const Vec3 d = normalizeOrZ({2.0f * q[0] - 1.0f, 2.0f * q[1] - 1.0f, 2.0f * q[2] - 1.0f});
        BurstParticle p;
        p.pos = centre + d * 0.3f;
        p.vel = d * (speed * (0.3f + 0.7f * q[3]));
        p.color = color;
        p.life = p.maxLife = (0.6f + 0.4f * q[4]) * life;
        p.size = (0.5f + 0.7f * q[5]) * size;
        bursts.push_back(p);
    }
}

void Renderer::spawnEffectSprite(int kind, Vec3 pos, Vec3 vel, Vec3 color, float life, float size,
                                 float gravity, float drag) {
    if (sprites.size() >= SPRITE_CAP) return;
    EffectSprite sprite;
    sprite.pos = pos;
    sprite.vel = vel;
    sprite.color = color;
    sprite.life = sprite.maxLife = life;
    sprite.size = size;
    sprite.gravity = gravity;
    sprite.drag = drag;
    // The random phase keeps sprites' sway and tumble out of step with each other.
    sprite.phase = TWO_PI * rng::uniform(rng);
    sprite.kind = kind;
    sprites.push_back(sprite);
}

void Renderer::onGameEvent(const GameEvent& event) {
    switch (event.type) {
    case GameEventType::Lock: onLock(*this, event); break;
    case GameEventType::LineClear: onLineClear(*this, event); break;
    case GameEventType::TopOut: onTopOut(*this, event); break;
    case GameEventType::MeterFull: meterPulse = 1.0f; break;
    case GameEventType::SlowMotionStart: startSlowMotionFx(); break;
    case GameEventType::SlowMotionEnd: slowMotionFxOn = false; break;
    default: break;
    }
}

void Renderer::setSlowMotion(bool on) {
    // The early return keeps repeated calls with the same state from restarting the flash and the
    // ring.
    if (on == slowMotionLook) return;
    slowMotionLook = on;
    slowMotionLookTime = 0.0f;
    // The flash is only raised, never lowered: 0.8 when entering slow motion, 0.4 when leaving.
    flash = std::max(flash, on ? 0.8f : 0.4f);
    ringBurst(180, {0.0f, 0.0f, 0.6f}, 5.0f, switchColor(blended), 9.0f, 1.6f, 0.15f);
}

void Renderer::levelUpBurst() {
    ringBurst(180, {0.0f, 0.0f, 0.6f}, 5.0f, switchColor(blended), 9.0f, 1.6f, 0.14f);
    ringBurst(120, {0.0f, 0.0f, 0.6f}, 3.0f, blended.colA, 6.0f, 1.4f, 0.12f);
}

void advanceEffectLists(Renderer& r, float dt, float effectDt) {
    // Clearing cells age with dt and are dropped 0.05 s after their delay plus duration. Bursts
    // and sprites use effectDt instead.
    stepAndCull(r.clearingCells, [dt](ClearingCell& c) {
        c.age += dt;
        return !(c.age > c.delay + c.duration + 0.05f);
    });

    // A faint upward drift under a gentle drag.
    const float keep = std::exp(-1.2f * effectDt);
    stepAndCull(r.bursts, [keep, effectDt](BurstParticle& p) {
        p.life -= effectDt;
        if (p.life <= 0.0f) return false;
        p.vel = p.vel * keep + Vec3{0.0f, 0.25f * effectDt, 0.0f};
        p.pos = p.pos + p.vel * effectDt;
        return true;
    });

    stepAndCull(r.sprites, [effectDt](EffectSprite& sp) {
        sp.life -= effectDt;
        if (sp.life <= 0.0f) return false;
        // Drag decays the velocity exponentially, and gravity pulls along -y.
        sp.vel = sp.vel * std::exp(-sp.drag * effectDt) - Vec3{0.0f, sp.gravity * effectDt, 0.0f};
        sp.pos = sp.pos + sp.vel * effectDt;
        return true;
    });
}

void pushSpriteInstances(const std::vector<EffectSprite>& sprites, float pf,
                         std::vector<GlowDot>& glow, std::vector<BlockInstance>& plate) {
    for (const EffectSprite& sp : sprites) {
        const float age = sp.maxLife - sp.life;
        // q falls from 1 at spawn to 0 at death, while age counts up from 0.
        const float q = sp.life / sp.maxLife;
        switch (sp.kind) {
        case SPRITE_DROP:
            // Drops fade with sqrt(q), slowly at first and sharply at the end.
            glow.push_back({sp.pos, sp.color, sp.size, (0.95f + 0.25f * pf) * std::sqrt(q)});
            break;
        case SPRITE_PETAL: {
            const Vec3 sway{0.28f * std::sin(2.3f * age + sp.phase), 0.0f, 0.0f};
            const float size = sp.size * (1.0f + 0.12f * std::sin(1.7f * sp.phase + 4.0f * age));
            // (2 - q) q is 1 at spawn and 0.75 at half life. The smoothstep fades the petal in
            // over its first 0.3 s.
            const float alpha = (2.0f - q) * q * (0.6f + 0.4f * pf) * s(age / 0.3f);
            glow.push_back({sp.pos + sway, sp.color, size, alpha});
            break;
        }
        case SPRITE_CONFETTI: {
            // Tumbling about its vertical axis.
            const float k = std::fabs(std::cos(6.0f * age + sp.phase));
            const Vec3 c = sp.color * (0.75f + 0.25f * k);
            const float rgba[4] = {c.x, c.y, c.z, 0.95f * s(sp.life / 0.35f)};
            // An edge-on piece shrinks to 15 % of its width and dims to 75 % brightness. Confetti
            // fades over its last 0.35 s.
            pushPlateInstance(plate, sp.pos, {sp.size * (0.15f + 0.85f * k), sp.size, 0.02f}, rgba, pf);
            break;
        }
        default: break;
        }
    }
}

void buildBurstInstances(const Renderer& r, float pf, std::vector<BurstInstance>& particles,
                         std::vector<BurstInstance>& glow) {
    particles.clear();
    glow.clear();
    for (const BurstParticle& p : r.bursts) {
        const float q = p.life / p.maxLife;
        // Particles shrink to half their size and fade as q², so at half life the alpha is a
        // quarter.
        particles.push_back(burstInstance(p.pos, p.size * (0.5f + 0.5f * q),
                                          burstColor(p.color, 0.25f, pf), (1.1f - 0.3f * pf) * q * q));
    }
    // Lock-effect glow is lifted 0.1 towards white and fx glow 0.15. Both are dimmed a little on
    // pale scenes.
    appendGlow(r.effectGlow, 0.1f, 1.0f - 0.15f * pf, pf, glow);
    appendGlow(r.fxGlow, 0.15f, 1.0f - 0.2f * pf, pf, glow);
}

int burstShape(const Renderer& r) {
    if (r.blended.layerCount < 1) return 0;
    const int sprite = r.blended.layers[0].sprite;
    // Shapes 1, 5 and 6 fall back to shape 0, and any other sprite of the first layer is used as
    // is. Without layers, 0 is used.
    return sprite == SPRITE_RING || sprite == SPRITE_DISC || sprite == SPRITE_STREAK ? 0 : sprite;
}

void drawBursts(Renderer& r) {
    // The bursts pass is skipped when there is nothing to draw or the program does not exist.
    if (r.bursts.empty() && r.effectGlow.empty() && r.fxGlow.empty()) return;
    if (r.burstProgram == 0) return;
    const float pf = paleFactor(r.blended.pale);
    buildBurstInstances(r, pf, r.burstInstances, r.glowInstances);

    const GLuint p = r.burstProgram;
    glUseProgram(p);
    setUniform(p, "uVP", r.viewProj);
    setUniform(p, "uAspect", static_cast<float>(r.width) / static_cast<float>(r.height));
    // proj[5] is 1 / tan(fov / 2), the projection's vertical scale.
    setUniform(p, "uP11", r.proj[5]);
    setUniform(p, "uWeight", 1.0f);
    setUniform(p, "uPale", pf);
    glBindVertexArray(r.burstVao);
    drawInstanceList(r, r.burstInstances, burstShape(r));
    // Glow dots are always drawn with shape 0, whatever the scene's sprite.
    drawInstanceList(r, r.glowInstances, 0);
    glBindVertexArray(0);
}
