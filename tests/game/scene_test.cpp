/*
 * Checks expandScene, which turns a scene code into a full Scene, and sceneFromCode, which parses
 * text and falls back to a fixed scene when it can't. Expansion is deterministic. Out-of-range
 * hand-built values are clamped. Golden values pin the arithmetic. A sweep of 100000 generated
 * codes keeps every derived parameter inside its range, checked by RangeChecker through
 * checkRanges, and holds the rates of flat cubes and ray-free scenes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/scene.h"
#include "game/scene_generator.h"

namespace {

// Records a test failure but still returns the code, which is default-built if the parse failed.
SceneCode parse(const std::string& text) {
    SceneCode code;
    EXPECT_TRUE(parseSceneCode(text, code)) << text;
    return code;
}

TEST(SceneExpansion, DescriptionAndCodeOfAScene) {
    const Scene scene = expandScene(parse("01000c0005000001000000"));
    EXPECT_EQ(scene.description, "DUSK / SOLID CUBE / DRIFT / GRADIENT");
    EXPECT_EQ(scene.code, "01000c0005000001000000");
    // PARTICLES value 5 gives layer kind 4, because the field's value 0 is NONE.
    EXPECT_EQ(scene.layerCount, 1);
    EXPECT_EQ(scene.layers[0].kind, 4);
    EXPECT_EQ(scene.mood, 1.0f);
    // HUE value 12 becomes an angle of 12 x 2π/24 = π radians.
    EXPECT_EQ(scene.hue, 12 * 2 * std::numbers::pi_v<float> / 24);

    // Two layers and a surface; a surface after no particles.
    EXPECT_EQ(expandScene(parse("0000000314400c0201010a")).description,
              "NIGHT / WIRE ROUNDED / SNOWGLOBE + NOTES + SHADES / NEBULA");
    SceneCode noFirst = parse("0000000000000100000000");
    // Setting PARTICLES_2 after the parse keeps it, since only parsing clears a second layer with
    // no first.
    noFirst[FIELD_PARTICLES_2] = 7;  // hand-built: only parsing clears it
    const Scene bare = expandScene(noFirst);
    // Expansion makes no layer without a first one, yet the description still names the second
    // style after NO PARTICLES.
    EXPECT_EQ(bare.layerCount, 0);
    EXPECT_EQ(bare.description, "NIGHT / GLASS CUBE / NO PARTICLES + SMOKE / GRADIENT");
}

TEST(SceneExpansion, SameCodeSameScene) {
    const SceneCode code = parse("0205170a20110e0b0b0c04");
    const Scene a = expandScene(code);
    EXPECT_EQ(a, expandScene(code));
    bool ok = false;
    // Upper-case text gives the same scene, and a null ok pointer is accepted.
    EXPECT_EQ(sceneFromCode("0205170A20110E0B0B0C04", &ok), a);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sceneFromCode("0205170a20110e0b0b0c04", nullptr), a);
}

TEST(SceneExpansion, BadTextGivesTheFixedFallback) {
    bool ok = true;
    const Scene first = sceneFromCode("not a code", &ok);
    EXPECT_FALSE(ok);
    ok = true;
    // Both a non-hex text and a 23-character text fall back to the same scene and set ok to false.
    EXPECT_EQ(sceneFromCode("ff000000000000000000000", &ok), first);
    EXPECT_FALSE(ok);
    EXPECT_EQ(sceneFromCode("", nullptr), first);
    EXPECT_EQ(first, makeScene(SongTraits{}, 0));
    // The fallback is makeScene for default traits and seed 0: hash 0 gives 0 ^ splitmix64(0) =
    // 0xe220a8397b1dcdaf as the draw seed.
    EXPECT_EQ(first, expandScene(drawSceneCode(SongTraits{}, 0xe220a8397b1dcdafull)));
}

TEST(SceneExpansion, HandBuiltCodesOutsideTheirFieldsAreClamped) {
    SceneCode wild;
    wild.values = {9, -3, 99, 200, 70, 70, -1, 50, 30, 40, 33};
    SceneCode clamped;
    // Each value is clamped to [0, count - 1]: 9 becomes 3, -3 becomes 0, 200 becomes 43, 70
    // becomes 64 and so on.
    clamped.values = {3, 0, 23, 43, 64, 64, 0, 41, 23, 37, 30};
    const Scene scene = expandScene(wild);
    EXPECT_EQ(scene, expandScene(clamped));
    EXPECT_EQ(scene.code.size(), 22u);
    // The scene carries the clamped code, so its text is 22 characters and every name in the
    // description is known.
    EXPECT_EQ(scene.description.find('?'), std::string::npos);
}

// Frozen values of one expansion: any change to the draws or the arithmetic shows here.
TEST(SceneExpansion, GoldenScene) {
    const Scene s = expandScene(parse("0000000314400c0201010a"));
    EXPECT_EQ(s.seed, 13734947480889872149ull);
    EXPECT_FLOAT_EQ(s.chroma, 0.18476844f);
    EXPECT_FLOAT_EQ(s.pieces[0].x, 0.4893465f);
    EXPECT_FLOAT_EQ(s.pieces[3].y, 0.21379775f);
    EXPECT_FLOAT_EQ(s.top.z, 0.00065578299f);
    EXPECT_EQ(s.layers[0].sprite, 14);
    EXPECT_EQ(s.layers[1].sprite, 0);
    EXPECT_FLOAT_EQ(s.layers[1].density, 0.29757538f);
    EXPECT_FLOAT_EQ(s.cameraDistance, 25.05831f);
    EXPECT_EQ(s.clearStyles, (std::array<int, 3>{2, 6, 19}));
    EXPECT_FLOAT_EQ(s.levelHueShift, -0.46944451f);
}

// Counts failed range checks and keeps the first few messages.
struct RangeChecker {
    // Counts every failure but keeps only the first five messages, so a broad failure doesn't
    // flood the output.
    int failures = 0;
    std::string messages;
    void operator()(bool ok, const char* what, const Scene& s) {
        if (ok) return;
        if (++failures <= 5) messages += std::string(what) + " in " + s.code + "\n";
    }
    void in(float v, float lo, float hi, const char* what, const Scene& s) {
        (*this)(v >= lo && v <= hi, what, s);
    }
    void colour(Vec3 c, const char* what, const Scene& s) {
        in(c.x, 0, 1, what, s);
        in(c.y, 0, 1, what, s);
        in(c.z, 0, 1, what, s);
    }
};

void checkRanges(const Scene& s, RangeChecker& check) {
    // mood indexes the four-entry emissive and bloom tables below, so it has to be 0..3.
    const int mood = static_cast<int>(s.mood);
    check.in(s.chroma, 0.14f, 0.22f, "chroma", s);
    check.in(s.hueSpread, 0.15f, 0.5f, "hueSpread", s);
    check.in(s.backgroundChroma, 0.025f, 0.08f, "backgroundChroma", s);
    check((s.accentHueOffset >= -0.4f && s.accentHueOffset <= 0.4f) ||
              (s.accentHueOffset >= 2.2f && s.accentHueOffset <= 4.0f),
          "accentHueOffset", s);
    for (float p : s.backgroundParams) check.in(p, 0, 1, "backgroundParams", s);
    for (Vec3 c : {s.top, s.bottom, s.glow, s.accent, s.text, s.colA, s.colB, s.colC, s.board,
                   s.shadowTint, s.highlight}) {
        check.colour(c, "colour", s);
    }
    for (Vec3 c : s.pieces) check.colour(c, "piece colour", s);
    // pale is 1 for MOOD_PALE, 0 for MOOD_NIGHT and 0.25 for any other mood.
    check(s.pale == (mood == MOOD_PALE ? 1.0f : mood == MOOD_NIGHT ? 0.0f : 0.25f), "pale", s);
    check(s.layerCount >= 0 && s.layerCount <= 2, "layerCount", s);
    for (int i = 0; i < s.layerCount; ++i) {
        const ParticleLayer& l = s.layers[i];
        // The second layer's size and brightness are scaled by 0.8.
        const float k = i == 0 ? 1.0f : 0.8f;
        check(l.kind >= 0 && l.kind < 64, "kind", s);
        check(l.sprite >= 0 && l.sprite < 20, "sprite", s);
        // The first layer's density ranges down to 0.45 x 0.95 x 0.65, about 0.278. The second
        // layer's ranges from 0.12 x 0.65 = 0.078 to 0.35.
        if (i == 0) check.in(l.density, 0.45f * 0.95f * 0.65f, 0.95f, "density", s);
        else check.in(l.density, 0.12f * 0.65f, 0.35f, "density", s);
        check.in(l.size, 0.6f * k, 1.5f * k, "size", s);
        // 0.6f * 5 / 9 is computed in float, giving about 0.333, so speed falls within 1.033 x 0.6
        // to 1.033 x 1.4, about 0.62 to 1.45.
        check.in(l.speed, (0.7f + 0.6f * 5 / 9) * 0.6f, (0.7f + 0.6f * 5 / 9) * 1.4f, "speed", s);
        check.in(l.brightness, 0.6f * k, 1.1f * k, "brightness", s);
        for (float p : l.params) check.in(p, 0, 1, "params", s);
    }
    check.in(s.roundness, 3, 7, "roundness", s);
    check(s.shapeExponent == shapeExponent(s.shape, s.roundness), "shapeExponent", s);
    check.in(s.blockSize, 0.8f, 1.05f, "blockSize", s);
    // Only cubes (shape 0) may be flattened, to a depth of 0.2..0.6. Every other shape keeps depth
    // 1.
    check(s.blockDepth == 1.0f || (s.shape == 0 && s.blockDepth >= 0.2f && s.blockDepth <= 0.6f),
          "blockDepth", s);
    check.in(s.edgeWidth, 0.04f, 0.14f, "edgeWidth", s);
    const float emissiveLo[4] = {0.7f, 0.7f, 0.15f, 0.35f}, emissiveHi[4] = {1.6f, 1.6f, 0.4f, 0.8f};
    check.in(s.emissive, emissiveLo[mood], emissiveHi[mood], "emissive", s);
    check.in(s.fill, 0.25f, 0.65f, "fill", s);
    check.in(s.ghostAlpha, 0.15f, 0.35f, "ghostAlpha", s);
    const auto& cs = s.clearStyles;
    check(cs[0] != cs[1] && cs[0] != cs[2] && cs[1] != cs[2], "clearStyles distinct", s);
    // The three clear styles are distinct, lie in 0..21 and never use 9.
    for (int c : cs) check(c >= 0 && c <= 21 && c != 9, "clearStyles", s);
    check(s.rays == 0.0f || (s.rays >= 0.12f && s.rays <= 0.3f), "rays", s);
    check.in(s.surfaceStrength, 0.25f * 0.25f, 0.6f, "surfaceStrength", s);
    check.in(s.surfaceScale, 0.7f, 1.5f, "surfaceScale", s);
    check(s.rayCount == std::floor(s.rayCount) && s.rayCount >= 5 && s.rayCount <= 14, "rayCount", s);
    check.in(s.frameBrightness, 0.35f, 0.9f, "frameBrightness", s);
    check.in(s.fov, 30, 55, "fov", s);
    // fov is in degrees, so fov x π/360 is the half angle in radians, and view is the width seen
    // at the camera distance.
    const double view = 2.0 * s.cameraDistance * std::tan(s.fov * std::numbers::pi / 360.0);
    // The camera distance is set so that this width falls between 23 and 23.8, whatever the fov,
    // with a small tolerance.
    check(view >= 23.0 - 1e-4 && view <= 23.8 + 1e-4, "cameraDistance", s);
    check.in(s.swayAmount, 0.18f, 1.08f, "swayAmount", s);
    check.in(s.swaySpeed, 0.05f, 0.15f, "swaySpeed", s);
    check(s.cameraHeight == 0.0f, "cameraHeight", s);
    const float bloomLo[4] = {0.75f, 0.35f, 0.12f, 0.12f}, bloomHi[4] = {1.45f, 0.8f, 0.3f, 0.3f};
    check.in(s.bloom, bloomLo[mood], bloomHi[mood], "bloom", s);
    check.in(s.bloomThreshold, 0.65f, 1.0f, "bloomThreshold", s);
    check.in(s.vignette, mood == MOOD_PALE ? 0.05f : 0.15f, mood == MOOD_PALE ? 0.25f : 0.55f, "vignette", s);
    check(s.chromatic == 0.0f || (s.chromatic >= 0.0003f && s.chromatic <= 0.0011f), "chromatic", s);
    check.in(s.grain, 0.01f, 0.05f, "grain", s);
    check.in(s.exposure, 0.95f, 1.15f, "exposure", s);
    check.in(s.saturation, mood == MOOD_COLORFUL ? 1.1f : 0.95f, mood == MOOD_COLORFUL ? 1.25f : 1.15f,
             "saturation", s);
    check(s.scanlines == 0.0f || (s.scanlines >= 0.03f && s.scanlines <= 0.07f), "scanlines", s);
    check.in(s.beatReact, 0.4f, 0.72f, "beatReact", s);
    check.in(s.bassReact, 0.3f, 1.0f, "bassReact", s);
    check.in(s.react2, 0.3f, 1.0f, "react2", s);
    check.in(std::fabs(s.levelHueShift), 0.4f, 0.9f, "levelHueShift", s);
    // An expanded scene has no hue shift of its own. Only sceneForLevel sets one.
    check(s.hueShift == 0.0f, "hueShift", s);
}

TEST(SceneExpansion, EveryFieldWithinItsRange) {
    RangeChecker check;
    int cubes = 0, flatCubes = 0, noRays = 0;
    const int count = 100000;
    for (int seed = 0; seed < count; ++seed) {
        // Default traits leave only the seed to vary, so these are plain draws expanded into
        // scenes.
        const Scene s = expandScene(drawSceneCode(SongTraits{}, static_cast<uint64_t>(seed)));
        checkRanges(s, check);
        if (s.shape == 0) {
            ++cubes;
            if (s.blockDepth < 1.0f) ++flatCubes;
        }
        if (s.rays == 0.0f) ++noRays;
    }
    EXPECT_EQ(check.failures, 0) << check.messages;
    // About 30% of cubes come out flattened, and about half of all scenes have no rays.
    EXPECT_NEAR(static_cast<double>(flatCubes) / cubes, 0.3, 0.01);
    EXPECT_NEAR(static_cast<double>(noRays) / count, 0.5, 0.01);
}

} // namespace
