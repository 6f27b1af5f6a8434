/*
 * Turns the board's recent locks into per-cell looks, extra plate bars and glow dots, and poses
 * the cells of clearing rows. collectLockData scans the visible rows and gathers every cell with a
 * positive lockGlow into groups: cells that share the exact same lockGlow value form one group,
 * and each LockedCell stores its group's index in the groups vector. lockEffectLook then gives one
 * cell a CellLook for the chosen effect, using the cell's age and its group's sums and bounds.
 * lockColorSteps applies that look's colour fields, and pushLockExtras draws the group-wide parts
 * of five effects. A group's age is (1 − lockGlow) · 4 seconds, so a glow of 0.75 means 1 s.
 */
#include "renderer/lock_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/color.h"
#include "game/scene.h"
#include "renderer/render_math.h"
#include "renderer/renderer.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// Rows 0 and 1 are never scanned by collectLockData, and they are not counted in bloomPull's group
// bound.
constexpr int FIRST_VISIBLE_ROW = 2;

// Neighbour directions in board coordinates: right, left, down, up.
struct Side {
    int dx, dy;
};
// Board rows grow downwards, so dy = 1 is the row below. forEachOpenSide negates dy to get the
// world direction.
constexpr Side SIDES[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// s(x): the Hermite step on x clamped to 0..1.
float s(float x) { return smoothstep(0.0f, 1.0f, x); }

// sin(pi x) for x in 0..1, exactly 0 at both ends (the float pi would leave a
// trace at 1).
float sinPi(float x) { return x <= 0.0f || x >= 1.0f ? 0.0f : std::sin(PI * x); }

float distance(float x0, float y0, float x1, float y1) {
    return std::sqrt((x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1));
}

void setScale(CellLook& look, float k) { look.scale = {k, k, k}; }

// The group whose lockGlow equals the cell's, or nullptr.
const LockGroup* groupOf(float glow, std::span<const LockGroup> groups) {
    // A glow of zero or less marks a cell with no recent lock. Groups are matched by exact float
    // equality, the same rule collectLockData uses to build them.
    if (glow <= 0.0f) return nullptr;
    for (const LockGroup& g : groups) {
        if (g.glow == glow) return &g;
    }
    return nullptr;
}

// What a cell without a group reads for its group's values: all 0.
constexpr LockGroup NO_GROUP{0.0f, 0, 0, 0, 0, 0, 0, 0, 0};

// A group's centre (column, row); (0, 0) for NO_GROUP.
float centreColumn(const LockGroup& g) {
    // A count of zero only comes from NO_GROUP. This guard keeps its centre at (0, 0) instead of
    // dividing by zero.
    return g.count > 0 ? static_cast<float>(g.sumX) / static_cast<float>(g.count) : 0.0f;
}
float centreRow(const LockGroup& g) {
    return g.count > 0 ? static_cast<float>(g.sumY) / static_cast<float>(g.count) : 0.0f;
}

// The age of a group in seconds.
float groupAge(const LockGroup& g) { return (1.0f - g.glow) * 4.0f; }

// Goes from 1 at age 0 to 0 at 3.6 s, smoothed. For example, age 1.8 s gives s(0.5) = 0.5.
float bloomFade(float w) { return s(std::max(1.0f - w / 3.6f, 0.0f)); }

// TWINKLE's per-cell value in 0..1 (computed in double: the float sine of a
// large argument would scatter it between platforms).
float twinkleHash(int column, int row) {
    const double v = std::sin(column * 12.9898 + row * 78.233) * 43758.547;
    const double a = std::fabs(v);
    // Keeping only the fractional part of |v| puts the value in 0..1.
    return static_cast<float>(a - std::floor(a));
}

// HEARTBEAT's pulse.
float heartbeat(float x) {
    // Zero at x = 0 and before it. The rising factor climbs within a few hundredths of a second
    // and the decay then takes over, so the peak is close to 1 at about x = 0.03.
    return x > 0.0f ? 1.7f * std::exp(-12.0f * x) * (1.0f - std::exp(-60.0f * x)) : 0.0f;
}

// BLOOM: the strongest tint another recent lock casts on the cell.
void bloomPull(CellLook& look, int column, int row, const LockGroup* own,
               const LockEffectInputs& in) {
    // At most one group per visible cell.
    constexpr size_t MAX_GROUPS = BOARD_COLUMNS * (BOARD_ROWS - FIRST_VISIBLE_ROW);
    struct Nearest {
        float distance;
        int piece;
    };
    // For each group, this holds its nearest cell to (column, row) and that cell's piece. Groups
    // past MAX_GROUPS are ignored.
    std::array<Nearest, MAX_GROUPS> nearest;
    const size_t groupCount = std::min(in.groups.size(), MAX_GROUPS);
    for (size_t i = 0; i < groupCount; ++i) nearest[i] = {1e30f, 0};
    for (const LockedCell& c : in.cells) {
        if (c.group < 0 || static_cast<size_t>(c.group) >= groupCount) continue;
        const float d = distance(static_cast<float>(column), static_cast<float>(row),
                                 static_cast<float>(c.column), static_cast<float>(c.row));
        Nearest& n = nearest[static_cast<size_t>(c.group)];
        // Scanning every locked cell keeps, for each group, the smallest Euclidean distance in
        // board units.
        if (d < n.distance) n = {d, c.piece};  // ties keep the first in scan order
    }
    for (size_t i = 0; i < groupCount; ++i) {
        const LockGroup& g = in.groups[i];
        // own points into in.groups, because groupOf searched that same span. Comparing addresses
        // therefore skips the cell's own group.
        if (&g == own) continue;
        const float r = nearest[i].distance;
        if (r > 3.5f) continue;
        const float w = groupAge(g);
        // reach grows from 0.5 at age 0 towards 2.8. For example, at age 1 s it is about 2.55. A
        // group at distance 1 then gives about 0.81 · 1 · 1 = 0.81, while at age 0 it gives only
        // s(0.25) ≈ 0.16.
        const float reach = 0.5f + 2.3f * (1.0f - std::exp(-2.2f * w));
        const float v = bloomFade(w) * std::exp(-0.55f * (r - 1.0f)) * s((reach + 0.8f - r) / 1.2f);
        if (v > look.bloom) {
            look.bloom = v;
            // The tint takes the colour of the piece of that group's nearest cell, and the
            // strongest group wins.
            look.bloomTarget = in.pieces[static_cast<size_t>(nearest[i].piece)];
        }
    }
}

// Whether (column, row) holds a cell of group.
bool inGroup(std::span<const LockedCell> cells, int group, int column, int row) {
    // A linear scan over all locked cells, so each open-side test costs one pass.
    for (const LockedCell& c : cells) {
        if (c.group == group && c.column == column && c.row == row) return true;
    }
    return false;
}

// Calls bar(cell, side, dir) for every side of a cell of group index whose
// neighbour is not in the group; dir is the side's outward world direction.
template <typename Bar>
void forEachOpenSide(std::span<const LockedCell> cells, int index, Bar bar) {
    for (const LockedCell& c : cells) {
        if (c.group != index) continue;
        for (const Side& side : SIDES) {
            if (inGroup(cells, index, c.column + side.dx, c.row + side.dy)) continue;
            // World y points up while board rows point down, hence −dy.
            bar(c, side, Vec3{static_cast<float>(side.dx), static_cast<float>(-side.dy), 0.0f});
        }
    }
}

// The scale of a bar along a side: thick across it and in depth, length along it.
Vec3 sideBarScale(const Side& side, float thick, float length) {
    // A left or right side (dx ≠ 0) gets a bar that is thin in x and long in y; a top or bottom
    // side gets the reverse.
    return side.dx != 0 ? Vec3{thick, length, thick} : Vec3{length, thick, thick};
}

Vec3 cellWorld(const LockedCell& c, const float (&rowFall)[BOARD_ROWS]) {
    // Column 0 maps to x = −4.5 and column 9 to 4.5. Row r maps to y = 11.5 − r, shifted by that
    // row's rowFall; for example, row 2 is at 9.5.
    return {static_cast<float>(c.column) - 4.5f,
            11.5f - static_cast<float>(c.row) + rowFall[c.row], 0.0f};
}

void pushBar(std::vector<BlockInstance>& plate, Vec3 pos, Vec3 scale, Vec3 color, float alpha,
             float rand) {
    const float rgba[4] = {color.x, color.y, color.z, alpha};
    // rand is passed through unchanged as the plate instance's last value.
    pushPlateInstance(plate, pos, scale, rgba, rand);
}

// STAMP: a dark print around the piece's open sides, fading over 1.4 s. On
// dark scenes, where a dark print on the dark backplate would not show, a thin
// lit rim in the piece's colour runs along its outer edge, so that the print
// reads as the dark band between the piece and the rim; it fades out towards
// pale scenes, where the print shows by itself.
void pushStamp(const LockGroup& g, int index, std::span<const LockedCell> cells,
               const Scene& blended, float pf, float zf, const float (&rowFall)[BOARD_ROWS],
               std::vector<BlockInstance>& plate) {
    const float t = groupAge(g);
    // The print lasts 1.4 s. After that, nothing is pushed for the group.
    if (t > 1.4f) return;
    const Vec3 color = mixOklab(blended.pieces[static_cast<size_t>(g.piece)],
                                {0.004f, 0.004f, 0.004f}, 0.9f - 0.2f * pf);
    const float fade = 1.0f - t / 1.4f;
    // The print fades in over the first 0.06 s, then fades out quadratically. For example, at t =
    // 0.2 s the strength is 0.857² ≈ 0.73.
    const float strength = fade * fade * s(t / 0.06f);
    const float alpha = strength * (0.8f - 0.25f * pf);
    if (alpha <= 0.002f) return;
    // The print drifts outward from 0.03 to about 0.12 beyond the cell edge, moving fastest at
    // first.
    const float out = 0.03f + 0.09f * (1.0f - std::exp(-6.0f * t));
    const Vec3 rimColor = blended.pieces[static_cast<size_t>(g.piece)];
    // The rim vanishes at pf = 1, matching the pale-scene case in the comment above.
    const float rimAlpha = 0.55f * strength * (1.0f - pf);
    forEachOpenSide(cells, index, [&](const LockedCell& c, const Side& side, Vec3 dir) {
        Vec3 pos = cellWorld(c, rowFall) + dir * (0.5f + out);
        pos.z = zf - 0.02f;
        // The bar is centred out beyond the cell's edge. Its length of 1 + 2·out lets bars on
        // neighbouring sides meet at the corners instead of leaving gaps.
        pushBar(plate, pos, sideBarScale(side, 0.12f, 1.0f + 2.0f * out), color, alpha, 1.0f);
        // The rim lies just beyond the print (0.06 out from its edge, 0.05 thick), light added.
        Vec3 rim = cellWorld(c, rowFall) + dir * (0.5f + out + 0.085f);
        rim.z = zf - 0.02f;
        pushBar(plate, rim, sideBarScale(side, 0.05f, 1.0f + 2.0f * (out + 0.11f)), rimColor, rimAlpha, 0.0f);
    });
}

// ECHO: the piece's outline swells outward and fades, twice.
void pushEcho(const LockGroup& g, int index, std::span<const LockedCell> cells, const Scene& blended,
              float pf, float zf, const float (&rowFall)[BOARD_ROWS],
              std::vector<BlockInstance>& plate) {
    struct Outline {
        float delay, strength;
    };
    // Two outlines, the second starting 0.3 s later and weaker.
    constexpr Outline OUTLINES[2] = {{0.0f, 0.45f}, {0.3f, 0.32f}};
    const float t = groupAge(g);
    const float n = static_cast<float>(g.count);
    const Vec3 centre{static_cast<float>(g.sumX) / n - 4.5f, 11.5f - static_cast<float>(g.sumY) / n,
                      0.0f};
    for (const Outline& o : OUTLINES) {
        // Each outline runs for 0.95 s, beginning 0.05 s plus its delay after the lock; q outside
        // 0..1 skips it.
        const float q = (t - 0.05f - o.delay) / 0.95f;
        if (!(q > 0.0f && q < 1.0f)) continue;
        const float r = 1.0f - q;
        const float alpha = (1.0f + 0.3f * pf) * r * r * o.strength * s(q / 0.08f);
        if (alpha <= 0.002f) continue;
        // The outline grows from 1 to 1.75 times its size around the group centre. For example, at
        // t = 0.5 s the first outline has q ≈ 0.47 and grow ≈ 1.54.
        const float grow = 1.0f + 0.75f * (1.0f - r * r);
        forEachOpenSide(cells, index, [&](const LockedCell& c, const Side& side, Vec3 dir) {
            // Each edge point is scaled away from the centre, then nudged 0.04 further out so the
            // outline clears the block edge.
            Vec3 pos = centre + (cellWorld(c, rowFall) + dir * 0.5f - centre) * grow + dir * 0.04f;
            pos.z = zf;
            pushBar(plate, pos, sideBarScale(side, 0.07f, grow + 0.08f),
                    blended.pieces[static_cast<size_t>(c.piece)], alpha, 0.0f);
        });
    }
}

// BLOOM and AURA: a glow behind every cell of the group.
void pushGroupGlow(float alpha, float size, int index, std::span<const LockedCell> cells,
                   const Scene& blended, const float (&rowFall)[BOARD_ROWS],
                   std::vector<GlowDot>& glow) {
    if (alpha <= 0.003f) return;
    for (const LockedCell& c : cells) {
        if (c.group != index) continue;
        Vec3 pos = cellWorld(c, rowFall);
        // At z = −0.58 the dot sits behind the blocks. One dot is pushed per cell of the group.
        pos.z = -0.58f;
        glow.push_back({pos, blended.pieces[static_cast<size_t>(c.piece)], size, alpha});
    }
}

// DRIP: one bottom cell of the group runs for 2.2 s. A dark outline behind the
// trail and the drop (0.05 wider on each side, reaching a little lower) lets
// the ink read where it runs over a block of its own colour.
void pushDrip(const LockGroup& g, int index, std::span<const LockedCell> cells, const Scene& blended,
              float pf, float zf, const float (&rowFall)[BOARD_ROWS],
              std::vector<BlockInstance>& plate) {
    const float t = groupAge(g);
    if (t > 2.2f) return;
    // A bottom cell is one with no cell of the same group in the row below.
    int bottoms = 0;
    for (const LockedCell& c : cells) {
        if (c.group == index && !inGroup(cells, index, c.column, c.row + 1)) ++bottoms;
    }
    if (bottoms == 0) return;
    // The choice of bottom cell is fixed per group, in scan order. For example, piece 3 with minX
    // 4 and 2 bottoms picks the second one. Since bottoms > 0, the loop below always sets drip.
    int pick = (g.piece + g.minX) % bottoms;
    const LockedCell* drip = nullptr;
    for (const LockedCell& c : cells) {
        if (c.group != index || inGroup(cells, index, c.column, c.row + 1)) continue;
        if (pick-- == 0) {
            drip = &c;
            break;
        }
    }
    const float x = static_cast<float>(drip->column) - 4.5f +
                    0.12f * static_cast<float>((g.piece % 3) - 1);
    const float yb = 11.5f - static_cast<float>(drip->row) + rowFall[drip->row] -
                     0.5f * blended.blockSize + 0.08f;
    const float p = s((t - 0.05f) / 1.05f);
    // The trail grows from 0.12 to 1.07 between 0.05 s and 1.1 s. The alpha below fades out
    // between 1.0 s and 2.2 s.
    const float length = 0.12f + 0.95f * p;
    const float alpha = (0.8f + 0.1f * pf) * (1.0f - s((t - 1.0f) / 1.2f));
    const Vec3 d = blended.pieces[static_cast<size_t>(g.piece)] * (1.0f - 0.15f * pf);
    const Vec3 outline = d * 0.12f;
    // Bars in depth order: the dark outlines at zf − 0.01, the trail at zf, the drop at zf + 0.01,
    // and the highlight in front at zf + 0.03. The highlight is halfway to white.
    pushBar(plate, {x, yb - 0.5f * length - 0.02f, zf - 0.01f}, {0.3f, length + 0.04f, 0.05f}, outline,
            0.85f * alpha, 1.0f);
    pushBar(plate, {x, yb - length - 0.02f, zf - 0.01f}, {0.36f, 0.34f, 0.05f}, outline, 0.85f * alpha, 1.0f);
    pushBar(plate, {x, yb - 0.5f * length, zf}, {0.2f, length, 0.05f}, d, alpha, 1.0f);
    pushBar(plate, {x - 0.04f, yb - 0.45f * length, zf + 0.03f}, {0.045f, 0.7f * length, 0.02f},
            d + (Vec3{1.0f, 1.0f, 1.0f} - d) * 0.5f, 0.4f * alpha, pf);
    pushBar(plate, {x, yb - length, zf + 0.01f}, {0.26f, 0.24f, 0.05f}, d, alpha, 1.0f);
}

} // namespace

