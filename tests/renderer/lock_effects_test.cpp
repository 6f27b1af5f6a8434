// Lock effects and line-clear animations without a window: each effect's
// look of one cell at four moments against values worked out by hand from the
// formulas, the neutral looks, the lock groups, the colour steps, the bars,
// drips and glow of the extras, and the clearing cells' poses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "game/color.h"
#include "game/game.h"
#include "game/scene.h"
#include "renderer/lock_effects.h"
#include "renderer/renderer.h"

namespace {

// Indexes one scalar of a CellLook so that expectLook can walk every field in one loop;
// FIELD_COUNT sizes the name table, and the names must stay in the same order as the enumerators.
enum Field { DX, DY, DZ, SX, SY, SZ, FLASH, GLOW, SPIN, EMBER, HUE, INK, FROST, BLOOM, FIELD_COUNT };
constexpr const char* FIELD_NAMES[FIELD_COUNT] = {"dx",    "dy",  "dz",  "sx",  "sy",    "sz",   "flash",
                                                  "glow",  "spin", "ember", "hue", "ink", "frost", "bloom"};

// Maps each Field to its CellLook member, with offset and scale split into x, y and z. The default
// branch returns 0 for FIELD_COUNT or any other value outside the enum.
float fieldOf(const CellLook& l, Field f) {
    switch (f) {
    case DX: return l.offset.x;
    case DY: return l.offset.y;
    case DZ: return l.offset.z;
    case SX: return l.scale.x;
    case SY: return l.scale.y;
    case SZ: return l.scale.z;
    case FLASH: return l.flash;
    case GLOW: return l.glow;
    case SPIN: return l.spin;
    case EMBER: return l.ember;
    case HUE: return l.hueTurn;
    case INK: return l.ink;
    case FROST: return l.frost;
    case BLOOM: return l.bloom;
    default: return 0.0f;
    }
}

// Scale multiplies the block, so its neutral value is 1 on each axis; every other field adds an
// effect, so its neutral value is 0.
float neutralOf(Field f) { return f == SX || f == SY || f == SZ ? 1.0f : 0.0f; }

// Every field of look against the listed values, the rest neutral.
void expectLook(const CellLook& look, const std::vector<std::pair<Field, double>>& values) {
    // Starts each field at its neutral value, then overrides it from the list. A field listed
    // twice takes its last value.
    for (int f = 0; f < FIELD_COUNT; ++f) {
        double want = neutralOf(static_cast<Field>(f));
        for (const auto& [field, value] : values) {
            if (field == f) want = value;
        }
        // Tolerance is absolute plus relative: for want 1.1225 it is 2e-5 + 2e-4 × 1.1225 ≈
        // 2.445e-4. For a neutral 0 it is just 2e-5. The streamed name identifies the failing
        // field.
        EXPECT_NEAR(fieldOf(look, static_cast<Field>(f)), want, 2e-5 + 2e-4 * std::fabs(want))
            << FIELD_NAMES[f];
    }
}

// Gives each piece type its own colour: type t is {0.1 + 0.1t, 0.6 − 0.05t, 0.3}. Type 2 is {0.3,
// 0.5, 0.3} and type 6 is {0.7, 0.3, 0.3}, so the colour checks below can tell which piece a
// colour came from.
Scene lookScene() {
    Scene s;
    for (int t = 0; t < PIECE_TYPES; ++t) s.pieces[t] = {0.1f + 0.1f * t, 0.6f - 0.05f * t, 0.3f};
    s.accent = {0.9f, 0.4f, 0.1f};
    s.blockSize = 0.9f;
    s.blockDepth = 1.0f;
    return s;
}

// A board whose listed cells carry a piece and a lock glow.
struct Board {
    // game owns the board. cells and groups are refilled by collectLockData on each call to
    // inputs, so the tests read them only after calling it.
    Game game;
    std::vector<LockedCell> cells;
    std::vector<LockGroup> groups;

    // Takes pairs as (column, row) but indexes game.cells[row][column]. Placing the same cell
    // again overwrites its piece, glow and hard-drop flag.
    void place(const std::vector<std::pair<int, int>>& at, int piece, float glow, bool hard = true) {
        for (const auto& [c, r] : at) {
            BoardCell& cell = game.cells[r][c];
            cell.piece = static_cast<int8_t>(piece);
            cell.lockGlow = glow;
            cell.hardDropped = hard;
        }
    }

    // Must follow place: it rebuilds groups and cells from the board as it stands now. The piece
    // colours come from lookScene, so colour expectations can refer to that palette.
    LockEffectInputs inputs(float lockAge, std::array<float, 2> centre, float pf) {
        collectLockData(game, cells, groups);
        LockEffectInputs in;
        in.groups = groups;
        in.cells = cells;
        in.lockAge = lockAge;
        in.lockCenter = centre;
        in.pf = pf;
        in.pieces = lookScene().pieces;
        return in;
    }
};

// A T piece pointing up, locked t seconds ago (the last lock), hard-dropped.
const std::vector<std::pair<int, int>> T_CELLS = {{4, 19}, {3, 20}, {4, 20}, {5, 20}};

// Zero-initialised, with one entry per board row, and passed to pushLockExtras as its per-row
// input.
const float ROW_FALL[BOARD_ROWS] = {};

} // namespace

