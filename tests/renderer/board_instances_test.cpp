// Board and piece instances on the CPU: the instance record, the board
// mapping, the backplate, the board rules of the instance builder, hue turns
// and the projection of world points to the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "game/color.h"
#include "game/game.h"
#include "renderer/board_instances.h"
#include "renderer/renderer.h"

namespace {

// Drops the alpha in color[3] and keeps the three colour channels.
Vec3 colorOf(const BlockInstance& b) { return {b.color[0], b.color[1], b.color[2]}; }

void expectNear(Vec3 a, Vec3 b, float tolerance, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A scene with seven distinct piece colours.
Scene testScene(float shift = 0.0f) {
    // Piece colour t is (0.1 + 0.1t + shift, 0.6 - 0.05t, 0.2 + shift), so red rises and green
    // falls with the type and all seven differ. For example, type 6 gives (0.7, 0.3, 0.2) at zero
    // shift.
    Scene s;
    for (int t = 0; t < PIECE_TYPES; ++t) {
        s.pieces[t] = {0.1f + 0.1f * t + shift, 0.6f - 0.05f * t, 0.2f + shift};
    }
    s.blockSize = 0.9f;
    s.lockEffect = 0;
    return s;
}

// A renderer showing one scene, no transition, no camera yet.
struct Fixture {
    Renderer r;
    Game game;
    std::vector<BlockInstance> solid, ghost, plate;

    Fixture() {
        // Setting previous, current and blended to one scene leaves nothing to blend, so instance
        // colours come straight from the scene.
        r.previous = r.current = r.blended = testScene();
        game.reset(7);
        // Emptying the queue keeps preview instances out unless a test fills it.
        game.queue.clear();
    }

    void build() {
        // The three lists are cleared before each call, so each count checked after build comes
        // from that call alone.
        solid.clear();
        ghost.clear();
        plate.clear();
        r.buildBoardInstances(game, MusicLevels{}, solid, ghost, plate, 0.0);
    }
};

// The perspective camera at (0, 0, distance) looking at the origin, column-major.
std::array<float, 16> straightCamera(float aspect, float distance) {
    // This is the cotangent of half the 45-degree field of view.
    const float f = 1.0f / std::tan(0.5f * 45.0f * 3.14159265f / 180.0f);
    // With near 0.5 and far 600, a = -(far + near) / (far - near) and b = -2 far near / (far -
    // near), the usual OpenGL depth terms.
    const float a = -(600.5f / 599.5f);
    const float b = -(2.0f * 600.0f * 0.5f / 599.5f);
    std::array<float, 16> m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = a;
    m[11] = -1.0f;
    // The last column is the projection times a translation by -distance along z: P (0, 0,
    // -distance, 1) = (0, 0, -distance a + b, distance). So w = distance - z.
    m[14] = -distance * a + b;
    m[15] = distance;
    return m;
}

} // namespace

TEST(BlockInstance, IsFourteenPackedFloats) {
    // 56 bytes is 14 floats with no padding: pos 3, scale 3, color 4 and params 4.
    EXPECT_EQ(sizeof(BlockInstance), 56u);
    EXPECT_EQ(offsetof(BlockInstance, pos), 0u);
    EXPECT_EQ(offsetof(BlockInstance, scale), 12u);
    EXPECT_EQ(offsetof(BlockInstance, color), 24u);
    EXPECT_EQ(offsetof(BlockInstance, params), 40u);
}

TEST(BoardInstances, BoardToWorldCentresTheVisibleRows) {
    // Column x maps to x - 4.5 and row y maps to 11.5 - y, one unit per cell. Row 2, the top
    // visible row, lands at 9.5 and row 21 at -9.5, while row 0 sits above the board at 11.5.
    EXPECT_EQ(boardToWorld(0, 2), (Vec3{-4.5f, 9.5f, 0.0f}));
    EXPECT_EQ(boardToWorld(9, 21), (Vec3{4.5f, -9.5f, 0.0f}));
    EXPECT_EQ(boardToWorld(4, 0), (Vec3{-0.5f, 11.5f, 0.0f}));
}

TEST(BoardInstances, PaleFactor) {
    EXPECT_EQ(paleFactor(0.0f), 0.0f);
    EXPECT_EQ(paleFactor(0.4f), 0.0f);
    // 0.7 is midway between 0.4, at or below which the factor is 0, and 1.0, from which it stays
    // 1.
    EXPECT_NEAR(paleFactor(0.7f), 0.5f, 1e-6f);
    EXPECT_EQ(paleFactor(1.0f), 1.0f);
    EXPECT_EQ(paleFactor(3.0f), 1.0f);
}

TEST(BoardInstances, BackplatePerMood) {
    struct Case {
        float mood, pale, legibility;
        Vec3 color;
        float alpha;
    };
    // top (0.5, 0.2, 0.1), board (0.8, 0.75, 0.7).
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, {0.116932f, 0.046773f, 0.023386f}, 0.7f},  // NIGHT: dimmed top
        {0.0f, 0.0f, 1.0f, {0.023386f, 0.009355f, 0.004677f}, 0.94f}, // busy background
        {1.0f, 0.0f, 0.0f, {0.004708f, 0.002603f, 0.001902f}, 0.92f}, // DUSK: near black
        {2.0f, 1.0f, 0.5f, {0.8f, 0.75f, 0.7f}, 0.61f},               // PALE: the board colour
        {3.0f, 0.7f, 0.0f, {0.403f, 0.378f, 0.353f}, 0.92f},          // COLORFUL
        {1.5f, 0.55f, 0.3f, {0.170025f, 0.135454f, 0.118722f}, 0.733562f},
    };
    // Only colour and alpha vary with mood, pale and legibility. Position, scale and params are
    // fixed in every case.
    for (const Case& c : cases) {
        Scene s;
        s.top = {0.5f, 0.2f, 0.1f};
        s.board = {0.8f, 0.75f, 0.7f};
        s.mood = c.mood;
        s.pale = c.pale;
        BlockInstance b = makeBackplate(s, c.legibility);
        SCOPED_TRACE(testing::Message() << "mood " << c.mood << " pale " << c.pale);
        expectNear(colorOf(b), c.color, 2e-6f);
        EXPECT_NEAR(b.color[3], c.alpha, 1e-6f);
        EXPECT_EQ(b.pos, (Vec3{0.0f, 0.0f, -0.62f}));
        // The plate spans 10.3 by 20.3, which is 0.15 past each side of the 10 by 20 board, at z =
        // -0.62.
        EXPECT_EQ(b.scale, (Vec3{10.3f, 20.3f, 0.01f}));
        // params[0] is 2 for the backplate, the same value pushPlateInstance writes below.
        EXPECT_EQ(b.params[0], 2.0f);
        EXPECT_EQ(b.params[3], 1.0f);
    }
}

