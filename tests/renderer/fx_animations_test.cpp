// Slow-motion and four-row-clear animations without a window: variant
// choices, the dots of each overlay figure, the meter ring, the spark streams
// and stages of the four-row animations, and their clocks under slow motion.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "game/game.h"
#include "game/random.h"
#include "game/scene.h"
#include "renderer/fx_animations.h"
#include "renderer/renderer.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;

int drawsBetween(uint64_t before, uint64_t after, int limit = 100000) {
    for (int n = 0; n <= limit; ++n) {
        if (before == after) return n;
        rng::next(before);
    }
    return -1;
}

Scene fxScene() {
    Scene s;
    for (int t = 0; t < PIECE_TYPES; ++t) s.pieces[t] = {0.1f + 0.1f * t, 0.6f - 0.05f * t, 0.3f};
    s.accent = {0.9f, 0.4f, 0.1f};
    s.colA = {0.1f, 0.5f, 0.9f};
    s.colB = {0.7f, 0.1f, 0.8f};
    s.text = {0.9f, 0.9f, 0.9f};
    return s;
}

struct Fx {
    Renderer r;
    Game game;
    Fx() { r.previous = r.current = r.blended = fxScene(); }

    // One frame of the effect update, as the frame sequence runs it.
    void frame(float dt) {
        r.fxGlow.clear();
        r.updateFx(game, dt);
    }

    QuadClearAnimation& quad(int variant) {
        QuadClearAnimation a;
        a.variant = variant;
        a.duration = QUAD_CLEAR_DURATIONS[static_cast<size_t>(variant)];
        a.centre = {0.0f, -8.0f, 0.4f};
        a.color1 = {1.0f, 0.0f, 0.0f};
        a.color2 = {0.0f, 0.0f, 1.0f};
        r.quadClears.push_back(a);
        return r.quadClears.back();
    }
};