// The T piece's lower-left cell (3, 20) under each effect, t = 0, 0.2 and 1 s
// after the lock, the lock centre (4, 19.75), lockAge = t, pale factor 0.5.
TEST(LockLooks, EachEffectAgainstHandWorkedValues) {
    // One effect at one time after the lock. values lists only the fields that leave neutral;
    // every unlisted field must read neutral.
    struct Case {
        int effect;
        float t;
        std::vector<std::pair<Field, double>> values;
    };
    const Case cases[] = {
        {lock_effect::POP, 0.0f, {{SX, 1.1225}, {SY, 1.1225}, {SZ, 1.1225}, {FLASH, 0.35}}},
        {lock_effect::POP, 0.2f, {{SX, 1.0595}, {SY, 1.0595}, {SZ, 1.0595}, {FLASH, 0.17}}},
        {lock_effect::POP, 1.0f, {}},
        {lock_effect::AFTERGLOW, 0.0f, {{FLASH, 1.1}}},
        {lock_effect::AFTERGLOW, 0.2f, {{FLASH, 0.9582222}}},
        {lock_effect::AFTERGLOW, 1.0f, {{FLASH, 0.4888889}}},
        {lock_effect::BOUNCE, 0.0f, {{FLASH, 0.3}}},
        {lock_effect::BOUNCE, 0.2f, {{FLASH, 0.1654104}, {DY, 0.02810431}}},
        {lock_effect::BOUNCE, 1.0f, {{FLASH, 0.0003}, {DY, 0.001395671}}},
        {lock_effect::SQUASH, 0.0f, {{SY, 0.78}, {SX, 1.18}, {SZ, 1.18}, {FLASH, 0.3}}},
        {lock_effect::SQUASH, 0.2f, {{SY, 1.066998}, {SX, 0.9451837}, {SZ, 0.9451837}, {FLASH, 0.1654104}}},
        {lock_effect::SQUASH, 1.0f, {{SY, 0.9993439}, {SX, 1.000537}, {SZ, 1.000537}, {FLASH, 0.0003}}},
        {lock_effect::GROW, 0.0f, {{SX, 0.65}, {SY, 0.65}, {SZ, 0.65}, {FLASH, 0.4}}},
        {lock_effect::GROW, 0.2f, {{SX, 1.128649}, {SY, 1.128649}, {SZ, 1.128649}, {FLASH, 0.26896}}},
        {lock_effect::GROW, 1.0f, {{SX, 0.9976869}, {SY, 0.9976869}, {SZ, 0.9976869}, {FLASH, 0.004}}},
        {lock_effect::PRESS, 0.0f, {{FLASH, 0.7}, {SX, 0.9}, {SY, 0.9}, {SZ, 0.9}, {DZ, -0.6}}},
        {lock_effect::PRESS, 0.2f, {{FLASH, 0.47068}, {SX, 0.918}, {SY, 0.918}, {SZ, 0.918}, {DZ, -0.40344}}},
        {lock_effect::PRESS, 1.0f, {{FLASH, 0.007}, {SX, 0.99}, {SY, 0.99}, {SZ, 0.99}, {DZ, -0.006}}},
        {lock_effect::TWINKLE, 0.0f, {{FLASH, 1.180315}}},
        {lock_effect::TWINKLE, 0.2f, {{FLASH, 0.1297786}}},
        {lock_effect::TWINKLE, 1.0f, {}},
        {lock_effect::RIPPLE, 0.0f, {{GLOW, 0.2514879}, {FLASH, 0.4}}},
        {lock_effect::RIPPLE, 0.2f, {{GLOW, 0.01682841}, {FLASH, 0.26896}}},
        {lock_effect::RIPPLE, 1.0f, {{FLASH, 0.004}}},
        {lock_effect::CASCADE, 0.0f, {{GLOW, 0.808545}, {FLASH, 0.35}}},
        {lock_effect::CASCADE, 0.2f, {{GLOW, 6.863807e-07}, {FLASH, 0.23534}}},
        {lock_effect::CASCADE, 1.0f, {{FLASH, 0.0035}}},
        {lock_effect::EMBER, 0.0f, {{FLASH, 0.5}, {EMBER, 0.7}}},
        {lock_effect::EMBER, 0.2f, {{FLASH, 0.45125}, {EMBER, 0.6481618}}},
        {lock_effect::EMBER, 1.0f, {{FLASH, 0.28125}, {EMBER, 0.4546633}}},
        {lock_effect::HUE_SHIFT, 0.0f, {{FLASH, 0.25}, {HUE, 1.4}}},
        {lock_effect::HUE_SHIFT, 0.2f, {{FLASH, 0.225625}, {HUE, 1.38985}}},
        {lock_effect::HUE_SHIFT, 1.0f, {{FLASH, 0.140625}, {HUE, 1.18125}}},
        {lock_effect::SHOCKWAVE, 0.0f, {{GLOW, 0.009293939}, {SX, 1.002602}, {SY, 1.002602}, {SZ, 1.002602}, {DY, 0.002230545}, {DZ, 0.01040921}, {FLASH, 0.3}}},
        {lock_effect::SHOCKWAVE, 0.2f, {{GLOW, 0.01201341}, {SX, 1.003364}, {SY, 1.003364}, {SZ, 1.003364}, {DY, 0.00288322}, {DZ, 0.01345502}, {FLASH, 0.1654104}}},
        {lock_effect::SHOCKWAVE, 1.0f, {{FLASH, 0.0003}}},
        {lock_effect::SPARKS, 0.0f, {{FLASH, 0.35}}},
        {lock_effect::SPARKS, 0.2f, {{FLASH, 0.1929788}}},
        {lock_effect::SPARKS, 1.0f, {{FLASH, 0.00035}}},
        {lock_effect::MAGNET, 0.0f, {{DX, -0.28}, {DY, -0.07}, {DZ, 0.168}, {SX, 1.098}, {SY, 1.098}, {SZ, 1.098}, {FLASH, 0.35}}},
        {lock_effect::MAGNET, 0.2f, {{DX, 0.04360953}, {DY, 0.01090238}, {DZ, -0.02616572}, {SX, 0.9847367}, {SY, 0.9847367}, {SZ, 0.9847367}, {FLASH, 0.1929788}}},
        {lock_effect::MAGNET, 1.0f, {{FLASH, 0.00035}}},
        {lock_effect::JELLY, 0.0f, {{FLASH, 0.25}}},
        {lock_effect::JELLY, 0.2f, {{SY, 1.040626}, {SX, 0.9593741}, {SZ, 0.9808819}, {FLASH, 0.137842}}},
        {lock_effect::JELLY, 1.0f, {{FLASH, 0.00025}}},
        {lock_effect::FLIP, 0.0f, {{FLASH, 0.2}}},
        {lock_effect::FLIP, 0.2f, {{SX, 0.7231051}, {FLASH, 0.3417014}}},
        {lock_effect::FLIP, 1.0f, {{FLASH, 0.002}}},
        {lock_effect::INK, 0.0f, {{INK, 1}}},
        {lock_effect::INK, 0.2f, {{INK, 1}}},
        {lock_effect::INK, 1.0f, {{INK, 0.3874067}, {FLASH, 0.0551334}}},
        {lock_effect::SHIMMER, 0.0f, {{FLASH, 0.08487982}}},
        {lock_effect::SHIMMER, 0.2f, {{FLASH, 0.6595039}}},
        {lock_effect::SHIMMER, 1.0f, {{FLASH, 0.072}}},
        {lock_effect::FROST, 0.0f, {{FROST, 0.525}, {FLASH, 0.15}}},
        {lock_effect::FROST, 0.2f, {{FROST, 0.5154576}, {FLASH, 0.12696}}},
        {lock_effect::FROST, 1.0f, {{FROST, 0.3402}, {FLASH, 0.054}}},
        {lock_effect::DUST, 0.0f, {{FLASH, 0.2}}},
        {lock_effect::DUST, 0.2f, {{FLASH, 0.1102736}}},
        {lock_effect::DUST, 1.0f, {{FLASH, 0.0002}}},
        {lock_effect::HEARTBEAT, 0.0f, {}},
        {lock_effect::HEARTBEAT, 0.2f, {{GLOW, 0.04626587}, {SX, 1.010795}, {SY, 1.010795}, {SZ, 1.010795}, {FLASH, 0.03855489}}},
        {lock_effect::HEARTBEAT, 1.0f, {{GLOW, 8.341118e-05}, {SX, 1.000019}, {SY, 1.000019}, {SZ, 1.000019}, {FLASH, 6.950932e-05}}},
        {lock_effect::SPLASH, 0.0f, {{FLASH, 0.3}}},
        {lock_effect::SPLASH, 0.2f, {{FLASH, 0.1654104}}},
        {lock_effect::SPLASH, 1.0f, {{FLASH, 0.0003}}},
        {lock_effect::STAMP, 0.0f, {{FLASH, 0.25}}},
        {lock_effect::STAMP, 0.2f, {{SX, 1.020126}, {SY, 1.020126}, {SZ, 0.8993689}, {DZ, -0.1408835}, {FLASH, 0.137842}}},
        {lock_effect::STAMP, 1.0f, {{SX, 1.000074}, {SY, 1.000074}, {SZ, 0.9996279}, {DZ, -0.0005209679}, {FLASH, 0.00025}}},
        {lock_effect::PETALS, 0.0f, {{FLASH, 0.2}}},
        {lock_effect::PETALS, 0.2f, {{FLASH, 0.1102736}}},
        {lock_effect::PETALS, 1.0f, {{FLASH, 0.0002}}},
        {lock_effect::BLOOM, 0.0f, {{FLASH, 0.2}}},
        {lock_effect::BLOOM, 0.2f, {{GLOW, 0.2202408}, {FLASH, 0.1102736}}},
        {lock_effect::BLOOM, 1.0f, {{GLOW, 0.2434156}, {FLASH, 0.0002}}},
        {lock_effect::ROW_WAVE, 0.0f, {{GLOW, 0.08232175}, {DY, 0.09329798}, {FLASH, 0.25}}},
        {lock_effect::ROW_WAVE, 0.2f, {{GLOW, 0.07203153}, {DY, 0.08163573}, {FLASH, 0.137842}}},
        {lock_effect::ROW_WAVE, 1.0f, {{FLASH, 0.00025}}},
        {lock_effect::SPIN, 0.0f, {{SPIN, 1.570796}, {FLASH, 0.2}}},
        {lock_effect::SPIN, 0.2f, {{SPIN, 0.2884897}, {SX, 0.9181758}, {SY, 0.9181758}, {SZ, 0.9181758}, {FLASH, 0.1920978}}},
        {lock_effect::SPIN, 1.0f, {{FLASH, 0.0002}}},
        {lock_effect::CONFETTI, 0.0f, {{FLASH, 0.3}}},
        {lock_effect::CONFETTI, 0.2f, {{FLASH, 0.1654104}}},
        {lock_effect::CONFETTI, 1.0f, {{FLASH, 0.0003}}},
        {lock_effect::DRIP, 0.0f, {{FLASH, 0.25}}},
        {lock_effect::DRIP, 0.2f, {{FLASH, 0.137842}}},
        {lock_effect::DRIP, 1.0f, {{FLASH, 0.00025}}},
        {lock_effect::ECHO, 0.0f, {{FLASH, 0.3}}},
        {lock_effect::ECHO, 0.2f, {{FLASH, 0.1654104}}},
        {lock_effect::ECHO, 1.0f, {{FLASH, 0.0003}}},
        {lock_effect::AURA, 0.0f, {{FLASH, 0.15}}},
        {lock_effect::AURA, 0.2f, {{GLOW, 0.04585173}, {FLASH, 0.0827052}}},
        {lock_effect::AURA, 1.0f, {{GLOW, 0.1400148}, {FLASH, 0.00015}}},
    };
    // Each case uses a fresh Board, so no group or cell data carries over between effects.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " at t " << c.t);
        Board b;
        // The glow falls by a quarter per second of age: t = 0.2 gives 0.95 and t = 1 gives 0.75.
        // This keeps the group's glow consistent with lockAge = t.
        b.place(T_CELLS, 2, 1.0f - c.t / 4.0f);
        const LockEffectInputs in = b.inputs(c.t, {4.0f, 19.75f}, 0.5f);
        // Cell (3, 20) is at game.cells[20][3], the bottom-left of the T.
        expectLook(lockEffectLook(c.effect, 3, 20, b.game.cells[20][3], in), c.values);
    }
}