TEST(BoardInstances, EmptyBoardGivesOnlyTheBackplateAndTheFrame) {
    Fixture f;
    f.game.pieceActive = false;
    f.build();
    EXPECT_TRUE(f.solid.empty());
    EXPECT_TRUE(f.ghost.empty());
    ASSERT_EQ(f.plate.size(), 1u + 4u);  // then the four lines of FRAME 0, OUTLINE
    EXPECT_EQ(f.plate[0].pos, (Vec3{0.0f, 0.0f, -0.62f}));
}

TEST(BoardInstances, BoardCellsOfTheVisibleRowsOnly) {
    Fixture f;
    f.r.boardGlow = 0.3f;
    // Cells are indexed [row][column]. The first two sit in rows 0 and 1, above the visible rows,
    // and are skipped, leaving three of the five.
    f.game.cells[0][1].piece = 2;
    f.game.cells[1][2].piece = 3;
    f.game.cells[2][0].piece = 4;
    f.game.cells[21][9].piece = 5;
    f.game.cells[10][4].piece = 6;
    // A row fall of 1.5 lifts row 10's cell from its resting y of 1.5 to 3.0.
    f.game.rowFall[10] = 1.5f;
    f.build();
    ASSERT_EQ(f.solid.size(), 3u);
    // Scanned from row 2 down.
    EXPECT_EQ(f.solid[0].pos, (Vec3{-4.5f, 9.5f, 0.0f}));
    EXPECT_EQ(f.solid[1].pos, (Vec3{-0.5f, 11.5f - 10.0f + 1.5f, 0.0f}));  // still falling
    EXPECT_EQ(f.solid[2].pos, (Vec3{4.5f, -9.5f, 0.0f}));
    const BlockInstance& b = f.solid[0];
    // A board cell takes its type's colour unchanged, type 4 here, and carries that type in
    // params[3].
    expectNear(colorOf(b), f.r.current.pieces[4], 0.0f);
    EXPECT_EQ(b.color[3], 1.0f);
    EXPECT_EQ(b.scale, (Vec3{0.9f, 0.9f, 0.9f}));
    EXPECT_EQ(b.params[0], 0.0f);
    EXPECT_EQ(b.params[1], 0.0f);
    EXPECT_FLOAT_EQ(b.params[2], 0.3f);  // the board glow
    EXPECT_EQ(b.params[3], 4.0f);
}