void collectLockData(const Game& game, std::vector<LockedCell>& cells,
                     std::vector<LockGroup>& groups) {
    // Both outputs are rebuilt from scratch on every call.
    cells.clear();
    groups.clear();
    // Row-major order sets the scan order that bloomPull's ties and pushDrip's pick rely on.
    for (int row = FIRST_VISIBLE_ROW; row < BOARD_ROWS; ++row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            const BoardCell& cell = game.cells[row][column];
            if (!(cell.lockGlow > 0.0f)) continue;
            // The piece indexes the palette: never outside it, whatever the board holds.
            const int piece = std::clamp(static_cast<int>(cell.piece), 0, PIECE_TYPES - 1);
            size_t g = 0;
            while (g < groups.size() && groups[g].glow != cell.lockGlow) ++g;
            if (g == groups.size()) {
                LockGroup group;
                group.glow = cell.lockGlow;
                group.piece = piece;
                groups.push_back(group);
            }
            LockGroup& group = groups[g];
            group.sumX += column;
            group.sumY += row;
            group.count += 1;
            group.minX = std::min(group.minX, column);
            group.maxX = std::max(group.maxX, column);
            group.minY = std::min(group.minY, row);
            group.maxY = std::max(group.maxY, row);
            // The group field is the index into groups, which pushLockExtras and the helpers above
            // compare against.
            cells.push_back({cell.lockGlow, column, row, piece, static_cast<int>(g)});
        }
    }
}