// Glow 0 gives a cell no lock group, so every effect must fall back to the neutral look.
TEST(LockLooks, SettledCellsAfterLongAreNeutralUnderEveryEffect) {
    // t = 4: the glow ran out, so the cell has no group (INK included), and
    // the last lock is long past.
    Board b;
    b.place(T_CELLS, 2, 0.0f);
    // Uses 4 s, just as the last lock runs out, and 99 s, long past it.
    for (float lockAge : {4.0f, 99.0f}) {
        const LockEffectInputs in = b.inputs(lockAge, {4.0f, 19.75f}, 0.5f);
        EXPECT_TRUE(b.groups.empty());
        // Runs one below 0 and one past the last effect id. Those out-of-range ids must also give
        // a neutral look.
        for (int effect = -1; effect <= LOCK_EFFECT_COUNT; ++effect) {
            SCOPED_TRACE(testing::Message() << "effect " << effect << ", lock age " << lockAge);
            // (9, 21) holds no placed piece, so an empty cell is checked as well as two T cells.
            for (const auto& [c, r] : {std::pair{3, 20}, std::pair{4, 19}, std::pair{9, 21}}) {
                expectLook(lockEffectLook(effect, c, r, b.game.cells[r][c], in), {});
            }
        }
    }
}

// At lockAge 0.6 with pf 0, the expected ink is 1 − s((age − 0.3·d) / 1.2), where d is the
// distance to the lock centre and s is smoothstep.
TEST(LockLooks, InkStartsGreyAndComesBackFromTheMiddle) {
    Board b;
    b.place(T_CELLS, 2, 1.0f - 0.6f / 4.0f);
    const LockEffectInputs in = b.inputs(0.6f, {4.0f, 19.75f}, 0.0f);
    // The centre cell (4, 20) is 0.25 from the centre, (3, 20) about 1.03.
    const CellLook middle = lockEffectLook(lock_effect::INK, 4, 20, b.game.cells[20][4], in);
    const CellLook side = lockEffectLook(lock_effect::INK, 3, 20, b.game.cells[20][3], in);
    // Smoothstep clamped to [0, 1], rebuilt here so that the expectation does not call renderer
    // code.
    const auto s = [](double x) {
        x = std::clamp(x, 0.0, 1.0);
        return x * x * (3 - 2 * x);
    };
    // Middle: (0.6 − 0.075) / 1.2 = 0.4375, and s of that is ≈ 0.4067, so ink ≈ 0.593.
    EXPECT_NEAR(middle.ink, 1.0 - s((0.6 - 0.3 * 0.25) / 1.2), 1e-5);
    // Side: d ≈ 1.0308, (0.6 − 0.309) / 1.2 ≈ 0.2423, and s of that is ≈ 0.1477, so ink ≈ 0.852.
    // Cells nearer the centre lose their ink sooner.
    EXPECT_NEAR(side.ink, 1.0 - s((0.6 - 0.3 * std::sqrt(1.0625)) / 1.2), 1e-5);
    EXPECT_LT(middle.ink, side.ink);
}

