// The background pass's uniform values without GL: both sides outside a
// transition, a cross-fade, a wipe and the wipe flag after its transition,
// the music values and the rays.
#include <gtest/gtest.h>

#include <cmath>

#include "game/scene.h"
#include "renderer/background.h"
#include "renderer/board_instances.h"
#include "renderer/renderer.h"
#include "renderer/transitions.h"

namespace {

// Every field differs from sceneB's, so each uniform can be traced to the scene it came from. A
// has pale 0 and B has pale 1.
Scene sceneA() {
    Scene s;
    s.background = 8;
    s.top = {0.1f, 0.2f, 0.3f};
    s.bottom = {0.2f, 0.1f, 0.05f};
    s.glow = {0.6f, 0.3f, 0.1f};
    s.surface = 5;
    s.surfaceStrength = 0.4f;
    s.surfaceScale = 0.8f;
    s.rays = 0.2f;
    s.rayCount = 7.0f;
    s.backgroundParams = {0.1f, 0.2f, 0.3f, 0.4f};
    s.bassReact = 0.5f;
    s.beatReact = 0.6f;
    s.pale = 0.0f;
    return s;
}

Scene sceneB() {
    Scene s;
    s.background = 26;
    s.top = {0.9f, 0.8f, 0.7f};
    s.bottom = {0.7f, 0.8f, 0.9f};
    s.glow = {0.2f, 0.5f, 0.9f};
    s.surface = 36;
    s.surfaceStrength = 0.3f;
    s.surfaceScale = 1.2f;
    s.rays = 0.25f;
    s.rayCount = 11.0f;
    s.backgroundParams = {0.9f, 0.8f, 0.7f, 0.6f};
    s.bassReact = 1.0f;
    s.beatReact = 0.4f;
    s.pale = 1.0f;
    return s;
}

// A renderer of 1600 x 900 showing A, then running a 2 s transition to B up
// to progress 0.5 (mix 0.5), or to its end.
struct Transition {
    Renderer r;
    // The first setScene has zero duration, which makes A current. The second starts a 2 s
    // transition of shape 3 to B, so advancing by seconds gives progress seconds / 2: 1 s gives
    // 0.5 and 2 s gives 1.
    Transition(bool wipe, float strength, float seconds = 1.0f) {
        r.width = 1600;
        r.height = 900;
        r.setScene(sceneA(), false, 0, 0.0f, 0.0f);
        r.setScene(sceneB(), wipe, 3, 2.0f, strength);
        advanceTransition(r, seconds);
    }
};

// A tolerance of 1e-6 per component allows for rounding in the lerped colours.
void expectVec(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
}

Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// The surface uniform as these tests read it: index, strength times the side's weight, scale, then
// a zero slot. Only strength is weighted; for example, A in a half cross-fade expects 0.4 * 0.5 =
// 0.2.
void expectSurface(const std::array<float, 4>& got, const Scene& s, float weight) {
    EXPECT_EQ(got[0], static_cast<float>(s.surface));
    EXPECT_NEAR(got[1], s.surfaceStrength * weight, 1e-6f);
    EXPECT_EQ(got[2], s.surfaceScale);
    EXPECT_EQ(got[3], 0.0f);
}

} // namespace

