// The frame's steps without GL: music levels, mesh upkeep, dimming, clocks
// and decays, the block uniforms and the block draws.
#include <gtest/gtest.h>

#include <cmath>

#include "game/scene.h"
#include "game/scene_code.h"
#include "renderer/frame.h"
#include "renderer/renderer.h"

namespace {

constexpr int SHAPE_ROUNDED = 1;
constexpr int SHAPE_ORB = 2;

Scene shapedScene(int shape) {
    Scene s;
    s.shape = shape;
    s.roundness = 4.0f;
    s.shapeExponent = shapeExponent(shape, s.roundness);
    return s;
}

// Runs a 2 s transition from a to b at 60 frames per second, keeping the mesh
// state as the frame does; returns the number of rebuilds.
int rebuildsDuring(const Scene& a, const Scene& b, float* mixAtRebuild = nullptr) {
    Renderer r;
    r.setScene(a, false, 0, 0.0f, 0.0f);
    advanceFrame(r, Game{}, MusicLevels{}, false, 0.0, 0.0f);
    MeshUpkeep first = meshUpkeep(r.builtShape, r.builtExponent, r.blended.shape,
                                  r.blended.shapeExponent);
    r.builtShape = first.shape;
    r.builtExponent = r.blended.shapeExponent;
    r.setScene(b, false, 0, 2.0f, 0.0f);
    int rebuilds = 0;
    for (int frame = 0; frame < 125; ++frame) {
        advanceFrame(r, Game{}, MusicLevels{}, false, frame / 60.0, 1.0f / 60.0f);
        const MeshUpkeep m = meshUpkeep(r.builtShape, r.builtExponent, r.blended.shape,
                                        r.blended.shapeExponent);
        if (!m.rebuild) continue;
        ++rebuilds;
        r.builtShape = m.shape;
        r.builtExponent = r.blended.shapeExponent;
        if (mixAtRebuild != nullptr) *mixAtRebuild = r.mix;
    }
    return rebuilds;
}

} // namespace

TEST(FrameSteps, MusicLevelDefaults) {
    const MusicLevels levels;
    for (int slot = 0; slot < music_slot::COUNT; ++slot) {
        float expected = 0.0f;
        if (slot == 21) expected = 0.3f;
        if (slot >= 24 && slot <= 27) expected = 1.0f;
        if (slot == 28) expected = 0.5f;
        EXPECT_EQ(levels[slot], expected) << "slot " << slot;
    }
}

TEST(FrameSteps, MeshUpkeepRules) {
    // Profile shapes: only a shape change rebuilds.
    EXPECT_TRUE(meshUpkeep(0, 24.0f, 9, 5.0f).rebuild);
    EXPECT_EQ(meshUpkeep(0, 24.0f, 9, 5.0f).shape, 9);
    EXPECT_FALSE(meshUpkeep(9, 24.0f, 9, 5.0f).rebuild);
    // Back to a superellipsoid: always, as shape 0.
    const MeshUpkeep back = meshUpkeep(9, 4.0f, 1, 4.0f);
    EXPECT_TRUE(back.rebuild);
    EXPECT_EQ(back.shape, 0);
    // Superellipsoids: a drift above 0.2 % of the exponent.
    EXPECT_FALSE(meshUpkeep(0, 24.0f, 1, 24.04f).rebuild);
    EXPECT_TRUE(meshUpkeep(0, 24.0f, 1, 24.06f).rebuild);
    EXPECT_TRUE(meshUpkeep(0, 24.0f, 3, 23.94f).rebuild);
    EXPECT_FALSE(meshUpkeep(0, 24.0f, 0, 24.0f).rebuild);
}