TEST(LockLooks, BounceAndPressMoveOnlyHardDroppedCells) {
    // The same board is built with and without the hard-drop flag. Only the motion may depend on
    // that flag.
    for (bool hard : {true, false}) {
        Board b;
        b.place(T_CELLS, 2, 0.95f, hard);
        const LockEffectInputs in = b.inputs(0.2f, {4.0f, 19.75f}, 0.0f);
        const BoardCell& cell = b.game.cells[20][3];
        const CellLook bounce = lockEffectLook(lock_effect::BOUNCE, 3, 20, cell, in);
        const CellLook press = lockEffectLook(lock_effect::PRESS, 3, 20, cell, in);
        // The bounce lifts the cell, and the press sinks and shrinks it, only when hardDropped is
        // set.
        EXPECT_EQ(bounce.offset.y > 0.0f, hard);
        EXPECT_EQ(press.offset.z < 0.0f, hard);
        EXPECT_EQ(press.scale.x < 1.0f, hard);
        // The flash does not care.
        EXPECT_NEAR(bounce.flash, 0.1654104f, 1e-5f);
        EXPECT_NEAR(press.flash, 0.47068f, 1e-5f);
    }
}

// Groups are keyed by glow value, not by which cells touch, and are built in the order the board
// is scanned.
TEST(LockGroups, OnePerDistinctGlowInScanOrder) {
    Board b;
    b.place({{0, 21}, {1, 21}, {2, 21}, {3, 21}}, 0, 0.5f);  // an I piece, 2 s old
    b.place({{4, 20}, {5, 20}, {4, 21}, {5, 21}}, 1, 0.9f);  // an O piece on top of it
    b.place({{8, 10}}, 3, 0.5f);                             // the same glow far away: the same group
    b.place({{9, 21}}, 4, 0.0f);                             // settled: no group
    b.place({{2, 1}, {3, 1}}, 5, 0.7f);                      // hidden rows: left out
    // Called only to run collectLockData; the centre and pf do not matter here.
    b.inputs(0.0f, {}, 0.0f);
    // Two groups: glow 0.5 and glow 0.9. The settled cell and the hidden rows add none.
    ASSERT_EQ(b.groups.size(), 2u);
    // Row 10 comes first in the scan.
    EXPECT_EQ(b.groups[0].glow, 0.5f);
    EXPECT_EQ(b.groups[0].count, 5);
    // The sums hold totals of the coordinates, not means: columns 0+1+2+3+8 = 14, and rows 4·21 +
    // 10 = 94.
    EXPECT_EQ(b.groups[0].sumX, 0 + 1 + 2 + 3 + 8);
    EXPECT_EQ(b.groups[0].sumY, 4 * 21 + 10);
    EXPECT_EQ(b.groups[0].minX, 0);
    EXPECT_EQ(b.groups[0].maxX, 8);
    EXPECT_EQ(b.groups[0].minY, 10);
    EXPECT_EQ(b.groups[0].maxY, 21);
    EXPECT_EQ(b.groups[1].glow, 0.9f);
    EXPECT_EQ(b.groups[1].count, 4);
    EXPECT_EQ(b.groups[1].minY, 20);
    // Nine cells: four from the I, four from the O and (8, 10). Within row 20, the O's (4, 20) is
    // met first after row 10.
    ASSERT_EQ(b.cells.size(), 9u);
    EXPECT_EQ(b.cells[0].row, 10);
    EXPECT_EQ(b.cells[1].column, 4);
    EXPECT_EQ(b.cells[1].row, 20);

    // A glowing cell without a piece (or with a type beyond the table) still
    // names a palette colour: the nearest end of the table.
    Board odd;
    // Piece −1 is below the palette and 9 is above it. Both the group and the cell must clamp to
    // the nearest valid index.
    odd.place({{0, 21}}, -1, 0.5f);
    odd.place({{5, 21}}, 9, 0.8f);
    odd.inputs(0.0f, {}, 0.0f);
    ASSERT_EQ(odd.groups.size(), 2u);
    EXPECT_EQ(odd.groups[0].piece, 0);
    EXPECT_EQ(odd.groups[1].piece, PIECE_TYPES - 1);
    EXPECT_EQ(odd.cells[0].piece, 0);
    EXPECT_EQ(odd.cells[1].piece, PIECE_TYPES - 1);
}