TEST(BackgroundUniforms, OutsideATransitionBothSidesAreTheCurrentScene) {
    // Before any transition, and after one has ended (the old scene stays in previous).
    for (bool afterTransition : {false, true}) {
        Renderer r;
        r.width = 1600;
        r.height = 900;
        // Without a transition B is set directly. With one, A is set first and a 1 s transition to
        // B is advanced its full second, so progress reaches exactly 1.
        r.setScene(afterTransition ? sceneA() : sceneB(), false, 0, 0.0f, 0.0f);
        if (afterTransition) {
            r.setScene(sceneB(), false, 0, 1.0f, 0.0f);
            advanceTransition(r, 1.0f);
            ASSERT_EQ(r.progress, 1.0f);
        }
        // Time is passed as the double 2.5 and must arrive as exactly 2.5f.
        const BackgroundUniforms u = makeBackgroundUniforms(r, MusicLevels{}, 2.5);
        const Scene b = sceneB();
        EXPECT_EQ(u.styleA, b.background);
        EXPECT_EQ(u.styleB, b.background);
        EXPECT_EQ(u.mix, 1.0f);
        expectVec(u.topA, b.top);
        expectVec(u.topB, b.top);
        expectVec(u.bottomA, b.bottom);
        expectVec(u.glowB, b.glow);
        expectSurface(u.surfA, b, 1.0f);
        expectSurface(u.surfB, b, 1.0f);
        EXPECT_EQ(u.wipe[0], 0.0f);
        EXPECT_EQ(u.rays[0], 0.0f);  // the old set has faded out
        EXPECT_EQ(u.rays[3], b.rayCount);
        // 1600 / 900 reduces to 16 / 9.
        EXPECT_FLOAT_EQ(u.aspect, 16.0f / 9.0f);
        EXPECT_EQ(u.time, 2.5f);
        EXPECT_EQ(u.params, b.backgroundParams);
        EXPECT_EQ(u.pale, 1.0f);
    }
}

TEST(BackgroundUniforms, ACrossFadeBlendsColoursAndWeighsEachSurface) {
    Transition t(false, 0.0f);
    ASSERT_FLOAT_EQ(t.r.progress, 0.5f);
    // Default levels, so only colour and surface mixing is checked here; the rays follow below
    // with real levels.
    const BackgroundUniforms u = makeBackgroundUniforms(t.r, MusicLevels{}, 0.0);
    const Scene a = sceneA(), b = sceneB();
    EXPECT_EQ(u.styleA, a.background);
    EXPECT_EQ(u.styleB, b.background);
    EXPECT_FLOAT_EQ(u.mix, 0.5f);
    // Both sides take the blended scene's colours.
    for (const Vec3* side : {&u.topA, &u.topB}) expectVec(*side, lerp(a.top, b.top, 0.5f));
    for (const Vec3* side : {&u.glowA, &u.glowB}) expectVec(*side, lerp(a.glow, b.glow, 0.5f));
    expectVec(u.bottomA, lerp(a.bottom, b.bottom, 0.5f));
    expectSurface(u.surfA, a, 0.5f);
    expectSurface(u.surfB, b, 0.5f);
    EXPECT_EQ(u.wipe[0], 0.0f);

    // The old ray set fades out as the new one fades in.
    MusicLevels levels;
    levels[music_slot::INTENSITY] = 0.5f;
    levels[music_slot::ENERGY] = 0.5f;
    const BackgroundUniforms lit = makeBackgroundUniforms(t.r, levels, 0.0);
    // The ray factor from intensity 0.5 and energy 0.5 is (0.4 + 0.4) * (0.6 + 0.3) = 0.72. Each
    // set then takes its rays and its half of the mix: 0.72 * 0.2 * 0.5 = 0.072 for A and 0.72 *
    // 0.25 * 0.5 = 0.09 for B.
    const float r = (0.4f + 0.8f * 0.5f) * (0.6f + 0.6f * 0.5f);
    EXPECT_NEAR(lit.rays[0], r * a.rays * 0.5f, 1e-6f);
    EXPECT_EQ(lit.rays[1], a.rayCount);
    EXPECT_NEAR(lit.rays[2], r * b.rays * 0.5f, 1e-6f);
    EXPECT_EQ(lit.rays[3], b.rayCount);
}