CellLook lockEffectLook(int effect, int column, int row, const BoardCell& cell,
                        const LockEffectInputs& in) {
    using namespace lock_effect;
    CellLook look;
    // k reaches 1 at t ≈ 1.11 s, and u = 1 − k drives the short flashes. For example, at t = 0.5
    // s, k = 0.45 and u³ ≈ 0.17.
    const float t = (1.0f - cell.lockGlow) * 4.0f;
    const float k = std::min(0.9f * t, 1.0f);
    const float u = 1.0f - k;
    const float u2 = u * u, u3 = u2 * u;
    const float c = static_cast<float>(column), r = static_cast<float>(row);
    const LockGroup* g = groupOf(cell.lockGlow, in.groups);
    // A cell with no group reads zeros, so centres and bounds fall back to (0, 0).
    const LockGroup& grp = g != nullptr ? *g : NO_GROUP;
    const float lockDistance = distance(c, r, in.lockCenter[0], in.lockCenter[1]);

    switch (effect) {
    case POP: {
        // Done after about 0.39 s. At t = 0 the cell is 1.12 times its size.
        const float a = std::max(0.35f - 0.9f * t, 0.0f);
        setScale(look, 1.0f + 0.35f * a);
        look.flash = a;
        break;
    }
    case AFTERGLOW: {
        const float a = std::max(1.0f - t / 3.0f, 0.0f);
        look.flash = 1.1f * a * a;
        break;
    }
    case BOUNCE:
        look.flash = 0.3f * u3;
        // Only hard-dropped cells bounce. |sin| makes the cell hop several times as the height
        // decays.
        if (cell.hardDropped && u > 0.0f) {
            look.offset.y = 0.32f * std::exp(-6.0f * k) * std::fabs(std::sin(16.0f * k));
        }
        break;
    case SQUASH: {
        const float a = u > 0.0f ? std::exp(-6.0f * k) * std::cos(20.0f * k) : 0.0f;
        look.scale = {1.0f + 0.18f * a, 1.0f - 0.22f * a, 1.0f + 0.18f * a};
        look.flash = 0.3f * u3;
        break;
    }
    case GROW:
        setScale(look, u > 0.0f ? 1.0f - 0.35f * std::exp(-5.0f * k) * std::cos(15.0f * k) : 1.0f);
        look.flash = 0.4f * u2;
        break;
    case PRESS:
        look.flash = 0.7f * u2;
        if (cell.hardDropped) {
            setScale(look, 1.0f - 0.1f * u);
            look.offset.z = -0.6f * u2;
        }
        break;
    case TWINKLE:
        if (u > 0.0f) {
            const float q = (k - 0.45f * twinkleHash(column, row)) * 9.0f;
            look.flash = 1.2f * std::exp(-q * q);
        }
        break;
    case RIPPLE: {
        // A ring spreads from in.lockCenter at 14 cells per second and is gone once lockAge
        // reaches 1.
        const float q = lockDistance - 14.0f * in.lockAge;
        look.glow = std::max(1.0f - in.lockAge, 0.0f) * 0.9f * std::exp(-1.2f * q * q);
        look.flash = 0.4f * u2;
        break;
    }
    case CASCADE: {
        const float below = r - in.lockCenter[1];
        // Only cells at or below the lock row minus one, and within 2.6 columns of the lock
        // centre, catch the band moving down at 22 rows per second.
        if (below > -1.0f && std::fabs(c - in.lockCenter[0]) <= 2.6f) {
            const float q = below - 22.0f * in.lockAge;
            look.glow = std::max(1.0f - in.lockAge / 0.9f, 0.0f) * 0.85f * std::exp(-0.8f * q * q);
        }
        look.flash = 0.35f * u2;
        break;
    }
    case EMBER: {
        const float a = std::max(1.0f - t / 4.0f, 0.0f);
        look.flash = 0.5f * a * a;
        look.ember = 0.7f * a * std::sqrt(a);
        break;
    }
    case HUE_SHIFT: {
        const float a = std::max(1.0f - t / 4.0f, 0.0f);
        look.flash = 0.25f * a * a;
        // 1.4 times the smoothstep of a: the hue turns furthest at the lock and returns to 0 by 4
        // s.
        look.hueTurn = 1.4f * a * a * (3.0f - 2.0f * a);
        break;
    }
    case SHOCKWAVE: {
        const float d = lockDistance - 9.0f * in.lockAge;
        const float w = std::max(1.0f - in.lockAge / 1.3f, 0.0f) * std::exp(-0.9f * d * d) *
                        s((lockDistance - 0.8f) / 1.2f);
        look.glow = 0.25f * w;
        setScale(look, 1.0f + 0.07f * w);
        look.offset = {0.0f, 0.06f * w, 0.28f * w};
        look.flash = 0.3f * u3;
        break;
    }
    case SPARKS:
        look.flash = 0.35f * u3;
        break;
    case MAGNET: {
        const float a = t < 0.8f ? std::exp(-9.0f * t) * std::cos(14.0f * t) * 0.28f : 0.0f;
        // Cells are pushed along their offset from the group centre. y is negated because world y
        // points up.
        look.offset = {a * (c - centreColumn(grp)), -a * (r - centreRow(grp)), 0.6f * a};
        setScale(look, 1.0f + 0.35f * a);
        look.flash = 0.35f * u3;
        break;
    }
    case JELLY: {
        // sin(6πt) makes three wobbles per second, and the wobble ends at 1.5 s.
        const float a = t < 1.5f ? std::exp(-4.5f * t) * std::sin(6.0f * PI * t) : 0.0f;
        look.scale = {1.0f + 0.17f * a, 1.0f - 0.17f * a, 1.0f + 0.08f * a};
        look.flash = 0.25f * u3;
        break;
    }
    case FLIP: {
        // Cells further right and lower in the group start later, so the flip runs across the
        // piece.
        const float delay = 0.07f * (c - static_cast<float>(grp.minX)) +
                            0.03f * (r - static_cast<float>(grp.minY));
        const float q = (t - delay) / 0.42f;
        const float rest = q < 0.0f ? 1.0f : 1.0f - std::min(q, 1.0f);
        // rest goes from 1 to 0 over 0.42 s, so theta rises to 0.85 and returns to 0. The
        // narrowest scale.x is cos(0.85) ≈ 0.66.
        const float theta = 0.85f * sinPi(1.0f - rest * rest);
        look.scale.x = std::cos(theta);
        look.flash = 0.3f * std::sin(theta) + 0.2f * u2;
        break;
    }
    case INK: {
        // A settled cell (no group) keeps its colour: its ink ran long ago.
        if (g == nullptr) break;
        const float d = distance(c, r, centreColumn(*g), centreRow(*g));
        // Ink clears from the group centre outward, 0.3 s later per cell of distance, over 1.2 s.
        const float a = s((t - 0.3f * d) / 1.2f);
        look.ink = 1.0f - a;
        const float b = std::max(1.0f - t / 2.5f, 0.0f);
        look.flash = 0.25f * b * b * a;
        break;
    }
    case SHIMMER: {
        // q is the cell's position along a diagonal from the group's left bottom. The band sweeps
        // the whole span plus 1.2 on either side within 0.6 s, and it is cut off after 1 s.
        const float q = (c - static_cast<float>(grp.minX)) + 0.6f * (static_cast<float>(grp.maxY) - r);
        const float span = static_cast<float>(grp.maxX - grp.minX) +
                           0.6f * static_cast<float>(grp.maxY - grp.minY);
        const float at = (t / 0.6f) * (span + 2.4f) - 1.2f;
        const float band = t < 1.0f ? std::exp(-1.6f * (q - at) * (q - at)) : 0.0f;
        const float b = std::max(1.0f - t / 2.5f, 0.0f);
        look.flash = 0.85f * band + 0.2f * b * b * s(2.0f * t);
        break;
    }
    case FROST: {
        const float a = std::max(1.0f - t / 2.5f, 0.0f);
        look.frost = a * a * (3.0f - 2.0f * a) * (0.6f - 0.15f * in.pf);
        look.flash = 0.15f * a * a;
        break;
    }
    case DUST:
        look.flash = 0.2f * u3;
        break;
    case HEARTBEAT: {
        const float a = heartbeat(t) + 0.7f * heartbeat(t - 0.3f);
        look.glow = 0.3f * a;
        setScale(look, 1.0f + 0.07f * a);
        look.flash = 0.25f * a;
        break;
    }
    case SPLASH:
        look.flash = 0.3f * u3;
        break;
    case STAMP: {
        const float a = t < 0.07f ? s(t / 0.07f) : std::exp(-7.0f * (t - 0.07f));
        look.scale = {1.0f + 0.05f * a, 1.0f + 0.05f * a, 1.0f - 0.25f * a};
        look.offset.z = -0.35f * a;
        look.flash = 0.25f * u3;
        break;
    }
    case PETALS:
        look.flash = 0.2f * u3;
        break;
    case BLOOM: {
        bloomPull(look, column, row, g, in);
        float own = 0.0f;
        if (g != nullptr) own = 0.3f * s(t / 0.3f) * bloomFade(t);
        look.glow = 0.28f * look.bloom + own;
        look.flash = 0.2f * u3;
        break;
    }
    case ROW_WAVE:
        // Each recent group whose rows include this row sends a wave outward at 10 columns per
        // second. The contributions add, so overlapping waves stack.
        for (const LockGroup& group : in.groups) {
            const float w = groupAge(group);
            if (w > 1.6f || row < group.minY || row > group.maxY) continue;
            const float q = std::fabs(c - centreColumn(group)) - 10.0f * w;
            const float v = (1.0f - w / 1.6f) * std::exp(-0.6f * q * q);
            look.glow += 0.15f * v;
            look.offset.y += 0.17f * v;
        }
        look.flash = 0.25f * u3;
        break;
    case SPIN: {
        const float delay = 0.06f * ((c - static_cast<float>(grp.minX)) +
                                     0.6f * (r - static_cast<float>(grp.minY)));
        const float q = (t - delay) / 0.38f;
        const float rest = q < 0.0f ? 1.0f : 1.0f - std::min(q, 1.0f);
        const float e = 1.0f - rest * rest * rest;
        const float a = sinPi(e);
        // The spin starts at a quarter turn and settles to 0 over 0.38 s after the cell's delay.
        look.spin = (1.0f - e) * 0.5f * PI;
        setScale(look, 1.0f - 0.15f * a);
        look.flash = 0.15f * a + 0.2f * u3;
        break;
    }
    case CONFETTI:
        look.flash = 0.3f * u3;
        break;
    case DRIP:
        look.flash = 0.25f * u3;
        break;
    case ECHO:
        look.flash = 0.3f * u3;
        break;
    case AURA: {
        const float wave = 0.8f + 0.2f * sinPi(clamp01(t / 1.8f));
        look.glow = s(2.0f * t) * (1.0f - s((t - 0.6f) / 2.6f)) * 0.15f * wave;
        look.flash = 0.15f * u3;
        break;
    }
    // Effects without a case, and the ones whose look is only a flash, leave the rest of CellLook
    // at its defaults.
    default:
        break;
    }
    return look;
}