TEST(LockLooks, BloomPullsOlderBlocksTowardTheNewLock) {
    Board b;
    // Glow 0.5 means 2 s old. The O piece with glow 0.9 is 0.4 s old and is the newest lock.
    b.place({{0, 21}, {1, 21}, {2, 21}, {3, 21}}, 0, 0.5f);  // 2 s old
    b.place({{4, 20}, {5, 20}, {4, 21}, {5, 21}}, 1, 0.9f);  // 0.4 s old
    // The centre (4.5, 20.5) is the mean of the O's four cells.
    const LockEffectInputs in = b.inputs(0.4f, {4.5f, 20.5f}, 0.0f);
    // (3, 21) touches the O piece; (2, 21) is two cells from it.
    const CellLook near = lockEffectLook(lock_effect::BLOOM, 3, 21, b.game.cells[21][3], in);
    EXPECT_NEAR(near.bloom, 0.9657064f, 1e-5f);
    EXPECT_NEAR(near.glow, 0.3955007f, 1e-5f);
    // The old cell is pulled toward the colour of the new O piece, type 1.
    EXPECT_EQ(near.bloomTarget.x, lookScene().pieces[1].x);
    const CellLook far = lockEffectLook(lock_effect::BLOOM, 2, 21, b.game.cells[21][2], in);
    // Two cells from the O the pull is weaker, about 0.31 against 0.97.
    EXPECT_NEAR(far.bloom, 0.3105558f, 1e-5f);
    // The new piece is pulled toward the old one far less: the old group has faded.
    const CellLook newer = lockEffectLook(lock_effect::BLOOM, 4, 21, b.game.cells[21][4], in);
    EXPECT_LT(newer.bloom, near.bloom);
    EXPECT_EQ(newer.bloomTarget.x, lookScene().pieces[0].x);
}