TEST(BoardInstances, FallingPieceSkipsRowZeroAndFollowsTheEasedPosition) {
    Fixture f;
    f.game.pieceActive = true;
    f.game.piece = {2, 0, 3, 0};  // T: one cell in row 0, three in row 1
    f.game.visualX = 3.0f;
    f.game.visualY = 0.0f;
    f.build();
    ASSERT_EQ(f.solid.size(), 3u);
    for (const BlockInstance& b : f.solid) {
        // Only the three cells in row 1 are built, and 11.5 - 1 = 10.5.
        EXPECT_EQ(b.pos.y, 10.5f);  // row 1, above the board
        // A falling piece carries 0.12 in params[2], where board cells carry the board glow.
        EXPECT_FLOAT_EQ(b.params[2], 0.12f);
        EXPECT_EQ(b.params[0], 0.0f);
        EXPECT_EQ(b.params[3], 2.0f);
    }
    // The first cell is in column 3: 3 - 4.5 = -1.5.
    EXPECT_EQ(f.solid[0].pos.x, -1.5f);

    // Half a row lower and a quarter column right on its way to (3, 5).
    f.game.piece.y = 5;
    f.game.visualX = 3.25f;
    f.game.visualY = 4.5f;
    f.build();
    // At row 5, all four cells are drawn, each shifted by the eased offset (3.25 - 3, 4.5 - 5) =
    // (0.25, -0.5). For example, cell (4, 5) moves from (-0.5, 6.5) to (-0.25, 7.0).
    ASSERT_EQ(f.solid.size(), 4u);
    EXPECT_EQ(f.solid[0].pos, (Vec3{-0.25f, 11.5f - 4.5f, 0.0f}));  // cell (4, 5)
    EXPECT_EQ(f.solid[1].pos, (Vec3{-1.25f, 11.5f - 5.5f, 0.0f}));  // cell (3, 6)
}

TEST(BoardInstances, GhostOnlyAboveTheLandingRow) {
    Fixture f;
    f.game.pieceActive = true;
    f.game.piece = {1, 0, 4, 3};  // O
    f.game.visualX = 4.0f;
    f.game.visualY = 2.6f;  // the ghost ignores the eased position
    f.build();
    const int landing = f.game.ghostRow();
    // The O at row 3 drops to row 20 and fills rows 20 and 21, hence y = -8.5 and -9.5.
    ASSERT_EQ(landing, 20);
    ASSERT_EQ(f.ghost.size(), 4u);
    for (const BlockInstance& b : f.ghost) {
        // Ghost cells carry 1 in params[0] and the piece type, 1, in params[3].
        EXPECT_EQ(b.params[0], 1.0f);
        EXPECT_EQ(b.params[3], 1.0f);
        EXPECT_EQ(b.color[3], 1.0f);
        EXPECT_TRUE(b.pos.y == -8.5f || b.pos.y == -9.5f);
    }
    EXPECT_EQ(f.ghost[0].pos, boardToWorld(4, 20));

    // Once the piece sits on its landing row, no ghost is built, while the piece's four cells
    // still are.
    f.game.piece.y = landing;
    f.build();
    EXPECT_TRUE(f.ghost.empty());
    EXPECT_EQ(f.solid.size(), 4u);
}

