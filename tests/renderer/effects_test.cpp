// Game-event effects without a window: the draws each event takes from the
// renderer's generator and what it adds, the line-clear records, top-outs,
// the caps, the slow-motion switch, the effect lists' advance, the sprites'
// instances and the bursts pass's instance lists.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/random.h"
#include "game/scene.h"
#include "renderer/effects.h"
#include "renderer/frame.h"
#include "renderer/lock_effects.h"
#include "renderer/renderer.h"

namespace {

// Draws between two states of the chained generator; -1 beyond limit.
int drawsBetween(uint64_t before, uint64_t after, int limit = 100000) {
    // Steps a private copy of the earlier state one rng::next at a time until it matches the later
    // one, so the count is the number of draws taken in between; equal states give 0.
    for (int n = 0; n <= limit; ++n) {
        if (before == after) return n;
        rng::next(before);
    }
    return -1;
}

// A scene with seven distinct piece colours and the given lock effect and clear styles.
Scene effectScene(int lockEffect = 0, std::array<int, 3> clearStyles = {0, 0, 0}) {
    // Piece t gets colour (0.1 + 0.1t, 0.6 − 0.05t, 0.3), so t = 0 is (0.1, 0.6, 0.3) and t = 6 is
    // (0.7, 0.3, 0.3), and no two pieces share a colour.
    Scene s;
    for (int t = 0; t < PIECE_TYPES; ++t) {
        s.pieces[t] = {0.1f + 0.1f * t, 0.6f - 0.05f * t, 0.3f};
    }
    s.accent = {0.9f, 0.4f, 0.1f};
    s.colA = {0.1f, 0.5f, 0.9f};
    s.colB = {0.7f, 0.1f, 0.8f};
    s.text = {0.9f, 0.9f, 0.9f};
    s.lockEffect = lockEffect;
    s.clearStyles = clearStyles;
    return s;
}

// Setting previous, current and blended to the same scene means effect code sees this scene
// whichever of the three it reads.
void show(Renderer& r, const Scene& s) { r.previous = r.current = r.blended = s; }

// Count defaults to 0, which the lock and top-out events leave unset; line clears pass the number
// of rows.
GameEvent event(GameEventType type, std::vector<EventCell> cells, int count = 0) {
    GameEvent e;
    e.type = type;
    e.cells = std::move(cells);
    e.count = count;
    return e;
}

// The cells of a T piece pointing up, an O piece and an I piece on the floor.
std::vector<EventCell> tPiece() { return {{4, 20, 2}, {3, 21, 2}, {4, 21, 2}, {5, 21, 2}}; }
// Both bottom cells sit on row 21 at columns 4 and 5, which is why the dust rows below count two
// cells.
std::vector<EventCell> oPiece() { return {{4, 20, 1}, {5, 20, 1}, {4, 21, 1}, {5, 21, 1}}; }

// The cells of full rows, row by row, left to right, pieces varying.
std::vector<EventCell> rows(int first, int count) {
    // Piece is (column + row) mod PIECE_TYPES, so neighbouring cells in a row never share a piece;
    // rows(21, 1) is the ten cells of the floor row.
    std::vector<EventCell> cells;
    for (int r = first; r < first + count; ++r) {
        for (int c = 0; c < BOARD_COLUMNS; ++c) cells.push_back({c, r, (c + r) % PIECE_TYPES});
    }
    return cells;
}

// Life equals maxLife at 5 s, so these filler particles only take up room toward the cap and do
// not die during a call.
void fillBursts(Renderer& r, size_t count) {
    BurstParticle p;
    p.life = p.maxLife = 5.0f;
    p.size = 0.1f;
    r.bursts.assign(count, p);
}

void fillSprites(Renderer& r, size_t count) {
    EffectSprite s;
    s.life = s.maxLife = 5.0f;
    r.sprites.assign(count, s);
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

TEST(EffectRecords, Sizes) {
    // Pinning each record's byte size makes an added or widened field fail here first.
    EXPECT_EQ(sizeof(BurstParticle), 48u);
    EXPECT_EQ(sizeof(EffectSprite), 64u);
    EXPECT_EQ(sizeof(GlowDot), 32u);
    EXPECT_EQ(sizeof(BurstInstance), 32u);
    EXPECT_EQ(sizeof(ClearingCell), 44u);
    const Renderer r;
    // The lists are reserved up to at least the particle cap of 9000 and the sprite cap of 400
    // that the table below runs into.
    EXPECT_GE(r.bursts.capacity(), 9000u);
    EXPECT_GE(r.sprites.capacity(), 400u);
}

// Each event or call against the draws it takes and what it adds, with the
// lists filled beforehand to test the caps (a refused particle takes no draw).
TEST(EffectDraws, GeneratorExactTable) {
    // Each case runs its call on a fresh renderer after prefilling bursts and sprites, then checks
    // the draws taken and the particles and sprites added.
    struct Case {
        const char* name;
        int lockEffect;
        size_t burstsBefore, spritesBefore;
        std::function<void(Renderer&)> call;
        int draws;
        size_t particlesAdded, spritesAdded;
    };
    using E = GameEventType;
    // The T piece has four cells, and every lock case below with bursts under 8000 adds 4 sphere
    // particles for 24 draws before the lock effect's own.
    auto lockT = [](Renderer& r) { r.onGameEvent(event(E::Lock, tPiece())); };
    auto lockO = [](Renderer& r) { r.onGameEvent(event(E::Lock, oPiece())); };
    // Worked sums: sparks 24 + 8 × 7 = 80; dust 24 + 2 × 6 × 8 = 120; splash 24 + 6 × (6 + 1) =
    // 66; petals 24 + 4 × (1 + 6 + 1) = 56; confetti 24 + 10 × 7 = 94; one-row clear 2 + 10 × 4 ×
    // 6 + 75 × 5 = 617. Ring particles take 5 draws each (180 × 5 = 900, 300 × 5 = 1500). At 8500
    // a ring of 800 adds only the 500 that reach 9000. A sphere there adds nothing, while sparks
    // still fill up to 9000.
    const Case cases[] = {
        // Four sphere bursts of one particle (4 x 6 draws), then 8 sparks of 7.
        {"sparks", lock_effect::SPARKS, 0, 0, lockT, 80, 12, 0},
        // Sparks stop at 9000: the spheres (capped at 8000) and 7 sparks are refused.
        {"sparks near the cap", lock_effect::SPARKS, 8999, 0, lockT, 7, 1, 0},
        // Two bottom cells, 6 puffs of 8 draws each.
        {"dust on an O", lock_effect::DUST, 0, 0, lockO, 120, 16, 0},
        {"dust near the cap", lock_effect::DUST, 8998, 0, lockO, 16, 2, 0},
        // Six drops of 6 draws and a phase.
        {"splash", lock_effect::SPLASH, 0, 0, lockT, 66, 4, 6},
        {"splash near the cap", lock_effect::SPLASH, 0, 398, lockT, 24 + 14, 4, 2},
        // Four petals: a cell pick, 6 draws and a phase.
        {"petals", lock_effect::PETALS, 0, 0, lockT, 56, 4, 4},
        {"petals near the cap", lock_effect::PETALS, 0, 399, lockT, 24 + 8, 4, 1},
        // Ten pieces of 6 draws and a phase; none and no draws at 400 sprites.
        {"confetti", lock_effect::CONFETTI, 0, 0, lockT, 94, 4, 10},
        {"confetti at 400 sprites", lock_effect::CONFETTI, 0, 400, lockT, 24, 4, 0},
        {"pop", lock_effect::POP, 0, 0, lockT, 24, 4, 0},
        // Style 0: a style draw, a side draw, 10 spheres of 4 particles, a ring of 75.
        {"one-row clear", 0, 0, 0,
         [](Renderer& r) { r.onGameEvent(event(E::LineClear, rows(21, 1), 1)); }, 617, 115, 0},
        {"slow motion on", 0, 0, 0, [](Renderer& r) { r.setSlowMotion(true); }, 900, 180, 0},
        {"slow motion on twice", 0, 0, 0,
         [](Renderer& r) {
             // Marking the look already on makes the second switch a no-op: no draws and no
             // particles.
             r.slowMotionLook = true;
             r.setSlowMotion(true);
         },
         0, 0, 0},
        {"level up", 0, 0, 0, [](Renderer& r) { r.levelUpBurst(); }, 1500, 300, 0},
        {"sphere at 8500", 0, 8500, 0,
         [](Renderer& r) { r.sphereBurst(100, {}, {1, 1, 1}, 1, 1, 0.1f); }, 0, 0, 0},
        {"ring at 8500", 0, 8500, 0,
         [](Renderer& r) { r.ringBurst(800, {}, 1, {1, 1, 1}, 1, 1, 0.1f); }, 2500, 500, 0},
        {"level up at 8990", 0, 8990, 0, [](Renderer& r) { r.levelUpBurst(); }, 50, 10, 0},
        {"spark at 9000", 0, 9000, 0,
         [](Renderer& r) { r.pushSpark({}, {}, {1, 1, 1}, 1, 0.1f); }, 0, 0, 0},
        {"spark", 0, 0, 0, [](Renderer& r) { r.pushSpark({}, {}, {1, 1, 1}, 1, 0.1f); }, 2, 1, 0},
        {"sprite at 400", 0, 0, 400,
         [](Renderer& r) { r.spawnEffectSprite(0, {}, {}, {1, 1, 1}, 1, 0.1f, 0, 0); }, 0, 0, 0},
    };
    // A new renderer per case keeps one case's draws and lists out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer r;
        show(r, effectScene(c.lockEffect));
        fillBursts(r, c.burstsBefore);
        fillSprites(r, c.spritesBefore);
        const uint64_t before = r.rng;
        c.call(r);
        EXPECT_EQ(drawsBetween(before, r.rng), c.draws);
        EXPECT_EQ(r.bursts.size() - c.burstsBefore, c.particlesAdded);
        EXPECT_EQ(r.sprites.size() - c.spritesBefore, c.spritesAdded);
        // Whatever the prefill, no call may leave more than BURST_CAP particles.
        EXPECT_LE(r.bursts.size(), BURST_CAP);
    }
}

TEST(EffectDraws, LockBookkeepingAndItsAbsenceWithoutCells) {
    // The lock centre is the mean of the cell coordinates: columns 4, 3, 4, 5 give 4.0 and rows
    // 20, 21, 21, 21 give 20.75.
    Renderer r;
    show(r, effectScene(lock_effect::SPARKS));
    r.onGameEvent(event(GameEventType::Lock, tPiece()));
    EXPECT_EQ(r.lockAge, 0.0f);
    EXPECT_FLOAT_EQ(r.lockCenter[0], 4.0f);
    EXPECT_FLOAT_EQ(r.lockCenter[1], 20.75f);

    // No cells: nothing drawn, added or moved.
    r.lockAge = 2.0f;
    // An empty lock must take no draw and must leave lockAge and lockCenter as they were, since
    // there are no cells to average.
    const uint64_t before = r.rng;
    const size_t particles = r.bursts.size();
    r.onGameEvent(event(GameEventType::Lock, {}));
    EXPECT_EQ(r.rng, before);
    EXPECT_EQ(r.bursts.size(), particles);
    EXPECT_EQ(r.lockAge, 2.0f);
    EXPECT_FLOAT_EQ(r.lockCenter[1], 20.75f);
}

TEST(EffectDraws, LockParticlesAtTheirPlaces) {
    // Sparks leave the open edges outward; dust rolls out under the bottom
    // cells; splash drops leave the bottom corners sideways.
    Renderer r;
    show(r, effectScene(lock_effect::SPARKS));
    r.onGameEvent(event(GameEventType::Lock, tPiece()));
    ASSERT_EQ(r.bursts.size(), 12u);
    // Indices 0..3 are the sphere particles; the eight sparks follow at 4..11.
    for (size_t i = 4; i < 12; ++i) {
        const BurstParticle& p = r.bursts[i];
        EXPECT_EQ(p.pos.z, 0.3f);
        // Cell world x is column − 4.5, so T columns 3..5 span −1.5..0.5; the bounds add half a
        // cell and 0.41 on each side.
        EXPECT_GE(p.pos.x, -1.5f - 0.5f - 0.41f);
        EXPECT_LE(p.pos.x, 0.5f + 0.5f + 0.41f);
        const float speed = std::sqrt(p.vel.x * p.vel.x + p.vel.y * p.vel.y + p.vel.z * p.vel.z);
        // Spark speed lies in 2.2..3.6 and life in 0.5..0.8 s, with 1e-4 slack for the length's
        // rounding.
        EXPECT_GE(speed, 2.2f - 1e-4f);
        EXPECT_LE(speed, 3.6f + 1e-4f);
        EXPECT_GE(p.life, 0.5f);
        EXPECT_LE(p.life, 0.8f);
    }

    // Only the sprite list is cleared; the bursts left from the sparks lock do not affect the
    // sprite checks.
    show(r, effectScene(lock_effect::SPLASH));
    r.sprites.clear();
    r.onGameEvent(event(GameEventType::Lock, tPiece()));
    ASSERT_EQ(r.sprites.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const EffectSprite& s = r.sprites[i];
        const float side = i < 3 ? -1.0f : 1.0f;  // the leftmost bottom cell first
        // The corners are the T's bottom cells at columns 3 and 5: left drops start at 3 − 4.5 −
        // 0.45 = −1.95, right ones at 5 − 4.5 + 0.45 = 0.95.
        EXPECT_FLOAT_EQ(s.pos.x, (i < 3 ? 3.0f : 5.0f) - 4.5f + 0.45f * side);
        EXPECT_GT(s.vel.x * side, 0.0f);
        EXPECT_EQ(s.kind, SPRITE_DROP);
        EXPECT_EQ(s.gravity, 10.0f);
        // The first drop of each corner is 1.2 times larger.
        const float scale = i % 3 == 0 ? 1.2f : 1.0f;
        EXPECT_GE(s.size, scale * 0.26f - 1e-6f);
        EXPECT_LE(s.size, scale * 0.30f + 1e-6f);
    }
}

TEST(LineClear, StyleOneDelaysFromTheLeft) {
    // Style 1 staggers columns by 0.02 s, so column 9 starts at 0.18 s and every cell runs 0.5 s.
    Renderer r;
    show(r, effectScene(0, {1, 1, 1}));
    r.onGameEvent(event(GameEventType::LineClear, rows(21, 1), 1));
    ASSERT_EQ(r.clearingCells.size(), 10u);
    for (int c = 0; c < 10; ++c) {
        const ClearingCell& cell = r.clearingCells[static_cast<size_t>(c)];
        EXPECT_EQ(cell.style, 1);
        EXPECT_FLOAT_EQ(cell.delay, 0.02f * static_cast<float>(c));
        EXPECT_EQ(cell.duration, 0.5f);
        EXPECT_FLOAT_EQ(cell.pos.x, static_cast<float>(c) - 4.5f);
        // World y is 11.5 − row, so the floor row 21 sits at −9.5.
        EXPECT_FLOAT_EQ(cell.pos.y, -9.5f);
        EXPECT_EQ(cell.age, 0.0f);
    }
    // One row raises clearFlash to 0.1 and boardGlow to 0.16; the four-row tests below expect 0.4
    // and 0.28.
    EXPECT_FLOAT_EQ(r.clearFlash, 0.1f);
    EXPECT_FLOAT_EQ(r.boardGlow, 0.16f);
}

TEST(LineClear, StyleFourSweepsFromTheDrawnSide) {
    Renderer r;
    show(r, effectScene(0, {4, 4, 4}));
    bool seen[2] = {false, false};
    for (int clear = 0; clear < 12; ++clear) {
        // The side is the second draw of the event.
        uint64_t replay = r.rng;
        rng::next(replay);
        const bool fromRight = rng::uniform(replay) < 0.5f;
        seen[fromRight ? 1 : 0] = true;
        r.clearingCells.clear();
        // Each clear advances the generator, so twelve clears are enough here to see both sides.
        r.onGameEvent(event(GameEventType::LineClear, rows(21, 1), 1));
        ASSERT_EQ(r.clearingCells.size(), 10u);
        for (int c = 0; c < 10; ++c) {
            // From the right, column 9 starts at once and column 0 waits 0.03 × 9 = 0.27 s.
            const float h = fromRight ? 9.0f - static_cast<float>(c) : static_cast<float>(c);
            EXPECT_FLOAT_EQ(r.clearingCells[static_cast<size_t>(c)].delay, 0.03f * h);
            EXPECT_EQ(r.clearingCells[static_cast<size_t>(c)].duration, 0.3f);
        }
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(LineClear, FourRowsUseTheirOwnStylesRingAndAnimation) {
    Renderer r;
    // The scene asks for style 9, yet a four-row clear must come out as style 2 or 7, and all 40
    // cells must share it.
    show(r, effectScene(0, {9, 9, 9}));
    bool styles[2] = {false, false};
    for (int clear = 0; clear < 8; ++clear) {
        r.bursts.clear();
        r.clearingCells.clear();
        r.quadClears.clear();
        r.clearFlash = 0.0f;
        r.boardGlow = 0.0f;
        // The clear prints to stdout, and the check below wants exactly one line beginning "[fx]
        // quad clear: animation ".
        testing::internal::CaptureStdout();
        r.onGameEvent(event(GameEventType::LineClear, rows(18, 4), 4));
        const std::string out = testing::internal::GetCapturedStdout();

        ASSERT_EQ(r.clearingCells.size(), 40u);
        const int style = r.clearingCells[0].style;
        ASSERT_TRUE(style == 2 || style == 7) << style;
        styles[style == 7 ? 1 : 0] = true;
        for (const ClearingCell& c : r.clearingCells) EXPECT_EQ(c.style, style);
        // Per cell 7 (style 2) or 18 (style 7) particles, the 150-particle
        // ring, the 140-particle second ring; then the animation's own.
        const size_t perCell = style == 7 ? 18 : 7;
        // Worked: style 2 gives 40 × 7 + 150 + 140 = 570, style 7 gives 40 × 18 + 290 = 1010; the
        // second ring occupies the last 140 of these.
        const size_t ringsEnd = 40 * perCell + 150 + 140;
        ASSERT_GE(r.bursts.size(), ringsEnd);
        for (size_t i = ringsEnd - 140; i < ringsEnd; ++i) {
            EXPECT_EQ(r.bursts[i].color.x, r.blended.colB.x);
            // Second-ring particles take colB and a maxLife between 0.7 × 1.5 = 1.05 and 1.5 s.
            EXPECT_GE(r.bursts[i].maxLife, 0.7f * 1.5f - 1e-6f);
            EXPECT_LE(r.bursts[i].maxLife, 1.5f + 1e-6f);
        }
        EXPECT_GE(r.clearFlash, 0.4f);
        EXPECT_FLOAT_EQ(r.boardGlow, 0.28f);
        ASSERT_EQ(r.quadClears.size(), 1u);
        // Centre: the mean world y of rows 18..21.
        EXPECT_FLOAT_EQ(r.quadClears[0].centre.y, 11.5f - 19.5f);
        EXPECT_EQ(out.find("[fx] quad clear: animation "), 0u);
        EXPECT_EQ(out.find("[fx] quad clear", 1), std::string::npos);
    }
    EXPECT_TRUE(styles[0] && styles[1]);
}

TEST(LineClear, BackToBackMakesTwoDifferentAnimationsEvenWhenForced) {
    // −1 leaves the animation to the renderer; 3 forces it, which must still give the second
    // animation of a back-to-back clear a different variant.
    for (int forced : {-1, 3}) {
        Renderer r;
        show(r, effectScene());
        r.forcedClearFx = forced;
        GameEvent e = event(GameEventType::LineClear, rows(18, 4), 4);
        e.backToBack = true;
        testing::internal::CaptureStdout();
        r.onGameEvent(e);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(r.quadClears.size(), 2u);
        EXPECT_NE(r.quadClears[0].variant, r.quadClears[1].variant);
        if (forced >= 0) {
            EXPECT_EQ(r.quadClears[0].variant, forced);
        }
        // lastClearFx must end on the second animation's variant.
        EXPECT_GE(r.flash, 0.55f);
        EXPECT_EQ(r.lastClearFx, r.quadClears[1].variant);
    }
}

TEST(LineClear, WithoutCellsOnlyTheFlashesRise) {
    Renderer r;
    show(r, effectScene());
    // A four-row clear with no cells must take no draw and add nothing, yet still set the four-row
    // flash and glow values.
    const uint64_t before = r.rng;
    r.onGameEvent(event(GameEventType::LineClear, {}, 4));
    EXPECT_EQ(r.rng, before);
    EXPECT_TRUE(r.bursts.empty());
    EXPECT_TRUE(r.clearingCells.empty());
    EXPECT_TRUE(r.quadClears.empty());
    EXPECT_FLOAT_EQ(r.clearFlash, 0.4f);
    EXPECT_FLOAT_EQ(r.boardGlow, 0.28f);

    // Nothing that follows turns NaN.
    Game game;
    // Five frames at 60 Hz must keep the flashes and the untouched lock centre finite.
    for (int frame = 0; frame < 5; ++frame) {
        advanceFrame(r, game, MusicLevels{}, false, frame / 60.0, 1.0f / 60.0f);
    }
    EXPECT_TRUE(std::isfinite(r.clearFlash));
    EXPECT_TRUE(std::isfinite(r.boardGlow));
    EXPECT_TRUE(std::isfinite(r.lockCenter[0]) && std::isfinite(r.lockCenter[1]));
}

TEST(TopOut, SweepsBecomeStyleOneFromTheTopRowDown) {
    // Scene styles 4 and 7 must become style 1 on a top-out, while style 3 stays 3.
    for (int scenestyle : {4, 7, 3}) {
        Renderer r;
        show(r, effectScene(0, {scenestyle, scenestyle, scenestyle}));
        std::vector<EventCell> cells = rows(15, 7);
        // Removing column 3 of row 15 leaves the rest of row 15, so the delays still count from
        // row 15.
        cells.erase(cells.begin() + 3);  // a gap does not change the top row
        r.onGameEvent(event(GameEventType::TopOut, cells));
        ASSERT_EQ(r.clearingCells.size(), cells.size());
        const int expected = scenestyle == 3 ? 3 : 1;
        for (size_t i = 0; i < cells.size(); ++i) {
            const ClearingCell& c = r.clearingCells[i];
            EXPECT_EQ(c.style, expected);
            EXPECT_EQ(c.duration, 0.9f);
            const float m = std::fabs(static_cast<float>(cells[i].x) - 4.5f);
            // Worked: row 21, column 0 gets 0.3 + 0.11 × 6 + 0.02 × 4.5 = 1.05 s.
            EXPECT_FLOAT_EQ(c.delay, 0.3f + 0.11f * static_cast<float>(cells[i].y - 15) + 0.02f * m);
            EXPECT_NEAR(std::sqrt(c.dir.x * c.dir.x + c.dir.y * c.dir.y + c.dir.z * c.dir.z), 1.0f, 1e-5f);
        }
        // Rows 15..21 give 70 cells minus the removed one, 69, and each adds two particles: 138.
        EXPECT_EQ(r.bursts.size(), 2 * cells.size());
    }
}

TEST(SlowMotionSwitch, FlashesOnlyOnAChange) {
    Renderer r;
    show(r, effectScene());
    // Switching the look on resets slowMotionLookTime to 0 and raises flash to 0.8.
    r.slowMotionLookTime = 3.0f;
    r.setSlowMotion(true);
    EXPECT_TRUE(r.slowMotionLook);
    EXPECT_EQ(r.slowMotionLookTime, 0.0f);
    EXPECT_FLOAT_EQ(r.flash, 0.8f);
    r.flash = 0.1f;
    r.slowMotionLookTime = 1.0f;
    // A repeat of the same state leaves flash and the look time exactly as set.
    r.setSlowMotion(true);
    EXPECT_EQ(r.flash, 0.1f);
    EXPECT_EQ(r.slowMotionLookTime, 1.0f);
    r.setSlowMotion(false);
    EXPECT_FLOAT_EQ(r.flash, 0.4f);
    // Each real switch adds a ring of 180, so on plus off gives 360; the repeated on added none.
    EXPECT_EQ(r.bursts.size(), 360u);
}

TEST(EffectAdvance, SwapWithLastRemoval) {
    Renderer r;
    BurstParticle p;
    p.maxLife = 1.0f;
    // With a 0.1 s step the lives 0.05 and 0.08 run out and 0.5 and 0.6 survive.
    for (float life : {0.05f, 0.5f, 0.6f, 0.08f}) {
        p.life = life;
        p.size = life;  // tells the particles apart
        r.bursts.push_back(p);
    }
    EffectSprite s;
    s.maxLife = 1.0f;
    for (float life : {0.05f, 0.5f, 0.6f}) {
        s.life = life;
        s.size = life;
        r.sprites.push_back(s);
    }
    ClearingCell c;
    // Duration 0.1 with delays 0, 1 and 2: only the delay-0 cell is finished after 0.2 s of age.
    c.duration = 0.1f;
    for (float delay : {0.0f, 1.0f, 2.0f}) {
        c.delay = delay;
        r.clearingCells.push_back(c);
    }
    // Cells age by the first argument (0.2) and particle lives fall by the second (0.1), as the
    // checks below show.
    advanceEffectLists(r, 0.2f, 0.1f);
    // The first dies and the last takes its place; that one is examined next
    // (and dies too), so the third moves forward.
    ASSERT_EQ(r.bursts.size(), 2u);
    EXPECT_EQ(r.bursts[0].size, 0.6f);
    EXPECT_EQ(r.bursts[1].size, 0.5f);
    ASSERT_EQ(r.sprites.size(), 2u);
    EXPECT_EQ(r.sprites[0].size, 0.6f);
    EXPECT_EQ(r.sprites[1].size, 0.5f);
    ASSERT_EQ(r.clearingCells.size(), 2u);
    // The delay-2 cell takes the removed cell's place at index 0, and it has aged by the full 0.2.
    EXPECT_EQ(r.clearingCells[0].delay, 2.0f);
    EXPECT_FLOAT_EQ(r.clearingCells[0].age, 0.2f);
}

TEST(EffectAdvance, MotionDragAndGravity) {
    Renderer r;
    BurstParticle p;
    p.life = p.maxLife = 1.0f;
    p.vel = {1.0f, 0.0f, 0.0f};
    r.bursts.push_back(p);
    EffectSprite s;
    s.life = s.maxLife = 1.0f;
    s.vel = {0.0f, 2.0f, 0.0f};
    s.gravity = 10.0f;
    s.drag = 0.5f;
    r.sprites.push_back(s);
    // The second argument, 0.25, is the step the lives and positions use here: life 1.0 becomes
    // 0.75.
    advanceEffectLists(r, 0.5f, 0.25f);
    // Bursts lose speed by a factor exp(−1.2 × step), and position moves by the already damped
    // velocity: x = 0.25 × k.
    const float k = std::exp(-1.2f * 0.25f);
    EXPECT_FLOAT_EQ(r.bursts[0].vel.x, k);
    EXPECT_FLOAT_EQ(r.bursts[0].vel.y, 0.0625f);
    EXPECT_FLOAT_EQ(r.bursts[0].pos.x, 0.25f * k);
    EXPECT_FLOAT_EQ(r.bursts[0].life, 0.75f);
    // The sprite is damped by exp(−drag × step) = exp(−0.125), then gravity removes 10 × 0.25 =
    // 2.5, and position uses that new velocity.
    const float vy = 2.0f * std::exp(-0.125f) - 2.5f;
    EXPECT_FLOAT_EQ(r.sprites[0].vel.y, vy);
    EXPECT_FLOAT_EQ(r.sprites[0].pos.y, 0.25f * vy);
}

TEST(EffectAdvance, FrozenFramesKeepTheListsAndTheMeter) {
    Renderer r;
    show(r, effectScene());
    Game game;
    // The clear and the slow-motion start give the frozen frame below quad clears, particles, glow
    // and a meter to hold.
    game.slowMeter = 6;
    testing::internal::CaptureStdout();
    r.onGameEvent(event(GameEventType::LineClear, rows(18, 4), 4));
    r.onGameEvent(event(GameEventType::SlowMotionStart, {}));
    testing::internal::GetCapturedStdout();
    // One ordinary frame, then the meter draw, settle meterLevel and the other values before they
    // are recorded.
    advanceFrame(r, game, MusicLevels{}, false, 0.0, 0.1f);
    r.drawSlowMotionMeter(game, 0.0);

    const std::vector<BurstParticle> bursts = r.bursts;
    const std::vector<ClearingCell> cells = r.clearingCells;
    const size_t glow = r.fxGlow.size();
    const float meter = r.meterLevel, level = r.slowMotionLevel, age = r.quadClears[0].age;
    const float clearFlash = r.clearFlash, lockAge = r.lockAge;
    // With the fourth argument true, lists, meter, slow-motion level and quad-clear age must stay
    // put, while clearFlash still decays as exp(−0.5 × 0.5) and lockAge still grows by 0.5.
    advanceFrame(r, game, MusicLevels{}, true, 0.1, 0.5f);
    ASSERT_EQ(r.bursts.size(), bursts.size());
    for (size_t i = 0; i < bursts.size(); ++i) EXPECT_EQ(r.bursts[i].life, bursts[i].life);
    EXPECT_EQ(r.clearingCells[5].age, cells[5].age);
    EXPECT_EQ(r.fxGlow.size(), glow);
    EXPECT_EQ(r.meterLevel, meter);
    EXPECT_EQ(r.slowMotionLevel, level);
    EXPECT_EQ(r.quadClears[0].age, age);
    EXPECT_FLOAT_EQ(r.clearFlash, clearFlash * std::exp(-0.25f));
    EXPECT_FLOAT_EQ(r.lockAge, lockAge + 0.5f);
}

TEST(EffectInstances, SpritesAsGlowDotsAndPlates) {
    std::vector<EffectSprite> sprites(3);
    for (int k = 0; k < 3; ++k) {
        EffectSprite& s = sprites[static_cast<size_t>(k)];
        // Kinds 0, 1 and 2 are the drop, petal and confetti checked below, all at age 0.5 with q =
        // life/maxLife = 0.75.
        s.kind = k;
        s.pos = {1.0f, 2.0f, 0.5f};
        s.color = {0.4f, 0.6f, 0.8f};
        s.maxLife = 2.0f;
        s.life = 1.5f;  // age 0.5, q 0.75
        s.size = 0.3f;
        s.phase = 0.0f;
    }
    std::vector<GlowDot> glow;
    std::vector<BlockInstance> plate;
    const float pf = 0.5f;
    // Drops and petals go to the glow list and confetti to the plate list, hence the counts of two
    // and one.
    pushSpriteInstances(sprites, pf, glow, plate);
    ASSERT_EQ(glow.size(), 2u);
    ASSERT_EQ(plate.size(), 1u);
    // Drop.
    EXPECT_FLOAT_EQ(glow[0].alpha, (0.95f + 0.25f * pf) * std::sqrt(0.75f));
    EXPECT_FLOAT_EQ(glow[0].size, 0.3f);
    // Petal: swaying, breathing, fading in over 0.3 s.
    EXPECT_FLOAT_EQ(glow[1].pos.x, 1.0f + 0.28f * std::sin(2.3f * 0.5f));
    EXPECT_FLOAT_EQ(glow[1].size, 0.3f * (1.0f + 0.12f * std::sin(2.0f)));
    EXPECT_FLOAT_EQ(glow[1].alpha, 1.25f * 0.75f * 0.8f);
    // Confetti: a thin plate turning about its vertical axis.
    const float k = std::fabs(std::cos(3.0f));
    EXPECT_FLOAT_EQ(plate[0].scale.x, 0.3f * (0.15f + 0.85f * k));
    EXPECT_FLOAT_EQ(plate[0].scale.y, 0.3f);
    EXPECT_FLOAT_EQ(plate[0].scale.z, 0.02f);
    EXPECT_FLOAT_EQ(plate[0].color[0], 0.4f * (0.75f + 0.25f * k));
    EXPECT_FLOAT_EQ(plate[0].color[3], 0.95f);
    EXPECT_EQ(plate[0].params[0], BLOCK_KIND_EMISSIVE);
    // The plate is drawn emissive and carries pf in its last parameter.
    EXPECT_EQ(plate[0].params[3], pf);
}

TEST(EffectInstances, BurstListsColoursAndThreshold) {
    Renderer r;
    BurstParticle p;
    p.pos = {1.0f, 2.0f, 3.0f};
    p.color = {0.2f, 0.4f, 1.0f};
    p.life = 0.5f;
    p.maxLife = 1.0f;
    p.size = 0.2f;
    r.bursts.push_back(p);
    // The second effect glow, at 0.003, falls below the threshold and is dropped, leaving one
    // effect glow and one fxGlow entry.
    r.effectGlow.push_back({{0, 0, 0}, {0.2f, 0.2f, 0.2f}, 1.0f, 0.5f});
    r.effectGlow.push_back({{0, 0, 0}, {0.2f, 0.2f, 0.2f}, 1.0f, 0.003f});  // too faint
    r.fxGlow.push_back({{0, 0, 0}, {0.0f, 0.0f, 0.0f}, 2.0f, 1.0f});
    std::vector<BurstInstance> particles, glow;
    // Running twice into the same output vectors still gives one particle and two glows, so each
    // call replaces the lists rather than appending.
    for (float pf : {0.0f, 1.0f}) {
        buildBurstInstances(r, pf, particles, glow);
        ASSERT_EQ(particles.size(), 1u);
        // Worked at pf 0: size 0.2 × 0.75 = 0.15 and alpha 1.1 × 0.25 = 0.275; red lifts from 0.2
        // to 0.4, and at pf 1 every red becomes 0.18.
        EXPECT_FLOAT_EQ(particles[0].posSize[3], 0.2f * 0.75f);
        EXPECT_FLOAT_EQ(particles[0].color[3], (1.1f - 0.3f * pf) * 0.25f);
        const float lifted = 0.2f + 0.8f * 0.25f;  // red lifted a quarter toward white
        EXPECT_FLOAT_EQ(particles[0].color[0], lifted + (0.18f - lifted) * pf);
        ASSERT_EQ(glow.size(), 2u);
        // Effect glow red lifts a tenth toward white (0.28), its alpha losing up to 15 % at pf 1.
        EXPECT_FLOAT_EQ(glow[0].color[3], 0.5f * (1.0f - 0.15f * pf));
        EXPECT_FLOAT_EQ(glow[0].color[0], (0.2f + 0.8f * 0.1f) * (1.0f - pf) + 0.18f * pf);
        // A black fxGlow still shows 0.15 red at pf 0, keeps its size of 2, and loses a fifth of
        // its alpha at pf 1.
        EXPECT_FLOAT_EQ(glow[1].color[3], 1.0f - 0.2f * pf);
        EXPECT_FLOAT_EQ(glow[1].color[0], 0.15f * (1.0f - pf));
        EXPECT_EQ(glow[1].posSize[3], 2.0f);
    }
}

TEST(EffectInstances, BurstShapeFallsBackToTheSoftDot) {
    Renderer r;
    r.blended.layerCount = 1;
    // Sprites 1, 5 and 6 fall back to the soft dot 0; the others pass through unchanged.
    const int expected[] = {0, 0, 2, 3, 4, 0, 0, 7, 8};
    for (int sprite = 0; sprite < 9; ++sprite) {
        r.blended.layers[0].sprite = sprite;
        EXPECT_EQ(burstShape(r), expected[sprite]) << sprite;
    }
    // Without a layer: the soft dot, not an unused layer's sprite.
    r.blended.layers[0].sprite = 8;
    r.blended.layerCount = 0;
    EXPECT_EQ(burstShape(r), 0);
}

TEST(EffectInstances, EventsWithoutCellsLeaveNoNan) {
    Renderer r;
    // BLOOM, with count 2, exercises an empty lock, clear and top-out together.
    show(r, effectScene(lock_effect::BLOOM));
    for (GameEventType type : {GameEventType::Lock, GameEventType::LineClear, GameEventType::TopOut}) {
        r.onGameEvent(event(type, {}, 2));
    }
    Game game;
    // A filled review board gives buildBoardInstances cells to draw while the empty events' state
    // is applied.
    game.reset(3);
    game.fillBoardForReview(3);
    for (int frame = 0; frame < 3; ++frame) {
        advanceFrame(r, game, MusicLevels{}, false, frame / 60.0, 1.0f / 60.0f);
        std::vector<BlockInstance> solid, ghost, plate;
        r.buildBoardInstances(game, MusicLevels{}, solid, ghost, plate, frame / 60.0);
        // Every solid instance's position, scale, colour and parameters must stay finite for all
        // three frames.
        for (const BlockInstance& b : solid) {
            ASSERT_TRUE(finite(b.pos) && finite(b.scale));
            for (float v : b.color) ASSERT_TRUE(std::isfinite(v));
            for (float v : b.params) ASSERT_TRUE(std::isfinite(v));
        }
    }
    EXPECT_TRUE(std::isfinite(r.lockCenter[0]) && std::isfinite(r.lockCenter[1]));
}