TEST(LockColors, StepsInOrder) {
    const Vec3 base{0.5f, 0.2f, 0.1f};
    const Vec3 accent{0.1f, 0.3f, 0.9f};
    const Vec3 target{0.2f, 0.8f, 0.2f};
    CellLook look;
    // A neutral look must return the base colour unchanged; x stands in for the whole check.
    EXPECT_EQ(lockColorSteps(look, base, accent, 0.0f).x, base.x);  // neutral: unchanged

    // Ink alone: chroma to 15 %, lightness down by 38 % on dark scenes, 22 % on pale.
    for (float pf : {0.0f, 1.0f}) {
        look = CellLook{};
        look.ink = 1.0f;
        const Vec3 lab = linearRgbToOklab(base);
        const Vec3 want = oklabToLinearRgb({lab.x * (1.0f - 0.38f + 0.16f * pf), 0.15f * lab.y, 0.15f * lab.z});
        const Vec3 got = lockColorSteps(look, base, accent, pf);
        // Converting back from Oklab can give negative channels, and the expected result clamps
        // them to 0.
        EXPECT_NEAR(got.x, std::max(want.x, 0.0f), 1e-5f);
        EXPECT_NEAR(got.y, std::max(want.y, 0.0f), 1e-5f);
        EXPECT_NEAR(got.z, std::max(want.z, 0.0f), 1e-5f);
    }

    // All five: bloom pull, hue turn, ember, ink, frost.
    look = CellLook{};
    look.bloom = 0.5f;
    look.bloomTarget = target;
    look.hueTurn = 0.7f;
    look.ember = 0.3f;
    look.ink = 0.4f;
    look.frost = 0.2f;
    // The bloom pull mixes by 0.45 × bloom: 0.45 × 0.5 = 0.225.
    Vec3 c = mixOklab(base, target, 0.225f);
    c = turnHue(c, 0.7f);
    // Ember mixes toward the scene accent by the ember amount.
    c = mixOklab(c, accent, 0.3f);
    Vec3 lab = linearRgbToOklab(c);
    // Partial ink at pf 0: lightness × (1 − 0.38·0.4) = 0.848, and chroma × (1 − 0.85·0.4) = 0.66.
    // At ink 1 this reaches the 0.15 chroma checked above.
    lab = {lab.x * (1.0f - 0.38f * 0.4f), lab.y * (1.0f - 0.34f), lab.z * (1.0f - 0.34f)};
    c = oklabToLinearRgb(lab);
    c = {std::max(c.x, 0.0f), std::max(c.y, 0.0f), std::max(c.z, 0.0f)};
    // Frost comes last, as a mix toward the pale colour {0.9, 0.95, 1.0} by the frost amount.
    c = mixOklab(c, {0.9f, 0.95f, 1.0f}, 0.2f);
    const Vec3 got = lockColorSteps(look, base, accent, 0.0f);
    EXPECT_NEAR(got.x, c.x, 1e-5f);
    EXPECT_NEAR(got.y, c.y, 1e-5f);
    EXPECT_NEAR(got.z, c.z, 1e-5f);
}

// An L piece: (5, 19) on top of the right end of (3..5, 20).
const std::vector<std::pair<int, int>> L_CELLS = {{5, 19}, {3, 20}, {4, 20}, {5, 20}};