std::string startSlowMotion(Renderer& r) {
    testing::internal::CaptureStdout();
    r.startSlowMotionFx();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(SlowMotionFx, ForcedVariantTakenModuloSeven) {
    Fx fx;
    fx.r.forcedSlowMotionFx = 9;
    for (int start = 0; start < 2; ++start) {
        const uint64_t seed = fx.r.slowMotionFxSeed;
        const uint64_t before = fx.r.rng;
        EXPECT_EQ(startSlowMotion(fx.r), "[fx] slow motion: animation 2\n");
        EXPECT_EQ(fx.r.slowMotionFx, 2);
        EXPECT_EQ(fx.r.lastSlowMotionFx, 2);
        EXPECT_TRUE(fx.r.slowMotionFxOn);
        EXPECT_EQ(fx.r.slowMotionFxTime, 0.0f);
        EXPECT_NE(fx.r.slowMotionFxSeed, seed);
        // The seed draw and a ring of 160 particles.
        EXPECT_EQ(drawsBetween(before, fx.r.rng), 1 + 160 * 5);
        fx.r.slowMotionFxTime = 3.0f;
    }
    EXPECT_EQ(fx.r.bursts.size(), 320u);
}

TEST(SlowMotionFx, UnforcedVariantsNeverRepeat) {
    Fx fx;
    int seen = 0;
    for (int start = 0; start < 40; ++start) {
        const int last = fx.r.lastSlowMotionFx;
        startSlowMotion(fx.r);
        EXPECT_NE(fx.r.slowMotionFx, last);
        seen |= 1 << fx.r.slowMotionFx;
        fx.r.bursts.clear();
    }
    EXPECT_EQ(seen, 0x7f);
}

TEST(QuadClearFx, UnforcedVariantsNeverRepeat) {
    Fx fx;
    testing::internal::CaptureStdout();
    for (int clear = 0; clear < 30; ++clear) {
        fx.r.spawnQuadClearAnimation(clear % 3 == 0, 0.0f);
        const size_t n = fx.r.quadClears.size();
        if (n >= 2) {
            EXPECT_NE(fx.r.quadClears[n - 1].variant, fx.r.quadClears[n - 2].variant);
        }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fx.r.quadClears.size(), 40u);
    const QuadClearAnimation& a = fx.r.quadClears[0];
    EXPECT_EQ(a.duration, QUAD_CLEAR_DURATIONS[static_cast<size_t>(a.variant)]);
    EXPECT_EQ(a.emitted, 0.0f);
    EXPECT_EQ(a.centre.z, 0.4f);
    EXPECT_EQ(out.substr(0, 27), "[fx] quad clear: animation ");
}

TEST(SlowMotionFx, DotsPerFigure) {
    struct Case {
        int variant;
        float t;
        size_t dots;
    };
    const Case cases[] = {
        {0, 1.0f, 96},   {1, 1.0f, 364}, {2, 10.0f, 700}, {2, 0.5f, 140}, {2, 3.5f, 420},
        {3, 1.0f, 108},  {4, 1.0f, 320}, {5, 1.0f, 680},  {6, 1.0f, 60},
    };
    for (const Case& c : cases) {
        Fx fx;
        fx.r.slowMotionFx = c.variant;
        fx.r.drawSlowMotionOverlay(fx.game, c.t, 1.0f);
        EXPECT_EQ(fx.r.fxGlow.size(), c.dots) << "variant " << c.variant << " at " << c.t;
        for (const GlowDot& d : fx.r.fxGlow) {
            ASSERT_TRUE(std::isfinite(d.pos.x) && std::isfinite(d.pos.y) && std::isfinite(d.alpha));
        }
    }
}

TEST(SlowMotionFx, SweepingFrameDotsAtTheStart) {
    Fx fx;
    fx.r.slowMotionFx = 0;
    fx.r.drawSlowMotionOverlay(fx.game, 0.0f, 0.5f);
    ASSERT_EQ(fx.r.fxGlow.size(), 96u);
    // The bright spot starts at the top (angle pi/2, dot 24); dot 0 is on the right.
    const GlowDot& top = fx.r.fxGlow[24];
    EXPECT_NEAR(top.pos.x, 0.0f, 1e-5f);
    EXPECT_NEAR(top.pos.y, 11.2f, 1e-5f);
    EXPECT_EQ(top.pos.z, -0.8f);
    EXPECT_NEAR(top.size, 3.5f * 0.16f, 1e-5f);
    EXPECT_NEAR(top.alpha, 0.5f, 1e-5f);
    EXPECT_NEAR(top.color.x, fx.r.blended.accent.x, 1e-5f);
    const GlowDot& right = fx.r.fxGlow[0];
    const float s = std::pow(0.5f, 10.0f);
    EXPECT_NEAR(right.pos.x, 11.5f, 1e-5f);
    EXPECT_NEAR(right.size, 3.5f * (0.07f + 0.09f * s), 1e-6f);
    EXPECT_NEAR(right.alpha, 0.5f * (0.25f + 0.75f * s), 1e-6f);
    // A diagonal dot lies on the superellipse |x/11.5|^4 + |y/11.2|^4 = 1.
    const GlowDot& diagonal = fx.r.fxGlow[12];
    EXPECT_NEAR(std::pow(diagonal.pos.x / 11.5f, 4.0f) + std::pow(diagonal.pos.y / 11.2f, 4.0f), 1.0f, 1e-4f);
}

TEST(SlowMotionFx, DrainingClockShowsTheTimeLeft) {
    Fx fx;
    fx.r.slowMotionFx = 6;
    fx.game.slowMotion = true;
    fx.game.slowMotionLeft = 5.0f;
    const float t = 0.4f;
    fx.r.drawSlowMotionOverlay(fx.game, t, 1.0f);
    ASSERT_EQ(fx.r.fxGlow.size(), 60u);
    for (int j = 0; j < 60; ++j) {
        const GlowDot& d = fx.r.fxGlow[static_cast<size_t>(j)];
        const float size = j % 5 == 0 ? 0.15f : 0.1f;
        if (j < 29) {
            EXPECT_FLOAT_EQ(d.alpha, 0.9f) << j;
            EXPECT_FLOAT_EQ(d.size, 3.5f * size) << j;
        } else if (j == 29) {
            EXPECT_FLOAT_EQ(d.alpha, 0.75f + 0.25f * std::sin(3.0f * t));
            EXPECT_FLOAT_EQ(d.size, 3.5f * 0.15f);
        } else {
            EXPECT_FLOAT_EQ(d.alpha, 0.2f) << j;
        }
    }
    // Without slow motion every dot is dark.
    fx.game.slowMotion = false;
    fx.r.fxGlow.clear();
    fx.r.drawSlowMotionOverlay(fx.game, t, 1.0f);
    for (const GlowDot& d : fx.r.fxGlow) EXPECT_FLOAT_EQ(d.alpha, 0.2f);
}

TEST(SlowMotionFx, OverlayFadesOutAboutThreeSecondsAfterTheEnd) {
    Fx fx;
    fx.r.forcedSlowMotionFx = 4;
    startSlowMotion(fx.r);
    for (int f = 0; f < 240; ++f) fx.frame(1.0f / 60.0f);
    EXPECT_GT(fx.r.slowMotionLevel, 0.99f);
    EXPECT_EQ(fx.r.fxGlow.size(), 320u);

    GameEvent end;
    end.type = GameEventType::SlowMotionEnd;
    fx.r.onGameEvent(end);
    EXPECT_FALSE(fx.r.slowMotionFxOn);
    const float clockAtEnd = fx.r.slowMotionFxTime;
    int frames = 0;
    while (frames < 1000) {
        fx.frame(1.0f / 60.0f);
        if (fx.r.fxGlow.empty()) break;
        ++frames;
    }
    // From about 0.99 down to 0.01 at rate 1.5/s: ln(99) / 1.5 s.
    const float seconds = static_cast<float>(frames) / 60.0f;
    EXPECT_GT(seconds, 2.9f);
    EXPECT_LT(seconds, 3.15f);
    // The figure kept moving while it faded.
    EXPECT_NEAR(fx.r.slowMotionFxTime - clockAtEnd, seconds, 0.02f);
}

TEST(SlowMotionMeter, FillsSettlesBreathesAndDrains) {
    Fx fx;
    fx.r.meterLevel = 0.5f;
    fx.r.drawSlowMotionMeter(fx.game, 0.0);
    EXPECT_EQ(fx.r.fxGlow.size(), 140u + 70u);

    // Charging: settles at half full with slowMeter 6.
    Fx charge;
    charge.game.slowMeter = 6;
    for (int f = 0; f < 300; ++f) charge.frame(1.0f / 60.0f);
    EXPECT_NEAR(charge.r.meterLevel, 0.5f, 1e-4f);
    // During slow motion: the time left at once.
    charge.game.slowMotion = true;
    charge.game.slowMotionLeft = 2.5f;
    charge.frame(1.0f / 60.0f);
    EXPECT_EQ(charge.r.meterLevel, 0.25f);

    // Full (slowMeter 12): bigger dots that breathe at 0.4 Hz; the first dot sits on top.
    Fx full;
    full.game.slowMeter = 12;
    full.r.meterLevel = 1.0f;
    full.r.drawSlowMotionMeter(full.game, 0.625);  // sin(2 pi 0.4 0.625) = 1: q = 1
    ASSERT_EQ(full.r.fxGlow.size(), 280u);
    const GlowDot fill = full.r.fxGlow[1];
    EXPECT_FLOAT_EQ(fill.size, 0.15f);
    EXPECT_FLOAT_EQ(fill.alpha, 0.5f);
    EXPECT_NEAR(fill.pos.x, 8.6f + std::cos(0.5f * PI - 2.0f * PI * 0.5f / 140.0f), 1e-5f);
    EXPECT_NEAR(fill.pos.y, -2.1f + std::sin(0.5f * PI - 2.0f * PI * 0.5f / 140.0f), 1e-5f);
    const GlowDot& base = full.r.fxGlow[0];
    EXPECT_FLOAT_EQ(base.size, 0.09f);
    EXPECT_FLOAT_EQ(base.alpha, 0.1f);
    // The pulse of a full meter brightens the fill.
    full.r.meterPulse = 1.0f;
    full.r.fxGlow.clear();
    full.r.drawSlowMotionMeter(full.game, 0.625);
    EXPECT_FLOAT_EQ(full.r.fxGlow[1].color.x, fill.color.x * 1.15f / 0.85f);
}

TEST(QuadClearFx, FireworksFireEveryDueStageInOneLongFrame) {
    Fx fx;
    fx.quad(1);
    const uint64_t before = fx.r.rng;
    fx.frame(1.2f);
    ASSERT_EQ(fx.r.quadClears.size(), 1u);
    EXPECT_EQ(fx.r.quadClears[0].emitted, 6.0f);
    EXPECT_EQ(fx.r.bursts.size(), 6u * 130u);
    EXPECT_EQ(drawsBetween(before, fx.r.rng), 5 * 2 + 6 * 130 * 6);
    // The last stage over the middle of the well's top.
    const BurstParticle& last = fx.r.bursts.back();
    EXPECT_NEAR(last.pos.x, 0.0f, 0.31f);
    EXPECT_NEAR(last.pos.y, 11.65f, 0.31f);
    // Stage draws are taken even when the bursts are full.
    Fx full;
    full.quad(1);
    full.r.bursts.resize(8000);
    const uint64_t start = full.r.rng;
    full.frame(1.2f);
    EXPECT_EQ(drawsBetween(start, full.r.rng), 5 * 2);
    EXPECT_EQ(full.r.bursts.size(), 8000u);
}

TEST(QuadClearFx, TripleRingStages) {
    Fx fx;
    fx.quad(3);
    fx.frame(0.1f);
    EXPECT_EQ(fx.r.bursts.size(), 160u);
    fx.frame(0.1f);
    EXPECT_EQ(fx.r.bursts.size(), 320u);
    fx.frame(0.2f);
    EXPECT_EQ(fx.r.bursts.size(), 480u);
    EXPECT_EQ(fx.r.quadClears[0].emitted, 3.0f);
}

TEST(QuadClearFx, SparkStreamsCarryTheirFractionAndRespectTheCap) {
    Fx fx;
    QuadClearAnimation& a = fx.quad(0);
    (void)a;
    // 360 sparks/s: 2.25 owed in the first frame, then 2.5 and 0.5 more.
    fx.frame(2.25f / 360.0f);
    EXPECT_EQ(fx.r.bursts.size(), 2u);
    EXPECT_NEAR(fx.r.quadClears[0].emitted, 0.25f, 1e-4f);
    fx.frame(2.5f / 360.0f);
    EXPECT_EQ(fx.r.bursts.size(), 4u);
    fx.frame(0.5f / 360.0f);
    EXPECT_EQ(fx.r.bursts.size(), 5u);
    // Colours by spark number within the frame: colour 2 for even, 1 for odd.
    EXPECT_EQ(fx.r.bursts[0].color.z, 1.0f);
    EXPECT_EQ(fx.r.bursts[1].color.x, 1.0f);
    EXPECT_EQ(fx.r.bursts[2].color.z, 1.0f);

    // Near the cap: refused sparks take no draws.
    Fx capped;
    capped.quad(0);
    capped.r.bursts.resize(8995);
    const uint64_t before = capped.r.rng;
    capped.frame(0.05f);  // 18 sparks owed
    EXPECT_EQ(capped.r.bursts.size(), 9000u);
    EXPECT_EQ(drawsBetween(before, capped.r.rng), 5 * 7);
    // The stream stops after 1.1 s.
    Fx late;
    late.quad(0).age = 1.2f;
    late.frame(0.1f);
    EXPECT_TRUE(late.r.bursts.empty());
}

TEST(QuadClearFx, GlowOfTheBarAndTheClimbingPoints) {
    Fx bar;
    bar.quad(6);
    bar.frame(0.5f);
    // 48 dots of the bar and 80 sparks.
    ASSERT_EQ(bar.r.fxGlow.size(), 48u);
    const GlowDot& first = bar.r.fxGlow[0];
    const float y = -8.0f + 21.15f * (1.0f - 0.25f);
    EXPECT_NEAR(first.pos.y, y, 1e-4f);
    EXPECT_NEAR(first.pos.x, 0.5f * 10.3f / 48.0f - 5.15f, 1e-5f);
    EXPECT_FLOAT_EQ(first.size, 0.35f);
    EXPECT_FLOAT_EQ(first.alpha, 0.7f * (1.0f - 0.5f / 1.5f) * (1.0f - 0.5f / 1.5f));
    EXPECT_EQ(bar.r.bursts.size(), 80u);

    Fx climb;
    climb.quad(5);
    // Half way in time: 11.65 of the 23.3 units run, still up the sides.
    climb.frame(0.45f);
    ASSERT_EQ(climb.r.fxGlow.size(), 2u);
    EXPECT_EQ(climb.r.bursts.size(), 8u);
    EXPECT_NEAR(climb.r.fxGlow[0].pos.y, -8.0f + 11.65f, 1e-4f);
    EXPECT_NEAR(climb.r.fxGlow[0].pos.x, -5.15f, 1e-5f);
    EXPECT_EQ(climb.r.fxGlow[0].size, 0.6f);
    EXPECT_EQ(climb.r.fxGlow[0].alpha, 0.9f);
    // At 0.7 s (smoothstep 0.8738) past the corner, along the top edge.
    climb.frame(0.25f);
    const float x = 0.7f / 0.9f;
    const float f = 23.3f * x * x * (3.0f - 2.0f * x);
    EXPECT_NEAR(climb.r.fxGlow[0].pos.y, 10.15f, 1e-5f);
    EXPECT_NEAR(climb.r.fxGlow[0].pos.x, -(5.15f - (f - 18.15f)), 1e-4f);
    EXPECT_NEAR(climb.r.fxGlow[1].pos.x, 5.15f - (f - 18.15f), 1e-4f);
    EXPECT_EQ(climb.r.bursts.size(), 16u);
    climb.frame(0.3f);
    EXPECT_EQ(climb.r.bursts.size(), 16u + 180u);
    climb.frame(0.2f);
    EXPECT_EQ(climb.r.bursts.size(), 16u + 180u);  // the closing burst fires once
}

TEST(QuadClearFx, DurationsStretchUnderSlowMotion) {
    for (bool slow : {false, true}) {
        Fx fx;
        fx.r.slowMotionFxOn = slow;
        fx.r.slowMotionLevel = slow ? 1.0f : 0.0f;
        fx.quad(0);  // 1.6 s
        int frames = 0;
        while (!fx.r.quadClears.empty() && frames < 2000) {
            fx.frame(1.0f / 60.0f);
            ++frames;
        }
        const float seconds = static_cast<float>(frames) / 60.0f;
        EXPECT_NEAR(seconds, slow ? 1.6f / 0.3f : 1.6f, 1.5f / 60.0f) << slow;
    }
}

TEST(QuadClearFx, FinishedAnimationsMakeRoomForTheLast) {
    Fx fx;
    fx.quad(3).age = 1.19f;  // 1.2 s: ends in this frame
    fx.quad(6);
    fx.quad(1).age = 0.5f;
    fx.r.quadClears[0].emitted = 3.0f;
    fx.r.quadClears[2].emitted = 3.0f;
    fx.frame(0.05f);
    ASSERT_EQ(fx.r.quadClears.size(), 2u);
    // The last one moved into the first slot and was advanced in the same pass.
    EXPECT_EQ(fx.r.quadClears[0].variant, 1);
    EXPECT_FLOAT_EQ(fx.r.quadClears[0].age, 0.55f);
    EXPECT_FLOAT_EQ(fx.r.quadClears[1].age, 0.05f);
}

TEST(FigureHash, MatchesTheSeededMix) {
    const uint64_t seed = 0x1234567887654321ull;
    const uint64_t h = splitmix64((seed ^ (5ull * 0x9E3779B97F4A7C15ull)) ^ (3ull << 48));
    EXPECT_EQ(figureHash(seed, 5, 3), static_cast<float>(h >> 40) / 16777216.0f);
    EXPECT_NE(figureHash(seed, 5, 3), figureHash(seed, 5, 4));
    EXPECT_NE(figureHash(seed, 5, 3), figureHash(seed + 1, 5, 3));
}