TEST(BoardInstances, PreviewsReadTheQueueInRange) {
    Fixture f;
    f.game.pieceActive = false;
    for (size_t n = 0; n <= 5; ++n) {
        f.game.queue.clear();
        for (size_t i = 0; i < n; ++i) f.game.queue.push_back(static_cast<int>(i));
        f.build();
        // Only the first three queued pieces get previews, so n = 5 still gives 12 instances.
        EXPECT_EQ(f.solid.size(), 4 * std::min<size_t>(n, 3)) << n << " queued";
    }
    // I, O, T: each preview centred on its slot, first at 0.62, the others at 0.5.
    const float slotY[3] = {7.2f, 4.0f, 0.8f};
    const float size[3] = {0.62f, 0.5f, 0.5f};
    for (int p = 0; p < 3; ++p) {
        Vec3 sum;
        for (int k = 0; k < 4; ++k) {
            const BlockInstance& b = f.solid[4 * p + k];
            sum = sum + b.pos;
            EXPECT_EQ(b.params[0], 3.0f);
            // The queue holds 0, 1, 2, ... so each preview's type equals its slot, and params[3]
            // matches both.
            EXPECT_EQ(b.params[3], static_cast<float>(p));
            // The scale is block size 0.9 times the slot's size: 0.558 for the first slot and 0.45
            // for the others.
            EXPECT_FLOAT_EQ(b.scale.x, 0.9f * size[p]);
        }
        // The I and O are symmetric, so their cells average to the centre.
        if (p < 2) expectNear(sum * 0.25f, Vec3{8.6f, slotY[p], 0.0f}, 1e-5f, "centre");
    }
    // The T spans three columns and two rows: its cells sit 0.25 cells off centre vertically.
    EXPECT_NEAR(f.solid[8].pos.y, 0.8f + 0.25f, 1e-5f);
    EXPECT_NEAR(f.solid[9].pos.x, 8.6f - 0.5f, 1e-5f);
}

TEST(BoardInstances, HoldPreviewDimmedWhileHoldUsed) {
    Fixture f;
    f.game.pieceActive = false;
    // A hold type of -1 gives no hold preview.
    f.game.holdType = -1;
    f.build();
    EXPECT_TRUE(f.solid.empty());

    f.game.holdType = 3;
    f.game.holdUsed = false;
    f.build();
    ASSERT_EQ(f.solid.size(), 4u);
    expectNear(colorOf(f.solid[0]), f.r.current.pieces[3], 1e-6f);
    Vec3 sum;
    for (const BlockInstance& b : f.solid) sum = sum + b.pos;
    // Hold preview cells centre at x = -8.6, mirroring the queue previews at 8.6.
    EXPECT_NEAR(sum.x * 0.25f, -8.6f, 1e-5f);

    f.game.holdUsed = true;
    // Dimming reads the blended scene's colour and scales it by 0.35, so (0.5, 0.4, 0.2) gives
    // (0.175, 0.14, 0.07).
    f.r.blended.pieces[3] = {0.5f, 0.4f, 0.2f};
    f.build();
    for (const BlockInstance& b : f.solid) {
        expectNear(colorOf(b), Vec3{0.175f, 0.14f, 0.07f}, 1e-6f);
        EXPECT_EQ(b.params[0], 3.0f);
    }
}

