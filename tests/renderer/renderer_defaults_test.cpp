// The renderer record before any GL call: its defaults and the particle seeds.
#include <gtest/gtest.h>

#include "renderer/renderer.h"

// Only plain member defaults are checked here. No GL context exists, so every GL object name stays
// 0 until init creates it.
TEST(RendererDefaults, ConstructedWithoutAContext) {
    Renderer r;
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.height, 1);
    EXPECT_EQ(r.samples, 4);
    EXPECT_EQ(r.mipLevels, 1);
    EXPECT_EQ(r.bgProgram, 0u);
    EXPECT_EQ(r.textProgram, 0u);
    EXPECT_EQ(r.msaaFbo, 0u);
    EXPECT_EQ(r.cubeMesh.vao, 0u);
    EXPECT_EQ(r.shapeMesh.count, 0);
    EXPECT_EQ(r.builtExponent, -1.0f);
    EXPECT_EQ(r.builtShape, 0);
    for (int i = 0; i < BLOOM_LEVELS; ++i) {
        EXPECT_EQ(r.bloomFbo[i], 0u);
        EXPECT_EQ(r.bloomWidth[i], 0);
    }
    EXPECT_EQ(r.rng, 0x22118258a9d111a0ull);
    EXPECT_EQ(r.slowMotionLookTime, 10.0f);
    EXPECT_FALSE(r.slowMotionLook);
    EXPECT_EQ(r.lastSlowMotionFx, -1);
    EXPECT_EQ(r.lastClearFx, -1);
    EXPECT_EQ(r.forcedSlowMotionFx, -1);
    EXPECT_EQ(r.forcedClearFx, -1);
    EXPECT_EQ(r.slowMotionFxSeed, 1u);
    EXPECT_EQ(r.progress, 1.0f);
    EXPECT_EQ(r.duration, 1.0f);
    EXPECT_EQ(r.pendingDuration, 1.0f);
    EXPECT_EQ(r.mix, 1.0f);
    EXPECT_FALSE(r.hasScene);
    EXPECT_FALSE(r.hasPending);
    EXPECT_EQ(r.lockAge, 99.0f);
    EXPECT_EQ(r.lockCenter[0], 0.0f);
    EXPECT_EQ(r.autoExposure, 1.0f);
    EXPECT_EQ(r.dim, 0.0f);
    EXPECT_FALSE(r.gameOverDim);
    EXPECT_EQ(r.camPos, Vec3{});
    EXPECT_EQ(r.current, Scene{});
    EXPECT_EQ(r.pending, Scene{});
}

// Two calls give equal vectors, so the seeds come from a fixed start rather than from anything
// that changes per run. The four leading values fix that start, and the loop keeps every value in
// [0, 1).
TEST(RendererDefaults, ParticleSeedsAreFixedUniformFloats) {
    std::vector<float> seeds = makeParticleSeeds();
    ASSERT_EQ(seeds.size(), 104000u);
    EXPECT_FLOAT_EQ(seeds[0], 0.45083439f);
    EXPECT_FLOAT_EQ(seeds[1], 0.30970806f);
    EXPECT_FLOAT_EQ(seeds[2], 0.51595110f);
    EXPECT_FLOAT_EQ(seeds[3], 0.63342953f);
    for (float s : seeds) {
        ASSERT_GE(s, 0.0f);
        ASSERT_LT(s, 1.0f);
    }
    EXPECT_EQ(seeds, makeParticleSeeds());
}

// Every expected count equals floor(log2 of the larger side) + 1. For example, 1600 gives 10 + 1 =
// 11 and 500 gives 8 + 1 = 9, while 1024 against 1023 shows the step at a power of two.
TEST(RendererDefaults, MipLevelCount) {
    EXPECT_EQ(mipLevelCount(1600, 900), 11);
    EXPECT_EQ(mipLevelCount(1, 500), 9);
    EXPECT_EQ(mipLevelCount(3, 1), 2);
    EXPECT_EQ(mipLevelCount(1, 1), 1);
    EXPECT_EQ(mipLevelCount(1024, 1), 11);
    EXPECT_EQ(mipLevelCount(1023, 1), 10);
}