Vec3 lockColorSteps(const CellLook& look, Vec3 color, Vec3 accent, float pf) {
    // The steps run in a fixed order: bloom, hue turn, ember, ink, frost. Each runs only when its
    // field is positive, so a default look returns the colour unchanged.
    if (look.bloom > 0.0f) color = mixOklab(color, look.bloomTarget, 0.45f * look.bloom);
    if (look.hueTurn > 0.0f) color = turnHue(color, look.hueTurn);
    if (look.ember > 0.0f) color = mixOklab(color, accent, look.ember);
    if (look.ink > 0.0f) {
        // Nearly grey and dark; the colour comes back from the piece's middle outward.
        Vec3 lab = linearRgbToOklab(color);
        const float chroma = 1.0f - 0.85f * look.ink;
        // At full ink with pf = 0, lightness drops to 0.62 of its value and chroma to 0.15.
        lab = {lab.x * (1.0f + (-0.38f + 0.16f * pf) * look.ink), lab.y * chroma, lab.z * chroma};
        const Vec3 rgb = oklabToLinearRgb(lab);
        // Scaling in Oklab can leave the gamut. Negative channels are clamped to 0.
        color = {std::max(rgb.x, 0.0f), std::max(rgb.y, 0.0f), std::max(rgb.z, 0.0f)};
    }
    if (look.frost > 0.0f) {
        const Vec3 ice{0.9f - 0.16f * pf, 0.95f - 0.12f * pf, 1.0f - 0.06f * pf};
        color = mixOklab(color, ice, look.frost);
    }
    return color;
}