TEST(BoardInstances, HueShiftTurnsThePieceGhostAndPreviews) {
    Fixture f;
    f.game.pieceActive = true;
    f.game.piece = {5, 0, 3, 4};
    f.game.visualX = 3.0f;
    f.game.visualY = 4.0f;
    f.game.queue = {0, 1, 2};
    f.game.holdType = 6;
    f.game.holdUsed = false;
    f.game.cells[21][0].piece = 4;

    // Effect 10 turns the hue by 1.4 and effect 9 leaves it alone; the same checks run for both.
    for (int effect : {10, 9}) {
        f.r.blended.lockEffect = effect;
        f.build();
        const float turn = effect == 10 ? 1.4f : 0.0f;
        auto expected = [&](int type) {
            const Vec3 plain = f.r.current.pieces[type];
            return turn == 0.0f ? plain : turnHue(plain, turn);
        };
        // The count is one board cell, four piece cells, four hold cells and twelve cells for the
        // three queued previews.
        ASSERT_EQ(f.solid.size(), 1u + 4u + 4u + 12u);
        expectNear(colorOf(f.solid[0]), f.r.current.pieces[4], 1e-6f, "board cells never turn");
        for (size_t i = 1; i < f.solid.size(); ++i) {
            // params[3] holds each instance's piece type, which picks its expected colour.
            const int type = static_cast<int>(f.solid[i].params[3]);
            expectNear(colorOf(f.solid[i]), expected(type), 1e-6f, "piece and previews");
        }
        // The ghost turns with the active piece, type 5.
        for (const BlockInstance& b : f.ghost) expectNear(colorOf(b), expected(5), 1e-6f, "ghost");
    }

    // A dimmed hold preview keeps the plain dimmed colour.
    f.r.blended.lockEffect = 10;
    f.game.holdUsed = true;
    f.build();
    // solid[5] is the first hold cell, after the board cell and the four piece cells. Dimmed, it
    // is blended type 6 times 0.35, with no turn.
    expectNear(colorOf(f.solid[5]), f.r.blended.pieces[6] * 0.35f, 1e-6f);
}

TEST(BoardInstances, TurnHueKeepsLightnessAndChroma) {
    const Vec3 red{0.8f, 0.1f, 0.05f};
    expectNear(turnHue(red, 0.0f), red, 1e-5f);
    const Vec3 lab = linearRgbToOklab(red);
    const Vec3 turned = turnHue(red, 1.4f);
    const Vec3 lab2 = linearRgbToOklab(turned);
    // Oklab lightness (x) stays within 0.02, and the hue angle atan2(b, a) grows by about the 1.4
    // radians asked for.
    EXPECT_NEAR(lab2.x, lab.x, 0.02f);
    EXPECT_NEAR(std::atan2(lab2.z, lab2.y) - std::atan2(lab.z, lab.y), 1.4f, 0.05f);
    EXPECT_GT(turned.y, turned.x);  // red turned by 80 degrees leans to yellow-green
    // A turn out of the gamut is clamped at zero, never negative.
    const Vec3 far = turnHue(Vec3{0.0f, 0.0f, 1.0f}, 2.5f);
    EXPECT_GE(far.x, 0.0f);
    EXPECT_GE(far.y, 0.0f);
    EXPECT_GE(far.z, 0.0f);
}

