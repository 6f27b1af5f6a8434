// The background pass alone on a real context, drawn into float targets of
// 320 x 180 and 161 x 91 (whose middle pixel centre lies on the screen centre):
// the GRADIENT rows, the beat, the energy glow and the rays against their
// formulas; which side a transition shows; the fallbacks of unknown values;
// finite colour where angles are undefined.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "background_harness.h"
#include "game/scene.h"
#include "gl_harness.h"
#include "renderer/renderer.h"

namespace {

constexpr int STYLE_GRID = 8;
constexpr int STYLE_CITY = 26;
constexpr int STYLE_CONIC = 10;
constexpr int SURFACE_LAVA = 3;
constexpr int SURFACE_FLOW_RINGS = 10;
constexpr int SURFACE_KALEIDOSCOPE = 20;

float smooth01(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// GRADIENT at vertical position v: bottom to top through a smoothstep.
std::array<float, 3> gradient(const Vec3& top, const Vec3& bottom, float v) {
    const float t = smooth01(v);
    return {lerp(bottom.x, top.x, t), lerp(bottom.y, top.y, t), lerp(bottom.z, top.z, t)};
}

// The largest difference between a pixel and a colour.
float maxDiff(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
}

struct PassFixture : testing::Test {
    Renderer r;
    std::vector<std::unique_ptr<FloatTarget>> targets;
    void SetUp() override {
        ASSERT_TRUE(useGlContext());
        ASSERT_TRUE(initBackgroundRenderer(r, 320, 180, false));
        targets.push_back(std::make_unique<FloatTarget>(320, 180));
        targets.push_back(std::make_unique<FloatTarget>(161, 91));
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

} // namespace

TEST_F(PassFixture, GradientBeatGlowAndRaysFollowTheirFormulas) {
    const Scene night = testScene(Palette::Night, 0, 0);
    const Scene pale = testScene(Palette::Pale, 0, 0);
    for (const auto& target : targets) {
        FloatTarget& t = *target;
        const int w = t.width(), h = t.height();
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        const BackgroundUniforms silent = silentUniforms(night, w, h);
        const std::vector<float> plain = t.draw(r, silent);

        // Every row is the gradient at its pixel centre.
        float worst = 0.0f;
        for (int y = 0; y < h; ++y) {
            const auto want = gradient(night.top, night.bottom, (static_cast<float>(y) + 0.5f) / h);
            for (int x = 0; x < w; ++x) worst = std::max(worst, maxDiff(t.at(x, y), want));
        }
        EXPECT_LT(worst, 1e-3f);

        // A full beat lifts every pixel by 8 %.
        BackgroundUniforms beat = silent;
        beat.beat = 1.0f;
        t.draw(r, beat);
        worst = 0.0f;
        for (size_t i = 0; i < plain.size(); i += 4) {
            for (int k = 0; k < 3; ++k) {
                worst = std::max(worst, std::fabs(t.pixels()[i + k] - 1.08f * plain[i + k]));
            }
        }
        EXPECT_LT(worst, 1e-5f);

        // Not on a pale scene.
        const BackgroundUniforms paleSilent = silentUniforms(pale, w, h);
        const std::vector<float> palePlain = t.draw(r, paleSilent);
        BackgroundUniforms paleBeat = paleSilent;
        paleBeat.beat = 1.0f;
        EXPECT_EQ(t.draw(r, paleBeat), palePlain);

        // Below an intensity of 0.25 there is no glow; above it, the glow
        // rises behind the board towards the scene's glow colour.
        BackgroundUniforms calm = silent;
        calm.intensity = 0.2f;
        EXPECT_EQ(t.draw(r, calm), plain);
        BackgroundUniforms peak = silent;
        peak.intensity = 0.8f;
        t.draw(r, peak);
        const int x = w / 2, y = h / 10;
        const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
        const float ex = (u - 0.5f) * w / h, ey = v + 0.15f;
        const float rise = std::exp(-2.2f * (ex * ex + ey * ey)) * smooth01((0.8f - 0.25f) / 0.85f);
        const auto base = gradient(night.top, night.bottom, v);
        const std::array<float, 3> glowed = {lerp(base[0], night.glow.x, rise * 0.45f),
                                             lerp(base[1], night.glow.y, rise * 0.45f),
                                             lerp(base[2], night.glow.z, rise * 0.45f)};
        EXPECT_LT(maxDiff(t.at(x, y), glowed), 1e-3f);
        EXPECT_GT(maxDiff(glowed, base), 0.01f);

        // Without strength the ray counts change nothing; with it the rays show.
        BackgroundUniforms dark = silent;
        dark.rays = {0.0f, 5.0f, 0.0f, 13.0f};
        EXPECT_EQ(t.draw(r, dark), plain);
        dark.rays = {0.0f, 8.0f, 0.0f, 3.0f};
        EXPECT_EQ(t.draw(r, dark), plain);
        BackgroundUniforms lit = silent;
        lit.rays = {0.3f, 8.0f, 0.3f, 8.0f};
        EXPECT_NE(t.draw(r, lit), plain);
    }
}

TEST_F(PassFixture, OutsideATransitionOnlySideBShowsAndAWipeSplitsTheSides) {
    const Scene city = testScene(Palette::Night, STYLE_CITY, 5);
    const Scene pale = testScene(Palette::Pale, 0, 0);
    for (const auto& target : targets) {
        FloatTarget& t = *target;
        const int w = t.width(), h = t.height();
        SCOPED_TRACE(testing::Message() << w << " x " << h);

        // Side A's style, surface and colours are drawn but not shown.
        BackgroundUniforms shown = silentUniforms(city, w, h);
        const std::vector<float> alone = t.draw(r, shown);
        shown.styleA = STYLE_GRID;
        shown.surfA = {static_cast<float>(SURFACE_LAVA), 0.6f, 1.0f, 0.0f};
        shown.topA = pale.top;
        shown.glowA = pale.glow;
        EXPECT_EQ(t.draw(r, shown), alone);

        // A shape-3 wipe (left to right) with the front at 0.75: the new side
        // (B) left of front - 0.35, the old side (A) right of the front; the
        // band rides between them, centred half a width behind the front.
        const Scene night = testScene(Palette::Night, 0, 0);
        BackgroundUniforms wipe = silentUniforms(night, w, h);
        wipe.topA = pale.top;
        wipe.bottomA = pale.bottom;
        wipe.glowA = pale.glow;
        wipe.mix = 0.5f;
        wipe.wipeShape = 3;
        wipe.wipe = {1.0f, 0.75f, 0.35f, 1.0f};
        t.draw(r, wipe);
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w;  // shape 3: the wipe coordinate is u
            const bool newSide = u < 0.75f - 0.35f - 0.15f;
            const bool oldSide = u > 0.75f + 0.15f;
            if (!newSide && !oldSide) continue;
            for (int y = 0; y < h; y += 7) {
                const float v = (y + 0.5f) / h;
                const auto want = newSide ? gradient(night.top, night.bottom, v)
                                          : gradient(pale.top, pale.bottom, v);
                ASSERT_LT(maxDiff(t.at(x, y), want), 1e-3f) << "pixel " << x << ", " << y;
            }
        }
        const int band = static_cast<int>((0.75f - 0.175f) * w);
        const float u = (band + 0.5f) / w;
        const float k = 1.0f - smooth01((u - 0.4f) / 0.35f);
        const float bx = (u - 0.575f) / 0.14f;
        const float weight = std::exp(-bx * bx) * 0.22f;
        const int y = h / 2;
        const float v = (y + 0.5f) / h;
        const auto a = gradient(pale.top, pale.bottom, v);
        const auto b = gradient(night.top, night.bottom, v);
        const Vec3 front = night.glow * 1.3f;
        const std::array<float, 3> want = {lerp(lerp(a[0], b[0], k), front.x, weight),
                                           lerp(lerp(a[1], b[1], k), front.y, weight),
                                           lerp(lerp(a[2], b[2], k), front.z, weight)};
        EXPECT_LT(maxDiff(t.at(band, y), want), 1e-3f);
    }
}

TEST_F(PassFixture, UnknownValuesFallBackToStarfieldAndShards) {
    FloatTarget& t = *targets.front();
    const Scene stars = testScene(Palette::Night, BACKGROUND_STARFIELD, 0);
    BackgroundUniforms u = silentUniforms(stars, t.width(), t.height());
    u.time = 7.0f;
    const std::vector<float> starfield = t.draw(r, u);
    for (int style : {44, 200, -1}) {
        u.styleA = u.styleB = style;
        EXPECT_EQ(t.draw(r, u), starfield) << "style " << style;
    }

    const Scene shards = testScene(Palette::Night, 0, SURFACE_SHARDS);
    u = silentUniforms(shards, t.width(), t.height());
    u.surfTime = 3.0f;
    const std::vector<float> shardsFrame = t.draw(r, u);
    // The value is rounded first: 37.6 is 38.
    for (float surface : {38.0f, 99.0f, -1.0f, 37.6f}) {
        u.surfA[0] = u.surfB[0] = surface;
        EXPECT_EQ(t.draw(r, u), shardsFrame) << "surface " << surface;
    }
    // A value that rounds to 0 draws none.
    const std::vector<float> none =
        t.draw(r, silentUniforms(testScene(Palette::Night, 0, 0), t.width(), t.height()));
    u.surfA[0] = u.surfB[0] = -0.4f;
    EXPECT_EQ(t.draw(r, u), none);
}

TEST_F(PassFixture, TheScreenCentreStaysFiniteWhereAnglesAreUndefined) {
    // At 161 x 91 the middle pixel's centre is the screen centre: the wipe's
    // clock and flower shapes, the angular surfaces and a conic style all take
    // an angle there.
    FloatTarget& t = *targets.back();
    const Scene scene = testScene(Palette::Night, STYLE_CONIC, 0);
    for (int shape : {9, 15}) {
        for (int surface : {SURFACE_FLOW_RINGS, SURFACE_KALEIDOSCOPE}) {
            BackgroundUniforms u = silentUniforms(scene, t.width(), t.height());
            u.params = {0.5f, 0.5f, 0.5f, 0.5f};
            u.wipeShape = shape;
            u.wipe = {1.0f, 0.6f, 0.35f, 3.0f};
            u.mix = 0.5f;
            u.surfA = u.surfB = {static_cast<float>(surface), 0.5f, 1.0f, 0.0f};
            u.rays = {0.3f, 7.0f, 0.3f, 11.0f};
            const std::vector<float>& px = t.draw(r, u);
            for (size_t i = 0; i < px.size(); ++i) {
                ASSERT_TRUE(std::isfinite(px[i])) << "shape " << shape << ", surface "
                                                  << surface << ", pixel " << i / 4;
            }
        }
    }
}