TEST(FrameSteps, MeshFollowsTheTransition) {
    // ROUNDED to ORB: the exponent drifts and the mesh follows on most frames.
    EXPECT_GT(rebuildsDuring(shapedScene(SHAPE_ROUNDED), shapedScene(SHAPE_ORB)), 60);
    // Two profile shapes: once, when the blended shape switches at mix 0.5.
    float mix = -1.0f;
    EXPECT_EQ(rebuildsDuring(shapedScene(5), shapedScene(9), &mix), 1);
    EXPECT_GE(mix, 0.5f);
    EXPECT_LT(mix, 0.55f);
    // The same scene: never.
    EXPECT_EQ(rebuildsDuring(shapedScene(SHAPE_ORB), shapedScene(SHAPE_ORB)), 0);
}

TEST(FrameSteps, DimmingRates) {
    // Frozen: towards 1 at rate 4.
    EXPECT_FLOAT_EQ(stepDim(0.0f, true, false, 0.25f), 1.0f - std::exp(-1.0f));
    // Running: back towards 0 at rate 1.5, or to 0.6 with game-over dimming.
    EXPECT_FLOAT_EQ(stepDim(1.0f, false, false, 0.5f), std::exp(-0.75f));
    EXPECT_FLOAT_EQ(stepDim(1.0f, false, true, 0.5f), 0.6f + 0.4f * std::exp(-0.75f));
    EXPECT_FLOAT_EQ(stepDim(0.0f, false, true, 0.5f), 0.6f - 0.6f * std::exp(-0.75f));
    EXPECT_EQ(stepDim(0.3f, false, false, 0.0f), 0.3f);
}

TEST(FrameSteps, FrozenFramesStopTheClocksButNotTheDecays) {
    Renderer r;
    r.setScene(Scene{}, false, 0, 0.0f, 0.0f);
    MusicLevels levels;
    levels[music_slot::ENERGY] = 1.0f;
    levels[music_slot::INTENSITY] = 1.0f;
    levels[music_slot::MOOD_MOTION] = 2.0f;
    r.flash = 1.0f;
    r.boardGlow = 1.0f;
    r.clearFlash = 1.0f;

    advanceFrame(r, Game{}, levels, true, 0.0, 0.5f);
    EXPECT_EQ(r.particleClock, 0.0f);
    EXPECT_EQ(r.rayClock, 0.0f);
    EXPECT_EQ(r.surfClock, 0.0f);
    EXPECT_FLOAT_EQ(r.flash, std::exp(-0.45f));
    EXPECT_FLOAT_EQ(r.boardGlow, std::exp(-0.6f));
    EXPECT_FLOAT_EQ(r.clearFlash, std::exp(-0.25f));
    EXPECT_FLOAT_EQ(r.lockAge, 99.5f);
    EXPECT_FLOAT_EQ(r.slowMotionLookTime, 10.5f);
    EXPECT_GT(r.dim, 0.8f);

    // Running, with the slow-motion level at 0.5 and the overlay on: the
    // effect update first moves the level toward 1, and the clocks then run
    // at the speed of the new level.
    r.slowMotionLevel = 0.5f;
    r.slowMotionFxOn = true;
    advanceFrame(r, Game{}, levels, false, 0.0, 0.5f);
    const float level = 1.0f - 0.5f * std::exp(-2.5f * 0.5f);
    EXPECT_FLOAT_EQ(r.slowMotionLevel, level);
    const float effectDt = 0.5f * (1.0f - 0.7f * level);
    EXPECT_FLOAT_EQ(r.particleClock, effectDt * 1.4f * 2.0f * 1.45f);
    EXPECT_FLOAT_EQ(r.rayClock, effectDt * 0.6f);
    EXPECT_FLOAT_EQ(r.surfClock, effectDt * 1.2f * 1.2f);
}