void pushLockExtras(int effect, std::span<const LockGroup> groups,
                    std::span<const LockedCell> cells, const Scene& blended, float pf,
                    const float (&rowFall)[BOARD_ROWS], std::vector<BlockInstance>& plate,
                    std::vector<GlowDot>& glow) {
    using namespace lock_effect;
    // Only these five effects draw anything beyond the cells themselves.
    if (effect != STAMP && effect != ECHO && effect != BLOOM && effect != AURA && effect != DRIP) {
        return;
    }
    // zf is the face depth that the bars are placed at, 0.04 beyond half the block's scaled depth.
    const float zf = 0.04f + 0.5f * blended.blockSize * blended.blockDepth;
    for (size_t i = 0; i < groups.size(); ++i) {
        const LockGroup& g = groups[i];
        const int index = static_cast<int>(i);
        const float t = groupAge(g);
        switch (effect) {
        case STAMP: pushStamp(g, index, cells, blended, pf, zf, rowFall, plate); break;
        case ECHO: pushEcho(g, index, cells, blended, pf, zf, rowFall, plate); break;
        case DRIP: pushDrip(g, index, cells, blended, pf, zf, rowFall, plate); break;
        case BLOOM: {
            const float fade = std::max(1.0f - t / 3.6f, 0.0f);
            const float a = 0.11f * fade * fade * s(t / 0.3f) * (1.0f + 0.6f * pf);
            // The glow dot grows from 2.2 towards 4.8 as the group ages.
            const float size = 2.2f + 2.6f * (1.0f - std::exp(-2.2f * t));
            pushGroupGlow(a, size, index, cells, blended, rowFall, glow);
            break;
        }
        case AURA: {
            const float w = sinPi(clamp01(t / 1.8f));
            const float a = (0.75f + 0.25f * w) * s(2.0f * t) * 0.17f *
                            (1.0f - s((t - 0.6f) / 2.6f)) * (1.0f + 0.6f * pf);
            pushGroupGlow(a, 2.2f + 0.7f * w, index, cells, blended, rowFall, glow);
            break;
        }
        default: break;
        }
    }
}