// Counts the plate bars each outline effect adds at several ages. None of these effects may add
// glow dots.
TEST(LockExtras, StampAndEchoOutlineOnlyTheOpenSides) {
    struct Case {
        int effect;
        float t;
        size_t bars;
    };
    const Case cases[] = {
        {lock_effect::STAMP, 0.0f, 0},  // s(0) = 0: not yet visible
        {lock_effect::STAMP, 0.2f, 20},  // the print and its lit rim on each open side
        {lock_effect::STAMP, 1.5f, 0},
        {lock_effect::ECHO, 0.2f, 10},  // the first outline
        {lock_effect::ECHO, 0.5f, 20},  // both
        {lock_effect::ECHO, 1.2f, 10},  // the second
        {lock_effect::ECHO, 1.4f, 0},
        {lock_effect::POP, 0.2f, 0},
    };
    const Scene scene = lookScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " at t " << c.t);
        Board b;
        b.place(L_CELLS, 6, 1.0f - c.t / 4.0f);
        b.inputs(c.t, {}, 0.0f);
        std::vector<BlockInstance> plate;
        std::vector<GlowDot> glow;
        // pf 0 is a dark scene, so STAMP draws a rim beside each print bar.
        pushLockExtras(c.effect, b.groups, b.cells, scene, 0.0f, ROW_FALL, plate, glow);
        EXPECT_EQ(plate.size(), c.bars);
        EXPECT_TRUE(glow.empty());
    }

    // STAMP at 0.2 s: the first bar is the right side of (5, 19).
    Board b;
    b.place(L_CELLS, 6, 0.95f);
    b.inputs(0.2f, {}, 0.0f);
    std::vector<BlockInstance> plate;
    std::vector<GlowDot> glow;
    pushLockExtras(lock_effect::STAMP, b.groups, b.cells, scene, 0.0f, ROW_FALL, plate, glow);
    ASSERT_FALSE(plate.empty());
    // The bar moves out by 0.03 + 0.09(1 − e^−1.2) ≈ 0.0929 at t = 0.2.
    const float out = 0.03f + 0.09f * (1.0f - std::exp(-1.2f));
    // Column 5 sits at x = 5 − 4.5 = 0.5; its right side adds 0.5, and then the bar moves out past
    // it.
    EXPECT_NEAR(plate[0].pos.x, 0.5f + 0.5f + out, 1e-5f);
    // Row 19 maps to y = 11.5 − 19 = −7.5; row 20 maps to −8.5, as the drip test uses.
    EXPECT_NEAR(plate[0].pos.y, -7.5f, 1e-5f);
    EXPECT_NEAR(plate[0].pos.z, 0.04f + 0.45f - 0.02f, 1e-5f);
    // The bar spans the whole side plus its outward shift at both ends, so it meets the bars at
    // the corners.
    EXPECT_NEAR(plate[0].scale.y, 1.0f + 2.0f * out, 1e-5f);
    EXPECT_EQ(plate[0].scale.x, 0.12f);
    // Print bars carry params[3] = 1, and their rims carry 0.
    EXPECT_NEAR(plate[0].color[3], 0.5877551f, 1e-5f);
    EXPECT_EQ(plate[0].params[3], 1.0f);
    // Its rim: just beyond the print, thin, adding the piece's own colour.
    EXPECT_NEAR(plate[1].pos.x, plate[0].pos.x + 0.085f, 1e-5f);
    EXPECT_EQ(plate[1].scale.x, 0.05f);
    EXPECT_EQ(plate[1].color[0], scene.pieces[6].x);
    // The rim's alpha is the print's alpha scaled by 0.55 / 0.8.
    EXPECT_NEAR(plate[1].color[3], 0.55f * 0.5877551f / 0.8f, 1e-5f);
    EXPECT_EQ(plate[1].params[3], 0.0f);

    // On a pale scene the print shows by itself: no rims.
    plate.clear();
    // pf 1 is a pale scene: ten print bars, all with params[3] = 1, and no rims.
    pushLockExtras(lock_effect::STAMP, b.groups, b.cells, scene, 1.0f, ROW_FALL, plate, glow);
    ASSERT_EQ(plate.size(), 10u);
    for (const BlockInstance& bar : plate) EXPECT_EQ(bar.params[3], 1.0f);
}

TEST(LockExtras, DripRunsForTwoPointTwoSeconds) {
    const Scene scene = lookScene();
    // 0.1, 1.0 and 2.1 fall inside the 2.2 s run; 2.3 falls after it and must add nothing.
    for (float t : {0.1f, 1.0f, 2.1f, 2.3f}) {
        Board b;
        b.place(L_CELLS, 6, 1.0f - t / 4.0f);
        b.inputs(t, {}, 0.0f);
        std::vector<BlockInstance> plate;
        std::vector<GlowDot> glow;
        pushLockExtras(lock_effect::DRIP, b.groups, b.cells, scene, 0.0f, ROW_FALL, plate, glow);
        // The trail's and the drop's dark outlines, then the trail, its highlight and the drop.
        ASSERT_EQ(plate.size(), t <= 2.2f ? 5u : 0u) << t;
        if (plate.empty()) continue;
        // Bottom cells (3, 20), (4, 20), (5, 20); index (6 + 3) mod 3 = 0: column 3,
        // shifted by 0.12 x ((6 mod 3) - 1).
        EXPECT_NEAR(plate[2].pos.x, 3.0f - 4.5f - 0.12f, 1e-5f);
        // Each outline shares its shape's x, sits behind it (lower z), is wider, and is no more
        // than a fifth as bright in red.
        EXPECT_EQ(plate[0].pos.x, plate[2].pos.x);
        EXPECT_LT(plate[0].pos.z, plate[2].pos.z);
        EXPECT_GT(plate[0].scale.x, plate[2].scale.x);
        EXPECT_GT(plate[1].scale.x, plate[4].scale.x);
        EXPECT_LT(plate[0].color[0], 0.2f * plate[2].color[0] + 1e-6f);
        // The drop starts 0.12 below the cell's bottom edge at −8.5 − 0.45 + 0.08 and falls a
        // further 0.95 × smoothstep((t − 0.05) / 1.05). At t = 1 this gives ≈ −9.916. From t = 1.1
        // on the smoothstep holds at 1, so the drop rests at −9.94.
        EXPECT_NEAR(plate[4].pos.y, -8.5f - 0.45f + 0.08f - (0.12f + 0.95f * [&] {
                                         const float x = std::clamp((t - 0.05f) / 1.05f, 0.0f, 1.0f);
                                         return x * x * (3.0f - 2.0f * x);
                                     }()),
                    1e-5f);
    }
}