TEST(BoardInstances, PlateInstancesNeedVisibleAlpha) {
    std::vector<BlockInstance> plate;
    const float faint[4] = {1.0f, 1.0f, 1.0f, 0.002f};
    pushPlateInstance(plate, {1, 2, 3}, {0.1f, 0.1f, 0.1f}, faint, 1.0f);
    // Alpha 0.002 is dropped while 0.0021 is kept, so the visibility cut lies between them.
    EXPECT_TRUE(plate.empty());
    const float seen[4] = {1.0f, 0.5f, 0.25f, 0.0021f};
    pushPlateInstance(plate, {1, 2, 3}, {0.1f, 0.2f, 0.3f}, seen, 0.4f);
    ASSERT_EQ(plate.size(), 1u);
    EXPECT_EQ(plate[0].pos, (Vec3{1, 2, 3}));
    EXPECT_EQ(plate[0].scale, (Vec3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(plate[0].color[3], 0.0021f);
    EXPECT_EQ(plate[0].params[0], 2.0f);
    EXPECT_EQ(plate[0].params[1], 0.0f);
    EXPECT_EQ(plate[0].params[2], 0.0f);
    // The last argument lands in params[3].
    EXPECT_EQ(plate[0].params[3], 0.4f);
}

TEST(BoardInstances, BlockColoursSwitchAsTheWipeFrontPasses) {
    Fixture f;
    // The previous scene paints every type red and the current one green, so each cell's colour
    // shows whether the front has reached it.
    f.r.previous.pieces.fill(Vec3{0.8f, 0.05f, 0.05f});
    f.r.current.pieces.fill(Vec3{0.05f, 0.7f, 0.1f});
    f.r.width = 320;
    f.r.height = 180;
    // Close enough for the bottom row to span the front's soft edge.
    f.r.viewProj = straightCamera(320.0f / 180.0f, 12.0f);
    // A wipe from left to right, half-way.
    f.r.wipe = true;
    f.r.wipeShape = 3;
    f.r.progress = 0.5f;
    f.r.mix = 0.5f;
    f.r.wipeFront = 0.675f;
    // This fills row 21, the bottom visible row, with ten cells of type 0.
    for (int c = 0; c < BOARD_COLUMNS; ++c) f.game.cells[21][c].piece = 0;
    f.build();
    ASSERT_EQ(f.solid.size(), 10u);
    int fresh = 0, old = 0;
    for (const BlockInstance& b : f.solid) {
        const float k = f.r.wipeMask(b.pos);
        // Each cell is the Oklab mix of the old and new colour, weighted by the wipe mask at its
        // position.
        expectNear(colorOf(b), mixOklab(f.r.previous.pieces[0], f.r.current.pieces[0], k), 1e-6f);
        if (k == 1.0f) ++fresh;
        if (k == 0.0f) ++old;
    }
    // The front has passed the left columns but not yet the right ones.
    EXPECT_GT(fresh, 0);
    EXPECT_GT(old, 0);
    // The leftmost cell has fully switched; the rightmost hasn't at all.
    expectNear(colorOf(f.solid[0]), f.r.current.pieces[0], 1e-6f);
    expectNear(colorOf(f.solid[9]), f.r.previous.pieces[0], 1e-6f);
}

TEST(ProjectToScreen, BeforeTheFirstFrameAndBehindTheCamera) {
    Renderer r;
    r.width = 320;
    r.height = 180;
    // While viewProj is still all zero, the point maps to the off-screen sentinel (-1000, -1000).
    EXPECT_EQ(r.projectToScreen({0.0f, 0.0f, 0.0f}), (Vec2{-1000.0f, -1000.0f}));

    r.viewProj = straightCamera(320.0f / 180.0f, 30.0f);
    const Vec2 centre = r.projectToScreen({0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(centre.x, 160.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 90.0f, 1e-4f);
    // Up in the world is up on the screen (smaller y), right is right.
    const Vec2 p = r.projectToScreen({1.0f, 1.0f, 0.0f});
    // At distance 30, the half height of 90 pixels covers 30 tan 22.5°, about 12.43 units, so one
    // unit is about 7.24 pixels.
    const float pixelsPerUnit = 90.0f / (30.0f * std::tan(22.5f * 3.14159265f / 180.0f));
    EXPECT_NEAR(p.x, 160.0f + pixelsPerUnit, 1e-3f);
    EXPECT_NEAR(p.y, 90.0f - pixelsPerUnit, 1e-3f);
    // Here w = 30 - z, so z = 31 gives w = -1 and z = 30 gives w = 0. Both map to the sentinel.
    EXPECT_EQ(r.projectToScreen({0.0f, 0.0f, 31.0f}), (Vec2{-1000.0f, -1000.0f}));
    EXPECT_EQ(r.projectToScreen({0.0f, 0.0f, 30.0f}), (Vec2{-1000.0f, -1000.0f}));
}