ClearingPose clearingCellPose(const ClearingCell& cell) {
    const float a = cell.age, delay = cell.delay, duration = cell.duration;
    // f fades the glow in until 0.12 s after the cell's delay. p is the progress from the delay
    // over duration, and m is its smoothed form.
    const float f = clamp01(a / (delay + 0.12f));
    const float p = clamp01((a - delay) / duration);
    const float m = s(p);
    const float n = 1.0f - m;
    // The base glow halves towards the end of the clear.
    const float base = 0.5f * f * (1.0f - 0.5f * p);

    ClearingPose pose;
    pose.pos = cell.pos;
    pose.glow = base;
    Vec3& pos = pose.pos;
    Vec3& sc = pose.scale;
    const Vec3 shrink{n, n, n};
    auto all = [](float k) { return Vec3{k, k, k}; };
    switch (cell.style) {
    // Any style outside 1..21 takes style 0, a plain shrink.
    default:
    case 0: sc = shrink; break;
    case 1:
        pos.y += 1.4f * m;
        sc = all(1.0f - 0.8f * m);
        break;
    case 2:
        pos = pos + cell.dir * (2.2f * m);
        sc = all(1.0f - 0.9f * m);
        break;
    case 3:
        sc = {1.0f + 0.25f * m, n, 1.0f - 0.5f * m};
        pose.glow = 1.3f * base;
        break;
    case 4:
        sc = shrink;
        pose.glow = 0.8f * f * (1.0f - p);
        break;
    case 5: sc = {n, 1.0f, 1.0f - 0.3f * m}; break;
    case 6:
        pos.y -= 0.45f * m;
        sc = {1.0f + 0.3f * m, n, 1.0f};
        break;
    case 7:
        sc = shrink;
        pose.glow = 0.9f * f;
        break;
    case 8:
        pos.y -= 5.0f * p * p;
        sc = all(1.0f - 0.6f * m);
        break;
    case 9:
        pos = pos + cell.dir * (11.0f * p * p);
        sc = {1.0f, 1.0f - 0.5f * m, 1.0f};
        break;
    case 10:
        // Swells to 1.45 and shrinks to nothing over the last quarter.
        sc = all(p < 0.75f ? 1.0f + 0.45f * s(p / 0.75f) : (1.0f - 4.0f * (p - 0.75f)) * 1.45f);
        pose.glow = 1.3f * base;
        break;
    // Only the height changes; |cos| makes it pulse while shrinking to 0 at p = 1.
    case 11: sc = {1.0f, (1.0f - p) * std::fabs(std::cos(1.5f * PI * p)), 1.0f}; break;
    case 12:
        sc = shrink;
        pose.glow = 0.6f * f;
        break;
    case 13:
        pos.y -= 3.0f * p * p;
        // Cells drift away from the board's centre column (x = 0).
        pos.x += 0.4f * m * (cell.pos.x > 0.0f ? 1.0f : -1.0f);
        sc = all(1.0f - 0.7f * m);
        break;
    case 14:
        pos.x += cell.dir.x * m;
        sc = shrink;
        break;
    case 15:
        pos.x += 0.5f * cell.dir.x * m;
        sc = shrink;
        break;
    case 16:
        pos.y += 1.2f * m;
        pos.x += 0.35f * std::sin(9.0f * p + cell.pos.x);
        sc = all(1.0f - 0.85f * m);
        break;
    case 17:
        pos.x += 0.45f * m;
        sc = {n, 1.0f, 1.0f};
        break;
    case 18: {
        const float w = 0.5f + 0.5f * std::sin(4.0f * PI * p);
        // The cell pulses twice during the first 70% of the clear, then shrinks linearly to 0.
        sc = all(p < 0.7f ? 1.0f + 0.12f * w : 1.0f - (p - 0.7f) / 0.3f);
        pose.glow = 0.6f * w * (1.0f - 0.5f * p);
        break;
    }
    case 19:
        pos.y += 0.9f * m;
        sc = {n, 1.0f + 1.5f * m, 1.0f - 0.5f * m};
        break;
    case 20:
        pos.z -= 3.0f * m;
        sc = all(1.0f - 0.7f * m);
        break;
    case 21:
        pos.y += 0.6f * sinPi(p);
        sc = shrink;
        pose.glow = 1.2f * base;
        break;
    }
    return pose;
}

bool poseVanished(const ClearingPose& pose) {
    // A pose counts as vanished when any one axis has collapsed, and it is then skipped.
    return pose.scale.x <= 0.01f || pose.scale.y <= 0.01f || pose.scale.z <= 0.01f;
}

void pushClearingCells(const Renderer& r, std::vector<BlockInstance>& solid) {
    const float size = r.blended.blockSize;
    for (const ClearingCell& cell : r.clearingCells) {
        const ClearingPose pose = clearingCellPose(cell);
        if (poseVanished(pose)) continue;
        BlockInstance b = pieceBlock(pose.pos, size, r.pieceColor(cell.piece, pose.pos),
                                     BLOCK_KIND_BLOCK, pose.glow, cell.piece);
        // The pose scale is relative to a block, so it is multiplied by the scene's block size.
        b.scale = pose.scale * size;
        solid.push_back(b);
    }
}
