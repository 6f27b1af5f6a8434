/*
 * Checks the Oklab and Oklch colour helpers and the palettes that scene codes expand into. toLch
 * turns a linear RGB colour into Oklab lightness, chroma and hue angle, so each test can state its
 * rule in perceptual terms, and wrap folds a hue into one turn. scenesOfMood expands many codes of
 * one mood into Scene values, whose piece and accent colours the palette tests check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/color.h"
#include "game/scene.h"

namespace {

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

struct Lch {
    float L, c, h;
};

// Chroma is the length of the (a, b) pair and hue its atan2 angle, so the hue comes back in (-π,
// π].
Lch toLch(Vec3 rgb) {
    Vec3 lab = linearRgbToOklab(rgb);
    return {lab.x, std::hypot(lab.y, lab.z), std::atan2(lab.z, lab.y)};
}

// fmod keeps the sign of h, so a negative result is lifted by one turn: -0.5 gives about 5.783.
float wrap(float h) {
    float w = std::fmod(h, TWO_PI);
    return w < 0 ? w + TWO_PI : w;
}

// Scenes of one mood over every palette and a spread of hues and block values.
std::vector<Scene> scenesOfMood(int mood) {
    std::vector<Scene> scenes;
    // 28 palettes times 12 even hues give 336 scenes; the blocks field follows the hue as 0 to 11.
    for (int palette = 0; palette < 28; ++palette) {
        for (int hue = 0; hue < 24; hue += 2) {
            SceneCode code;
            code[FIELD_MOOD] = mood;
            code[FIELD_PALETTE] = palette;
            code[FIELD_HUE] = hue;
            code[FIELD_BLOCKS] = hue / 2;
            scenes.push_back(expandScene(code));
        }
    }
    return scenes;
}

TEST(Color, GamutFit) {
    // Lightness 1.2 lies above the gamut: the result is a grey of 1.728, which is 1.2 cubed, with
    // the chroma dropped.
    const Vec3 grey = oklchToLinearRgb(1.2f, 0.5f, 1.0f);
    EXPECT_NEAR(grey.x, 1.728f, 1e-5f);
    EXPECT_EQ(grey.x, grey.y);
    EXPECT_EQ(grey.x, grey.z);
    // With chroma 0 the same lightness comes back as exactly 1 in each channel, unlike the 1.728
    // grey above.
    EXPECT_EQ(oklchToLinearRgb(1.2f, 0.0f, 1.0f), (Vec3{1.0f, 1.0f, 1.0f}));

    // Far outside the gamut: same lightness and hue, chroma cut by powers of 0.88.
    for (float h : {0.3f, 2.0f, 4.5f}) {
        const Vec3 rgb = oklchToLinearRgb(0.5f, 0.5f, h);
        for (float v : {rgb.x, rgb.y, rgb.z}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
        const Lch lch = toLch(rgb);
        EXPECT_NEAR(lch.L, 0.5f, 1e-3f);
        // remainder folds the hue difference into [-π, π], so hues a whole turn apart compare
        // equal.
        EXPECT_NEAR(std::remainder(lch.h - h, TWO_PI), 0.0f, 1e-2f);
        EXPECT_LT(lch.c, 0.5f);
        // Counts the 0.88 cuts: a chroma of 0.5 × 0.88³ ≈ 0.3407 gives 3.
        const float steps = std::log(lch.c / 0.5f) / std::log(0.88f);
        EXPECT_NEAR(steps, std::round(steps), 0.05f) << h;
    }
}

TEST(Color, MixOklab) {
    const Vec3 a{2.0f, -1.0f, 0.5f}, b{0.1f, 0.2f, 0.3f};
    // The mix parameter is clamped: 0 or below returns a exactly, 1 or above returns b exactly.
    for (float t : {0.0f, -1.0f}) EXPECT_EQ(mixOklab(a, b, t), a);
    for (float t : {1.0f, 2.0f}) EXPECT_EQ(mixOklab(a, b, t), b);

    const Vec3 red{1, 0, 0}, green{0, 1, 0};
    const Vec3 mid = mixOklab(red, green, 0.5f);
    EXPECT_GE(mid.x, 0.0f);
    EXPECT_GE(mid.y, 0.0f);
    EXPECT_GE(mid.z, 0.0f);
    EXPECT_GT(mid.x, 0.2f);  // yellowish
    EXPECT_GT(mid.y, 0.2f);
    EXPECT_LT(mid.z, 0.1f);
    // The lightness is mixed in Lab: halfway between the ends'.
    EXPECT_NEAR(toLch(mid).L, (toLch(red).L + toLch(green).L) / 2, 1e-4f);
}

TEST(Color, PaletteIsFixedByTheSceneFields) {
    SceneCode code;
    code[FIELD_PALETTE] = 13;
    Scene scene = expandScene(code);
    const Scene first = scene;
    // A hue shift of 0 leaves the scene unchanged; 0.7 changes the piece colours and is kept in
    // hueShift.
    buildPalette(scene, 0.0f);
    EXPECT_EQ(scene, first);
    buildPalette(scene, 0.7f);
    EXPECT_NE(scene.pieces, first.pieces);
    EXPECT_EQ(scene.hueShift, 0.7f);
}

TEST(Color, PaleKeepsDarkPieceColoursOutOfTheYellowBand) {
    int dark = 0;
    for (const Scene& scene : scenesOfMood(MOOD_PALE)) {
        EXPECT_EQ(scene.pale, 1.0f);
        for (const Vec3& piece : scene.pieces) {
            const Lch lch = toLch(piece);
            // Only dark, coloured pieces are checked; light ones and near-greys are skipped.
            if (lch.L > 0.699f || lch.c < 0.01f) continue;
            ++dark;
            const float w = wrap(lch.h);
            EXPECT_FALSE(w > 0.951f && w < 2.099f) << scene.code << " hue " << w;
        }
    }
    // Guards against the check above passing because too few colours were looked at.
    EXPECT_GT(dark, 100);
}

TEST(Color, NightAndDuskLiftYellowPieceColours) {
    int yellow = 0;
    for (int mood : {MOOD_NIGHT, MOOD_DUSK}) {
        for (const Scene& scene : scenesOfMood(mood)) {
            for (const Vec3& piece : scene.pieces) {
                const Lch lch = toLch(piece);
                if (lch.c < 0.02f) continue;
                // The weight is 1 at hue 1.85 and falls to 0 at 0.7 either side: hue 2.2 gives
                // 0.5, so the lightness must reach 0.80.
                const float g = std::max(1.0f - std::fabs(std::remainder(lch.h - 1.85f, TWO_PI)) / 0.7f, 0.0f);
                if (g > 0.5f) ++yellow;
                EXPECT_GE(lch.L, 0.68f + 0.24f * g - 1e-3f) << scene.code;
            }
        }
    }
    EXPECT_GT(yellow, 50);
}

TEST(Color, InkAndAccentKeepsTheAccentOnTheBaseHue) {
    for (int mood = 0; mood < 4; ++mood) {
        for (int hue = 0; hue < 24; ++hue) {
            SceneCode code;
            code[FIELD_MOOD] = mood;
            code[FIELD_PALETTE] = 7;
            code[FIELD_HUE] = hue;
            const Scene scene = expandScene(code);
            const Lch accent = toLch(scene.accent);
            // The accent's hue must equal the scene's base hue, within 2e-3, up to a whole turn.
            EXPECT_NEAR(std::remainder(accent.h - scene.hue, TWO_PI), 0.0f, 2e-3f) << scene.code;
        }
    }
}

} // namespace