TEST(FrameSteps, BlockUniforms) {
    Renderer r;
    Scene a;
    a.blocks = 11;
    a.backgroundParams[3] = 0.5f;
    a.emissive = 2.0f;
    a.beatReact = 0.5f;
    Scene b = a;
    b.pale = 1.0f;
    r.setScene(a, false, 0, 0.0f, 0.0f);
    r.setScene(b, false, 0, 2.0f, 0.0f);
    MusicLevels levels;
    levels[music_slot::ENERGY] = 0.8f;
    levels[music_slot::ACCENT] = 0.6f;
    advanceFrame(r, Game{}, levels, false, 3.0, 0.5f);
    BlockUniforms u = makeBlockUniforms(r, levels, 3.0);
    // The same BLOCKS value on both sides: no crossfade even mid-transition.
    EXPECT_EQ(u.styleMix, 1.0f);
    EXPECT_FLOAT_EQ(u.emissive, 2.0f * 1.2f);
    EXPECT_FLOAT_EQ(u.beat, 0.3f);
    EXPECT_FLOAT_EQ(u.pale, paleFactor(r.blended.pale));
    EXPECT_FLOAT_EQ(u.lightDir.x, 0.0f);
    EXPECT_FLOAT_EQ(u.lightDir.y, 0.9f / std::sqrt(0.9f * 0.9f + 0.7f * 0.7f));
    EXPECT_EQ(u.viewProj, r.viewProj);

    r.current.blocks = 2;
    u = makeBlockUniforms(r, levels, 3.0);
    EXPECT_EQ(u.styleA, 11);
    EXPECT_EQ(u.styleB, 2);
    EXPECT_EQ(u.styleMix, r.mix);
}

TEST(FrameSteps, BlockDrawsInOrderWithTheirState) {
    using D = BlockDraw;
    constexpr auto PLATE = D::List::Plate, SOLID = D::List::Solid, GHOST = D::List::Ghost;
    constexpr auto CUBE = D::Mesh::Cube, SHAPE = D::Mesh::Shape;
    constexpr auto PREMULTIPLIED = D::Blend::Premultiplied, ALPHA = D::Blend::Alpha;
    // The backplate alone (premultiplied, no depth writes, no culling, cube);
    // the solid list (alpha blending, depth writes, back faces culled, shape);
    // the ghost list (alpha blending, no depth writes, no culling, shape); the
    // rest of the plate list (premultiplied, no depth writes, cube).
    struct Case {
        size_t plate, solid, ghost;
        D draws[4];
    };
    const Case cases[] = {
        {5, 30, 4,
         {{PLATE, 0, 1, CUBE, PREMULTIPLIED, false, false},
          {SOLID, 0, 30, SHAPE, ALPHA, true, true},
          {GHOST, 0, 4, SHAPE, ALPHA, false, false},
          {PLATE, 1, 4, CUBE, PREMULTIPLIED, false, false}}},
        {1, 12, 0,
         {{PLATE, 0, 1, CUBE, PREMULTIPLIED, false, false},
          {SOLID, 0, 12, SHAPE, ALPHA, true, true},
          {GHOST, 0, 0, SHAPE, ALPHA, false, false},
          {PLATE, 1, 0, CUBE, PREMULTIPLIED, false, false}}},
        {0, 0, 2,
         {{PLATE, 0, 0, CUBE, PREMULTIPLIED, false, false},
          {SOLID, 0, 0, SHAPE, ALPHA, true, true},
          {GHOST, 0, 2, SHAPE, ALPHA, false, false},
          {PLATE, 0, 0, CUBE, PREMULTIPLIED, false, false}}},
    };
    for (const Case& c : cases) {
        const std::array<D, 4> draws = blockDraws(c.plate, c.solid, c.ghost);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "lists " << c.plate << ", " << c.solid << ", " << c.ghost
                                            << ", draw " << i);
            const D& got = draws[i];
            const D& want = c.draws[i];
            EXPECT_EQ(got.list, want.list);
            EXPECT_EQ(got.first, want.first);
            EXPECT_EQ(got.count, want.count);
            EXPECT_EQ(got.mesh, want.mesh);
            EXPECT_EQ(got.blend, want.blend);
            EXPECT_EQ(got.depthWrite, want.depthWrite);
            EXPECT_EQ(got.cullBack, want.cullBack);
        }
    }
}
