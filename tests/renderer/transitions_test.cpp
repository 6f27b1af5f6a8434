// Scene transitions: the first call, the queue and the hurry, the wipe seeds,
// the advance, the wipe coordinate of every shape and the block wipe mask.
#include <gtest/gtest.h>

#include <cmath>

#include "game/random.h"
#include "game/scene.h"
#include "renderer/frame.h"
#include "renderer/renderer.h"
#include "renderer/transitions.h"

namespace {

Scene namedScene(int blocks, float pale) {
    Scene s;
    s.blocks = blocks;
    s.pale = pale;
    s.code = "scene " + std::to_string(blocks);
    return s;
}

} // namespace

TEST(Transitions, FirstCallShowsTheSceneAtOnce) {
    Renderer r;
    const Scene a = namedScene(3, 0.2f);
    r.setScene(a, true, 5, 4.0f, 1.0f);
    EXPECT_TRUE(r.hasScene);
    EXPECT_EQ(r.progress, 1.0f);
    EXPECT_EQ(r.current, a);
    EXPECT_EQ(r.previous, a);
    EXPECT_EQ(r.blended, a);
    // No transition values, no flash, nothing drawn from the generator.
    EXPECT_FALSE(r.wipe);
    EXPECT_EQ(r.flash, 0.0f);
    EXPECT_EQ(r.duration, 1.0f);
    EXPECT_EQ(r.rng, RENDERER_RNG_START);
}

TEST(Transitions, QueuedSceneHurriesTheRunningOne) {
    Renderer r;
    const Scene a = namedScene(0, 0.0f), b = namedScene(1, 0.0f), c = namedScene(2, 0.0f),
                d = namedScene(3, 0.0f);
    r.setScene(a, false, 0, 1.0f, 0.0f);
    r.setScene(b, true, 3, 4.5f, 0.4f);
    EXPECT_EQ(r.progress, 0.0f);
    EXPECT_EQ(r.duration, 4.5f);
    EXPECT_TRUE(r.wipe);
    EXPECT_EQ(r.wipeShape, 3);
    EXPECT_EQ(r.previous, a);
    EXPECT_EQ(r.current, b);
    EXPECT_FLOAT_EQ(r.flash, 0.4f);

    advanceTransition(r, 0.9f);  // progress 0.2
    ASSERT_FLOAT_EQ(r.progress, 0.2f);
    r.setScene(c, false, 1, 2.0f, 0.0f);
    // The remaining 3.6 s shrink to 1.5 s; progress stays.
    EXPECT_FLOAT_EQ(r.duration, 1.875f);
    EXPECT_FLOAT_EQ(r.progress, 0.2f);
    EXPECT_TRUE(r.hasPending);
    EXPECT_EQ(r.pending, c);
    EXPECT_EQ(r.current, b);

    // A second call replaces the queued scene and keeps the cap; a short one keeps its wipe.
    r.setScene(d, true, 7, 0.03f, 0.8f);
    EXPECT_FLOAT_EQ(r.duration, 1.875f);
    EXPECT_EQ(r.pending, d);
    EXPECT_FLOAT_EQ(r.pendingDuration, 0.03f);
    EXPECT_TRUE(r.pendingWipe);
    EXPECT_EQ(r.pendingWipeShape, 7);

    // The running one ends within 1.5 s, and the queued one starts in that frame.
    advanceTransition(r, 1.49f);
    EXPECT_LT(r.progress, 1.0f);
    EXPECT_EQ(r.current, b);
    advanceTransition(r, 0.02f);
    EXPECT_FALSE(r.hasPending);
    EXPECT_EQ(r.previous, b);
    EXPECT_EQ(r.current, d);
    EXPECT_EQ(r.progress, 0.0f);
    EXPECT_EQ(r.mix, 0.0f);
    EXPECT_EQ(r.blended.code, b.code);
    EXPECT_FLOAT_EQ(r.duration, 0.03f);
    EXPECT_TRUE(r.wipe);
    EXPECT_EQ(r.wipeShape, 7);
    EXPECT_EQ(r.strength, 0.8f);
    EXPECT_GE(r.flash, 0.8f);
}

