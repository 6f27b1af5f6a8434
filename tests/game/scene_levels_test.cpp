/*
 * Checks sceneForLevel and lerpScenes. Level 1 returns the base scene unchanged. Level 0 and below
 * give a calm scene with at most one thinner layer, and level 2 gives a peak scene with two
 * distinct layers, where the amount changes only chroma and colours. Interpolation switches
 * discrete fields at the midpoint and blends numeric ones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/scene_levels.h"

namespace {

// Fails the current test if the text does not parse, but still returns the scene so the test can
// go on.
Scene sceneOf(const std::string& text) {
    bool ok = false;
    Scene scene = sceneFromCode(text, &ok);
    EXPECT_TRUE(ok) << text;
    return scene;
}

// Codes with no layer, one layer (DRIFT) and two layers (DRIFT + NOTES), each
// over a few backgrounds and surfaces.
const char* NO_LAYER[] = {"0000000300000c0201010a", "0105070100000000000302", "0202110000000e0b01000a"};
// These differ from NO_LAYER only in PARTICLES. TWO_LAYERS below also sets PARTICLES_2 to 0x40
// (64), which is NOTES.
const char* ONE_LAYER[] = {"0000000305000c0201010a", "0105070105000000000302", "0202110014000e0b01000a"};
const char* TWO_LAYERS[] = {"0000000305400c0201010a", "0105070105400000000302", "0202110014300e0b01000a"};

TEST(SceneLevels, MidIsTheBaseUnchanged) {
    const Scene base = sceneOf(TWO_LAYERS[0]);
    EXPECT_EQ(sceneForLevel(base, 1, 0.3f), base);
}

TEST(SceneLevels, CalmKeepsAtMostOneLayer) {
    for (const char* text : TWO_LAYERS) {
        const Scene base = sceneOf(text);
        const Scene calm = sceneForLevel(base, 0, 0.25f);
        // A calm scene keeps only the first layer, at 0.45 of its density, and moves the camera
        // back by 5%.
        EXPECT_EQ(calm.layerCount, 1);
        EXPECT_FLOAT_EQ(calm.layers[0].density, base.layers[0].density * 0.45f);
        EXPECT_FLOAT_EQ(calm.cameraDistance, base.cameraDistance * 1.05f);
        // The calm level shifts hue by -0.8 times the scene's levelHueShift, and the peak shifts
        // it by +1.4 times.
        EXPECT_FLOAT_EQ(calm.hueShift, -0.8f * base.levelHueShift);
        EXPECT_EQ(calm.code, base.code);
        EXPECT_EQ(calm, sceneForLevel(base, 0, 0.25f));
        // Levels below 0 give the same result as level 0.
        EXPECT_EQ(sceneForLevel(base, -3, 0.25f), calm);
    }
    for (const char* text : NO_LAYER) EXPECT_EQ(sceneForLevel(sceneOf(text), 0, 0.25f).layerCount, 0);
}

TEST(SceneLevels, PeakAddsALayer) {
    for (const char* text : NO_LAYER) {
        // With no layer in the base, the peak adds one, and its style name is added to the
        // description.
        const Scene peak = sceneForLevel(sceneOf(text), 2, 0.9f);
        EXPECT_EQ(peak.layerCount, 1) << text;
        EXPECT_NE(peak.description.find(particleStyleName(peak.layers[0].kind)), std::string::npos);
    }
    for (const char* text : ONE_LAYER) {
        const Scene base = sceneOf(text);
        const Scene peak = sceneForLevel(base, 2, 0.9f);
        EXPECT_EQ(peak.layerCount, 2) << text;
        EXPECT_EQ(peak.layers[0].kind, base.layers[0].kind);
        // The peak keeps the first layer and adds a second of a different kind.
        EXPECT_NE(peak.layers[1].kind, peak.layers[0].kind);
    }
    for (const char* text : TWO_LAYERS) {
        const Scene base = sceneOf(text);
        const Scene peak = sceneForLevel(base, 2, 0.9f);
        EXPECT_EQ(peak.layerCount, 2) << text;
        EXPECT_NE(peak.layers[1].kind, peak.layers[0].kind);
        // A second layer that is already there is replaced by a different one, and the same inputs
        // give the same replacement.
        EXPECT_NE(peak.layers[1], base.layers[1]);
        EXPECT_EQ(peak, sceneForLevel(base, 2, 0.9f));
        EXPECT_FLOAT_EQ(peak.hueShift, 1.4f * base.levelHueShift);
        EXPECT_EQ(peak.code, base.code);
    }
}

TEST(SceneLevels, PeakAmountOnlyChangesChromaAndColours) {
    const Scene base = sceneOf("0000000305000c0201010a");
    Scene low = sceneForLevel(base, 2, 0.0f);
    const Scene high = sceneForLevel(base, 2, 1.0f);
    EXPECT_LT(low.chroma, high.chroma);
    EXPECT_NE(low.pieces, high.pieces);
    // After copying every chroma and colour field from high, the two must be equal, which shows
    // the amount touches nothing else.
    low.chroma = high.chroma;
    low.top = high.top, low.bottom = high.bottom, low.glow = high.glow;
    low.pieces = high.pieces;
    low.accent = high.accent, low.text = high.text;
    low.colA = high.colA, low.colB = high.colB, low.colC = high.colC;
    low.board = high.board, low.shadowTint = high.shadowTint, low.highlight = high.highlight;
    EXPECT_EQ(low, high);
}

TEST(SceneLevels, LerpSwitchesAtTheMidpoint) {
    const Scene a = sceneOf("0000000305000c0000010a");  // CUBE
    const Scene b = sceneOf("0205070105400000070302");  // COIN
    ASSERT_EQ(a.shapeExponent, 24.0f);
    ASSERT_EQ(b.shapeExponent, 2.5f);

    // Below t = 0.5 the discrete fields come from a, and from 0.5 on they come from b.
    const Scene before = lerpScenes(a, b, 0.49f), after = lerpScenes(a, b, 0.5f);
    EXPECT_EQ(before.code, a.code);
    EXPECT_EQ(before.layerCount, a.layerCount);
    EXPECT_EQ(before.mood, a.mood);
    EXPECT_EQ(after.code, b.code);
    EXPECT_EQ(after.layers, b.layers);
    EXPECT_EQ(after.palette, b.palette);
    // The shape exponent blends geometrically: at t = 0.5 it is sqrt(24 x 2.5) = sqrt(60), not the
    // mean.
    EXPECT_FLOAT_EQ(after.shapeExponent, std::sqrt(60.0f));
    // fov and piece colours blend linearly, so at t = 0.5 they are the midpoint.
    EXPECT_FLOAT_EQ(after.fov, (a.fov + b.fov) / 2);
    EXPECT_FLOAT_EQ(after.pieces[2].y, (a.pieces[2].y + b.pieces[2].y) / 2);

    EXPECT_EQ(lerpScenes(a, b, 0.0f), a);
    const Scene end = lerpScenes(a, b, 1.0f);
    // At t = 1 the blended fields land on b's values.
    EXPECT_EQ(end.description, b.description);
    EXPECT_FLOAT_EQ(end.bloom, b.bloom);
    EXPECT_FLOAT_EQ(end.shapeExponent, b.shapeExponent);
}

} // namespace
