// The exposure stage's arithmetic: read-back level, luminance of the read-back
// pixels, exposure target, legibility, and the composite's uniform values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/scene.h"
#include "renderer/frame.h"
#include "renderer/post.h"
#include "renderer/renderer.h"
#include "renderer/transitions.h"

namespace {

constexpr int BLOCKS_GLASS = 0;
constexpr int BLOCKS_NEON = 11;

// A width x height RGBA image of one grey level.
std::vector<float> greyImage(int width, int height, float level) {
    std::vector<float> rgba(static_cast<size_t>(width) * height * 4, level);
    return rgba;
}

void setPixel(std::vector<float>& rgba, int width, int x, int y, float r, float g, float b) {
    float* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

} // namespace

TEST(Post, ReadbackLevel) {
    // 1600 x 900: level 7, 12 x 7 pixels.
    const int level = readbackLevel(mipLevelCount(1600, 900));
    EXPECT_EQ(level, 7);
    EXPECT_EQ(1600 >> level, 12);
    EXPECT_EQ(900 >> level, 7);
    EXPECT_EQ(readbackLevel(mipLevelCount(8, 8)), 0);
    EXPECT_EQ(readbackLevel(mipLevelCount(1, 1)), 0);
    // Never more than 15 pixels on a side.
    for (int side : {16, 17, 31, 320, 1000, 4095, 4096}) {
        EXPECT_LT(side >> readbackLevel(mipLevelCount(side, 1)), 16) << side;
    }
}

TEST(Post, MeasureLuminanceSkipsNonFinitePixels) {
    // 10 x 2: columns 0..2 and 7..9 are sides (|u - 0.5| >= 0.23).
    std::vector<float> img = greyImage(10, 2, 0.5f);
    setPixel(img, 10, 0, 0, 1.0f, 1.0f, 1.0f);
    setPixel(img, 10, 4, 1, 2.0f, 2.0f, 2.0f);
    FrameLuminance lum = measureLuminance(img.data(), 10, 2);
    EXPECT_FLOAT_EQ(lum.mean, (18 * 0.5f + 1.0f + 2.0f) / 20.0f);
    EXPECT_FLOAT_EQ(lum.peak, 2.0f);
    EXPECT_FLOAT_EQ(lum.side, (11 * 0.5f + 1.0f) / 12.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    setPixel(img, 10, 9, 1, nan, 0.0f, 0.0f);
    setPixel(img, 10, 5, 0, inf, 1.0f, 1.0f);
    lum = measureLuminance(img.data(), 10, 2);
    EXPECT_FLOAT_EQ(lum.mean, (16 * 0.5f + 1.0f + 2.0f) / 18.0f);
    EXPECT_FLOAT_EQ(lum.peak, 2.0f);
    EXPECT_FLOAT_EQ(lum.side, (10 * 0.5f + 1.0f) / 11.0f);

    // Nothing finite at all: zeros, and the exposure state stays finite.
    std::vector<float> broken = greyImage(4, 4, nan);
    lum = measureLuminance(broken.data(), 4, 4);
    EXPECT_EQ(lum.mean, 0.0f);
    EXPECT_EQ(lum.peak, 0.0f);
    EXPECT_EQ(lum.side, 0.0f);
    Renderer r;
    r.setScene(Scene{}, false, 0, 0.0f, 0.0f);
    adaptToFrame(r, lum, 1.0f / 60.0f);
    EXPECT_TRUE(std::isfinite(r.autoExposure));
    EXPECT_TRUE(std::isfinite(r.sideLuma));
    EXPECT_TRUE(std::isfinite(r.legibility));
}

TEST(Post, ExposureTarget) {
    // All black: the largest exposure.
    EXPECT_EQ(exposureTarget(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
    // Mean 0.5 with a peak of 2 on a dark scene: 0.5.
    EXPECT_FLOAT_EQ(exposureTarget(0.5f, 2.0f, 0.0f, 0.0f), 0.5f);
    // pale 0.3 (paleS 0), mean 0.2: 0.14 x 1.3 / 0.2.
    EXPECT_FLOAT_EQ(exposureTarget(0.2f, 0.5f, 0.3f, 0.0f), 0.91f);
    // A peak holds the exposure near 0.8 / peak, but not below 0.6.
    EXPECT_FLOAT_EQ(exposureTarget(0.1f, 1.25f, 0.0f, 0.0f), 0.64f);
    EXPECT_FLOAT_EQ(exposureTarget(0.1f, 4.0f, 0.0f, 0.0f), 0.6f);
    // A fully pale scene aims higher: (0.14 + 0.61) / mean.
    EXPECT_FLOAT_EQ(exposureTarget(0.8f, 0.8f, 1.0f, 1.0f), 0.75f / 0.8f);
}

TEST(Post, ExposureAdaptsFasterWhenDarkening) {
    Renderer r;
    r.setScene(Scene{}, false, 0, 0.0f, 0.0f);
    r.autoExposure = 0.5f;
    adaptToFrame(r, FrameLuminance{}, 1.0f);  // black: rises towards 1 at rate 0.7
    EXPECT_FLOAT_EQ(r.autoExposure, 1.0f - 0.5f * std::exp(-0.7f));
    r.autoExposure = 1.0f;
    adaptToFrame(r, FrameLuminance{0.5f, 2.0f, 0.0f}, 1.0f);  // falls to 0.5 at rate 1.5
    EXPECT_FLOAT_EQ(r.autoExposure, 0.5f + 0.5f * std::exp(-1.5f));
}

TEST(Post, LegibilityFactors) {
    EXPECT_FLOAT_EQ(legibilityFactor(BLOCKS_GLASS, 0.2f), 0.72f);
    EXPECT_FLOAT_EQ(legibilityFactor(6, 0.5f), 0.65f);  // CRYSTAL
    const struct {
        int blocks;
        float factor;
    } rows[] = {{2, 1.0f},   {10, 1.0f},  {11, 1.0f}, {5, 0.35f}, {13, 0.35f}, {8, 0.6f},
                {24, 0.1f},  {32, 0.1f},  {30, 0.25f}, {1, 0.0f}, {41, 0.0f},  {99, 0.0f}};
    for (const auto& row : rows) {
        EXPECT_FLOAT_EQ(legibilityFactor(row.blocks, 0.7f), row.factor) << row.blocks;
    }
}

TEST(Post, LegibilityFollowsTheTransitionAndTheSides) {
    Renderer r;
    Scene glass;
    glass.blocks = BLOCKS_GLASS;
    glass.fill = 1.0f;
    Scene neon = glass;
    neon.blocks = BLOCKS_NEON;
    r.setScene(glass, false, 0, 0.0f, 0.0f);

    // Dark sides: b = 0, the target is 0 whatever the blocks.
    r.sideLuma = 0.0f;
    EXPECT_EQ(legibilityTarget(r, 0.0f), 0.0f);
    // Bright sides (b = 1): the opaque-looking glass asks 0.5, neon its factor 1.
    r.sideLuma = 0.3f;
    EXPECT_FLOAT_EQ(legibilityTarget(r, 0.0f), 0.5f);

    // GLASS at fill 1 to NEON: the factor moves with the smoothstep of progress.
    r.setScene(neon, false, 0, 1.0f, 0.0f);
    for (float p : {0.25f, 0.75f, 1.0f}) {
        r.progress = p;
        const float f = p * p * (3.0f - 2.0f * p);
        EXPECT_FLOAT_EQ(legibilityTarget(r, 0.0f), std::max(f, 0.5f)) << p;
    }
    // Pale scenes discount the side luminance.
    r.sideLuma = 0.15f;
    EXPECT_LT(legibilityTarget(r, 1.0f), legibilityTarget(r, 0.0f));

    r.legibility = 0.0f;
    adaptToFrame(r, FrameLuminance{0.3f, 0.3f, 0.15f}, 2.0f);
    EXPECT_GT(r.legibility, 0.0f);
    EXPECT_LT(r.legibility, 1.0f);
}

TEST(Post, CompositeUniforms) {
    Renderer r;
    r.width = 1600;
    r.height = 900;
    Scene s;
    s.exposure = 1.2f;
    s.saturation = 1.1f;
    s.bloom = 1.0f;
    s.vignette = 0.3f;
    s.accent = {1.0f, 0.0f, 0.0f};
    s.colB = {0.0f, 1.0f, 0.0f};
    r.setScene(s, false, 0, 0.0f, 0.0f);
    MusicLevels levels;
    advanceFrame(r, Game{}, levels, false, 0.0, 0.0f);

    CompositeUniforms u = makeCompositeUniforms(r, levels, 0.0, 0.7f);
    EXPECT_FLOAT_EQ(u.exposure, 1.2f);
    EXPECT_FLOAT_EQ(u.saturation, 1.1f);
    EXPECT_FLOAT_EQ(u.bloomStrength, (0.8f + 0.4f * 0.3f) * 0.22f);
    EXPECT_EQ(u.fade, 0.7f);
    EXPECT_EQ(u.invFront, -1.0f);  // no inversion front long after a change
    EXPECT_EQ(u.invert, 0.0f);
    // The board centre is the middle of the screen.
    EXPECT_NEAR(u.invCenter[0], 0.5f, 1e-3f);
    EXPECT_NEAR(u.invCenter[1], 0.5f, 0.03f);

    // Paused: 55 % exposure, 40 % saturation.
    r.dim = 1.0f;
    u = makeCompositeUniforms(r, levels, 0.0, 1.0f);
    EXPECT_FLOAT_EQ(u.exposure, 1.2f * 0.55f);
    EXPECT_FLOAT_EQ(u.saturation, 1.1f * 0.4f);

    // 0.35 s into the slow-motion look: front at 1.2, rim at 0.3 of its strength.
    r.slowMotionLook = true;
    r.slowMotionLookTime = 0.35f;
    u = makeCompositeUniforms(r, levels, 0.0, 1.0f);
    EXPECT_EQ(u.invert, 1.0f);
    EXPECT_FLOAT_EQ(u.invFront, 1.2f);
    EXPECT_FLOAT_EQ(u.invRim.x, std::pow(0.7f, 1.0f / 2.2f) * 0.3f);
    EXPECT_FLOAT_EQ(u.invRim.y, std::pow(0.3f, 1.0f / 2.2f) * 0.3f);
    EXPECT_EQ(u.invRim.z, 0.0f);
}