TEST(BackgroundUniforms, AWipeKeepsEachSidesOwnLookAndRidesTheFront) {
    // A wipe of strength 1 at progress 0.5: each side must keep its own colours and full surface
    // weight instead of a blend.
    Transition t(true, 1.0f);
    const BackgroundUniforms u = makeBackgroundUniforms(t.r, MusicLevels{}, 0.0);
    const Scene a = sceneA(), b = sceneB();
    expectVec(u.topA, a.top);
    expectVec(u.bottomA, a.bottom);
    expectVec(u.glowA, a.glow);
    expectVec(u.topB, b.top);
    expectVec(u.bottomB, b.bottom);
    expectVec(u.glowB, b.glow);
    expectSurface(u.surfA, a, 1.0f);
    expectSurface(u.surfB, b, 1.0f);
    EXPECT_EQ(u.wipe[0], 1.0f);
    // Expected as 1.35 times progress, here 0.675; wipe[2] is the constant 0.35.
    EXPECT_FLOAT_EQ(u.wipe[1], 1.35f * 0.5f);
    EXPECT_FLOAT_EQ(u.wipe[2], 0.35f);
    EXPECT_NEAR(u.wipe[3], 3.0f, 1e-5f);  // sin(pi / 2) x (1 + 2 x strength)
    EXPECT_EQ(u.wipeShape, 3);
    EXPECT_EQ(u.wipeSeed, t.r.wipeSeed);

    // The flag outlives its transition: once ended, no front and the new scene on both sides.
    Transition ended(true, 1.0f, 2.0f);
    // Advancing the full 2 s ends the transition while the wipe flag stays set, so the uniforms
    // must follow progress, not the flag.
    ASSERT_TRUE(ended.r.wipe);
    const BackgroundUniforms after = makeBackgroundUniforms(ended.r, MusicLevels{}, 0.0);
    EXPECT_EQ(after.wipe[0], 0.0f);
    EXPECT_EQ(after.styleA, b.background);
    expectVec(after.topA, b.top);
    expectSurface(after.surfA, b, 1.0f);
    expectSurface(after.surfB, b, 1.0f);
}

TEST(BackgroundUniforms, MusicValuesAndRaysFollowTheLevels) {
    Renderer r;
    r.width = 900;
    // A portrait size, so the aspect checked below is below 1, namely 0.5625.
    r.height = 1600;
    r.setScene(sceneB(), false, 0, 0.0f, 0.0f);
    r.rayClock = 4.5f;
    r.surfClock = 7.25f;
    MusicLevels levels;
    levels[music_slot::BASS] = 0.8f;
    levels[music_slot::ENERGY] = 0.6f;
    levels[music_slot::MOOD_BRIGHTNESS] = 1.5f;
    levels[music_slot::ACCENT] = 2.0f;
    levels[music_slot::INTENSITY] = 0.25f;
    const Scene b = sceneB();
    // Exposure must scale only the ray strength; bass, intensity, beat and both clocks must match
    // at every exposure.
    for (float exposure : {1.0f, 0.5f, 1.7f}) {
        r.autoExposure = exposure;
        const BackgroundUniforms u = makeBackgroundUniforms(r, levels, 0.0);
        EXPECT_FLOAT_EQ(u.bass, 0.8f * b.bassReact);
        // The INTENSITY slot, 0.25, does not enter u.intensity; it drives only the ray factor
        // below.
        EXPECT_FLOAT_EQ(u.intensity, 0.6f * 1.5f);  // energy x moodBrightness
        EXPECT_FLOAT_EQ(u.beat, 2.0f * b.beatReact);
        EXPECT_FLOAT_EQ(u.aspect, 900.0f / 1600.0f);
        // At exposure 1 this is (0.4 + 0.2) * (0.6 + 0.36) = 0.576, and times B's rays of 0.25 it
        // gives 0.144.
        const float strength = (0.4f + 0.8f * 0.25f) * (0.6f + 0.6f * 0.6f) * exposure;
        EXPECT_NEAR(u.rays[2], strength * b.rays, 1e-6f) << exposure;
        // rayTime and surfTime copy the renderer's clocks unchanged, untouched by the levels.
        EXPECT_EQ(u.rayTime, 4.5f);
        EXPECT_EQ(u.surfTime, 7.25f);
    }
    // A dusk-like pale value: the smoothed pale factor.
    Scene dusk = sceneB();
    dusk.pale = 0.7f;
    Renderer d;
    d.setScene(dusk, false, 0, 0.0f, 0.0f);
    // Between 0 and 1 the pale uniform is paleFactor of the scene's value, not the raw 0.7.
    EXPECT_FLOAT_EQ(makeBackgroundUniforms(d, levels, 0.0).pale, paleFactor(0.7f));
}