TEST(Transitions, ShortCallsNeverWipeAndDurationsHaveAFloor) {
    Renderer r;
    r.setScene(namedScene(0, 0.0f), false, 0, 1.0f, 0.0f);
    r.setScene(namedScene(1, 0.0f), true, 4, 0.03f, 0.0f);
    EXPECT_FALSE(r.wipe);
    EXPECT_FLOAT_EQ(r.duration, 0.03f);
    advanceTransition(r, 1.0f);
    r.setScene(namedScene(2, 0.0f), true, 4, 0.0f, 0.0f);
    EXPECT_EQ(r.duration, 0.01f);
    advanceTransition(r, 0.005f);
    EXPECT_FLOAT_EQ(r.progress, 0.5f);
}

TEST(Transitions, WipeSeedsFollowTheRenderersOwnStream) {
    Renderer r;
    r.setScene(namedScene(0, 0.0f), false, 0, 1.0f, 0.0f);
    r.setScene(namedScene(1, 0.0f), true, 0, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(r.wipeSeed, 1.5829086f);
    advanceTransition(r, 1.0f);
    r.setScene(namedScene(2, 0.0f), true, 0, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(r.wipeSeed, 66.399419f);
    // A queued start draws too.
    r.setScene(namedScene(3, 0.0f), true, 0, 1.0f, 0.0f);
    uint64_t expected = r.rng;
    const float third = 100.0f * rng::uniform(expected);
    advanceTransition(r, 1.0f);
    EXPECT_FLOAT_EQ(r.wipeSeed, third);
}

TEST(Transitions, AdvanceBlendsWithTheEasedMix) {
    Renderer r;
    r.setScene(namedScene(0, 0.0f), false, 0, 1.0f, 0.0f);
    r.setScene(namedScene(1, 1.0f), false, 0, 2.0f, 0.0f);
    advanceTransition(r, 0.5f);  // progress 0.25
    const float mix = 0.25f * 0.25f * (3.0f - 0.5f);
    EXPECT_FLOAT_EQ(r.mix, mix);
    EXPECT_FLOAT_EQ(r.wipeFront, 1.35f * mix);
    EXPECT_FLOAT_EQ(r.blended.pale, mix);
    EXPECT_EQ(r.blended.blocks, 0);  // discrete values switch at 0.5
    advanceTransition(r, 5.0f);
    EXPECT_EQ(r.progress, 1.0f);
    EXPECT_EQ(r.mix, 1.0f);
    EXPECT_EQ(r.blended.blocks, 1);
}

TEST(Transitions, WipeCoordOfEveryShape) {
    // Aspect 2, noise 0.3; values worked out by hand from each shape's rule.
    struct Case {
        int shape;
        float x, y;
        float expected;
    };
    const float r5 = 1.0f / std::sqrt(5.0f);  // radial of (0.5, 0) at aspect 2
    const Case cases[] = {
        {0, 0.5f, 0.0f, r5},
        {0, 0.0f, 0.0f, 0.0f},
        {1, 0.0f, -0.5f, 0.25f},
        {2, 0.0f, -0.5f, 0.75f},
        {3, -0.5f, 0.0f, 0.25f},
        {4, -0.5f, 0.0f, 0.75f},
        {5, 0.5f, 0.0f, 1.0f - r5},
        {6, -0.5f, 0.9f, 0.5f},
        {7, 0.8f, -0.8f, 0.3f},
        {8, 0.2f, 0.6f, 0.7f},
        {9, -1.0f, 0.0f, 0.4f * 2.0f * r5},          // the sweep starts at the left
        {9, 0.0f, 1.0f, 0.6f * 0.75f + 0.4f * r5},  // a quarter turn later
        {10, 0.5f, -0.3f, 0.4f},
        {11, 0.0f, 0.0f, 0.5f},
        {12, 0.0f, 0.0f, 0.425f + 0.075f * (1.0f + std::sin(1.0f))},
        {13, 0.7f, 0.5f, 0.35f * 0.5f + 0.65f * 0.625f},
        {14, 0.625f, 0.7f, 0.35f * 0.5f + 0.65f * 0.65625f},
        {15, 0.5f, 0.0f, r5},
        {16, 0.3f, -0.8f, 0.3f},
        {17, 0.5f, 0.1f, 0.28f},
        {18, 0.1f, 0.1f, 0.045f},
        {18, -0.1f, 0.1f, 0.545f},  // floored modulo: -1 mod 2 = 1
        {19, -1.0f, -1.0f, 0.0f},
        {19, 1.0f, 1.0f, 1.0f},
        {20, 0.3f, -0.6f, 0.6f},
        {21, 0.0f, 0.0f, 0.21f},  // the cell hash of (0, 0) is 0
        {22, 0.0f, 0.2f, 0.165f + 0.45f * 0.6f},
        {23, 0.5f, 0.0f, 0.165f + 0.45f * r5},
        {24, 0.1f, 0.9f, 0.3f},
        {25, 0.5f, 0.0f, r5},  // unknown shapes grow from the centre
        {-1, 0.5f, 0.0f, r5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(wipeCoord({c.x, c.y}, 2.0f, 0.3f, c.shape), c.expected, 1e-5f)
            << "shape " << c.shape << " at (" << c.x << ", " << c.y << ")";
    }
    // Clamped to 0..1.
    EXPECT_EQ(wipeCoord({0, 0}, 1.0f, 1.7f, 7), 1.0f);
    EXPECT_EQ(wipeCoord({0, 0}, 1.0f, -0.2f, 24), 0.0f);
    const float quarter = 3.14159265f / 18.0f;  // sin 9x = 1 at the top
    EXPECT_LE(wipeCoord({quarter, 1.0f}, 1.0f, 0.0f, 11), 1.0f);
}

TEST(Transitions, WipeMaskSwitchesBlocksWithTheFront) {
    Renderer r;
    r.width = 320;
    r.height = 180;
    r.setScene(namedScene(0, 0.0f), false, 0, 1.0f, 0.0f);
    // No wipe running: the mix.
    EXPECT_EQ(r.wipeMask({1, 2, 0}), 1.0f);
    r.setScene(namedScene(1, 0.0f), false, 0, 2.0f, 0.0f);
    advanceFrame(r, Game{}, MusicLevels{}, false, 0.0, 0.5f);
    EXPECT_EQ(r.wipeMask({1, 2, 0}), r.mix);

    // The noise dissolve switches every block at once, at d = 0.5.
    advanceTransition(r, 2.0f);
    r.setScene(namedScene(2, 0.0f), true, 7, 4.0f, 0.0f);
    bool sawOld = false, sawNew = false;
    for (int frame = 0; frame < 240; ++frame) {
        advanceFrame(r, Game{}, MusicLevels{}, false, 0.0, 1.0f / 60.0f);
        if (r.progress >= 1.0f) break;
        for (Vec3 p : {Vec3{-4.5f, 9.5f, 0}, Vec3{0, 0, 0}, Vec3{4.5f, -9.5f, 0}}) {
            const float k = r.wipeMask(p);
            if (r.wipeFront <= 0.5f) {
                EXPECT_EQ(k, 0.0f);
                sawOld = true;
            } else if (r.wipeFront >= 0.85f) {
                EXPECT_EQ(k, 1.0f);
                sawNew = true;
            }
        }
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);

    // A front rising from the bottom reaches the bottom row first.
    advanceTransition(r, 10.0f);
    ASSERT_FALSE(r.hasPending);
    r.setScene(namedScene(3, 0.0f), true, 1, 4.0f, 0.0f);
    for (int frame = 0; frame < 90; ++frame) {
        advanceFrame(r, Game{}, MusicLevels{}, false, 0.0, 1.0f / 60.0f);
    }
    EXPECT_GT(r.wipeMask({0, -9.5f, 0}), r.wipeMask({0, 9.5f, 0}));
}