TEST(LockExtras, BloomAndAuraGlowBehindEachCell) {
    const Scene scene = lookScene();
    for (int effect : {lock_effect::BLOOM, lock_effect::AURA}) {
        Board b;
        b.place(L_CELLS, 6, 0.9f);  // 0.4 s
        // Glow 0.2 means 3.2 s old, past the glow's run, so only the four L cells add dots.
        b.place({{0, 21}}, 2, 0.2f);  // 3.2 s: both have faded out
        b.inputs(0.4f, {}, 0.0f);
        std::vector<BlockInstance> plate;
        std::vector<GlowDot> glow;
        pushLockExtras(effect, b.groups, b.cells, scene, 0.0f, ROW_FALL, plate, glow);
        EXPECT_TRUE(plate.empty());
        ASSERT_EQ(glow.size(), 4u) << effect;
        // Each dot sits behind the blocks at z −0.58 and takes its piece's colour, type 6.
        EXPECT_EQ(glow[0].pos.z, -0.58f);
        EXPECT_EQ(glow[0].color.x, scene.pieces[6].x);
    }
}

TEST(ClearingCells, PosesOfTheStyles) {
    // age = delay + progress × duration, so progress 0 to 1 spans the animation after the delay. A
    // negative progress lands inside the delay.
    const auto pose = [](int style, float progress, float delay = 0.1f, float duration = 0.4f) {
        ClearingCell c;
        c.pos = {2.5f, -9.5f, 0.0f};
        c.style = style;
        c.delay = delay;
        c.duration = duration;
        c.age = delay + progress * duration;
        c.dir = {1.0f, 0.0f, 0.0f};
        return clearingCellPose(c);
    };
    // Style 10 swells to 1.45 three quarters in, then shrinks to nothing.
    EXPECT_NEAR(pose(10, 0.75f).scale.x, 1.45f, 1e-5f);
    // At 0.875, halfway through the last quarter, the scale is half of 1.45, so the shrink is
    // linear.
    EXPECT_NEAR(pose(10, 0.875f).scale.y, 0.725f, 1e-4f);
    EXPECT_TRUE(poseVanished(pose(10, 1.0f)));
    // Style 1 halfway: up 0.7, at 60 %; glow 0.5 x 1 x 0.75.
    const ClearingPose rise = pose(1, 0.5f);
    // −9.5 + 0.7 = −8.8.
    EXPECT_NEAR(rise.pos.y, -8.8f, 1e-5f);
    EXPECT_NEAR(rise.scale.z, 0.6f, 1e-5f);
    EXPECT_NEAR(rise.glow, 0.375f, 1e-5f);
    // Before its delay a cell stands still and flashes in.
    const ClearingPose waiting = pose(8, -0.1f, 0.2f);
    EXPECT_EQ(waiting.pos.y, -9.5f);
    EXPECT_EQ(waiting.scale.x, 1.0f);
    EXPECT_NEAR(waiting.glow, 0.5f * 0.16f / 0.32f, 1e-5f);
    // Style 11 flattens while it bounces; style 9 flies along its direction.
    EXPECT_NEAR(pose(11, 1.0f / 3.0f).scale.y, 0.0f, 1e-5f);
    // At half progress style 9 has moved 11 × 0.25 = 2.75 along dir, which is +x.
    EXPECT_NEAR(pose(9, 0.5f).pos.x, 2.5f + 11.0f * 0.25f, 1e-5f);
    // Style 13 drifts outward on its own side.
    EXPECT_GT(pose(13, 0.5f).pos.x, 2.5f);
}

TEST(ClearingCells, VanishedCellsAddNothing) {
    Renderer r;
    // The previous, current and blended scenes are all set to the same scene, so the colours do
    // not depend on which one pushClearingCells reads.
    r.previous = r.current = r.blended = lookScene();
    ClearingCell c;
    c.pos = {0.5f, 0.5f, 0.0f};
    c.piece = 3;
    c.duration = 0.4f;
    // Adds one cell per style at half its duration and one at the end, 2 × CLEAR_STYLE_COUNT in
    // all.
    for (int style = 0; style < CLEAR_STYLE_COUNT; ++style) {
        c.style = style;
        c.age = 0.2f;
        r.clearingCells.push_back(c);  // halfway
        c.age = 0.4f;
        r.clearingCells.push_back(c);  // at the end
    }
    std::vector<BlockInstance> solid;
    pushClearingCells(r, solid);
    size_t expected = 0;
    // pushClearingCells must skip exactly the cells that poseVanished rejects, and emit one block
    // for each other cell.
    for (const ClearingCell& cell : r.clearingCells) expected += poseVanished(clearingCellPose(cell)) ? 0 : 1;
    EXPECT_EQ(solid.size(), expected);
    // Every style is visible halfway; the shrinking ones are gone at the end.
    EXPECT_GE(solid.size(), static_cast<size_t>(CLEAR_STYLE_COUNT));
    EXPECT_LT(solid.size(), 2u * CLEAR_STYLE_COUNT);
    for (const BlockInstance& b : solid) {
        // params[3] carries the cell's piece index, 3, and each block is fully opaque.
        EXPECT_EQ(b.params[3], 3.0f);
        EXPECT_EQ(b.color[3], 1.0f);
        EXPECT_GT(b.scale.x, 0.01f * 0.9f);
    }
}
