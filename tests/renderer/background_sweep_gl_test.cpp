// Every BACKGROUND style and SURFACE overlay drawn: they differ pairwise on a
// dark and a pale palette, every style differs well from GRADIENT and every
// overlay clearly from none on both, styles breathe with the bass and drift
// with time, surfaces move with their own clock only, nothing leaves the pass
// non-finite, and contact sheets for review at two tile sizes. Each sweep
// draws every value once per condition, so the checks share their frames.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "background_harness.h"
#include "contact_sheet.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "gl_harness.h"
#include "renderer/post.h"
#include "renderer/renderer.h"
#include "test_frames.h"

namespace {

constexpr int W = 160;  // pairwise and music sweeps
constexpr int H = 90;
constexpr int CENTRE_W = 161;  // finiteness: a pixel centre on the screen centre
constexpr int CENTRE_H = 91;
constexpr int SHEET_COLUMNS = 6;

constexpr int STYLE_GRADIENT = 0;
constexpr int STYLE_HALO = 1;
constexpr int STYLE_VOID = 4;
constexpr int STYLE_ROSE_WINDOW = 38;
constexpr int SURFACE_NONE = 0;
constexpr int SURFACE_FROST = 32;

// Two frames "differ" when this share of their pixels changes by more than
// this much on the display (gamma 2.2, 0..1).
constexpr float VISIBLE_STEP = 2.0f / 255.0f;
constexpr double DIFFERENT_SHARE = 0.02;

// Every style but GRADIENT changes at least this share of the pixels visibly:
// a style whose drawing has gone empty or vanished into one palette fails.
constexpr double STYLE_SHARE = 0.10;
// STARFIELD is exempt: its own rule puts a star in 2.5 % of its cells and
// nothing else on the sky. It holds twice that share, which real stars with a
// body pass and single-pixel specks (2.5 % here) fail.
constexpr double STARFIELD_SHARE = 0.05;

// Every overlay changes at least this share of the pixels by a clear step,
// three times the smallest visible one: an overlay that draws only in the
// corners (FROST) or in sparse flecks (DAPPLE) passes, one that has gone
// empty or too faint to see without looking for it fails.
constexpr float CLEAR_STEP = 6.0f / 255.0f;
constexpr double SURFACE_SHARE = 0.05;

// Styles that stand still by design: their pictures have no drifting part.
bool stillByDesign(int style) {
    return style == STYLE_GRADIENT || style == STYLE_HALO || style == STYLE_VOID ||
           style == STYLE_ROSE_WINDOW;
}

const char* toneName(Palette p) { return p == Palette::Night ? "NIGHT" : "PALE"; }

// Music in the middle of a song: some energy, no bass, no beat.
BackgroundUniforms sweepUniforms(const Scene& scene, int w, int h) {
    BackgroundUniforms u = silentUniforms(scene, w, h);
    u.intensity = 0.3f;
    return u;
}

// The lower left quarter of a w x h RGBA frame (rows from the bottom).
std::vector<float> lowerLeftQuarter(const std::vector<float>& pixels, int w, int h) {
    std::vector<float> quarter;
    for (int y = 0; y < h / 2; ++y) {
        const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * w * 4;
        quarter.insert(quarter.end(), row, row + static_cast<std::ptrdiff_t>(w / 2) * 4);
    }
    return quarter;
}

bool allFinite(const std::vector<float>& pixels) {
    for (float v : pixels) {
        if (!std::isfinite(v) || v < 0.0f) return false;
    }
    return true;
}

// The closest pair of frames by changed share; every pair must differ.
void expectPairwiseDifferent(const std::vector<std::vector<float>>& frames, int field,
                             Palette palette, int first) {
    double closest = 1.0;
    int a0 = 0, b0 = 0;
    for (size_t a = 0; a < frames.size(); ++a) {
        for (size_t b = a + 1; b < frames.size(); ++b) {
            const double share = changedShare(frames[a], frames[b], VISIBLE_STEP);
            EXPECT_GT(share, DIFFERENT_SHARE)
                << toneName(palette) << ": " << valueLabel(field, first + static_cast<int>(a))
                << " and " << valueLabel(field, first + static_cast<int>(b));
            if (share < closest) {
                closest = share;
                a0 = first + static_cast<int>(a);
                b0 = first + static_cast<int>(b);
            }
        }
    }
    std::printf("%s closest pair: %s and %s, %.1f %% of the pixels differ\n", toneName(palette),
                valueLabel(field, a0).c_str(), valueLabel(field, b0).c_str(), 100.0 * closest);
}

struct SweepFixture : testing::Test {
    Renderer r;
    void SetUp() override {
        ASSERT_TRUE(useGlContext());
        ASSERT_TRUE(initBackgroundRenderer(r, W, H, false));
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

} // namespace

TEST_F(SweepFixture, StylesDifferBreatheWithTheBassDriftAndStayFinite) {
    FloatTarget target(W, H);
    for (Palette palette : {Palette::Night, Palette::Pale}) {
        std::vector<std::vector<float>> frames;
        for (int style = 0; style < BACKGROUND_STYLE_COUNT; ++style) {
            const BackgroundUniforms base = sweepUniforms(testScene(palette, style, 0), W, H);
            frames.push_back(target.draw(r, base));
            const std::string name = std::string(toneName(palette)) + " " +
                                     valueLabel(FIELD_BACKGROUND, style);

            // The bass scales every glow (GRADIENT and VOID have none).
            BackgroundUniforms bass = base;
            bass.bass = 1.0f;
            const bool breathes = style != STYLE_GRADIENT && style != STYLE_VOID;
            const double bassShare = changedShare(frames.back(), target.draw(r, bass), 0.0f);
            if (breathes) {
                EXPECT_GT(bassShare, 0.01) << name;
            } else {
                EXPECT_EQ(bassShare, 0.0) << name;
            }

            // Slow drifts: 30 s later the picture has moved, unless it is still by design.
            BackgroundUniforms later = base;
            later.time = 30.0f;
            const double timeShare = changedShare(frames.back(), target.draw(r, later), 0.0f);
            if (stillByDesign(style)) {
                EXPECT_EQ(timeShare, 0.0) << name;
            } else {
                EXPECT_GT(timeShare, 0.005) << name;
            }
        }
        for (int style = 1; style < BACKGROUND_STYLE_COUNT; ++style) {
            const double share = changedShare(frames[0], frames[style], VISIBLE_STEP);
            std::printf("%s %s: %.1f %% of the pixels differ from GRADIENT\n", toneName(palette),
                        valueLabel(FIELD_BACKGROUND, style).c_str(), 100.0 * share);
            EXPECT_GE(share, style == BACKGROUND_STARFIELD ? STARFIELD_SHARE : STYLE_SHARE)
                << toneName(palette) << " " << valueLabel(FIELD_BACKGROUND, style);
        }
        expectPairwiseDifferent(frames, FIELD_BACKGROUND, palette, 0);
    }

    // Finite everywhere, with the screen centre on a pixel, for the extremes of
    // the scene parameters and of the music, long into a session.
    FloatTarget centre(CENTRE_W, CENTRE_H);
    for (int style = 0; style < BACKGROUND_STYLE_COUNT; ++style) {
        for (float p : {0.0f, 1.0f}) {
            BackgroundUniforms u =
                silentUniforms(testScene(Palette::Night, style, 0), CENTRE_W, CENTRE_H);
            u.params = {p, p, p, p};
            u.bass = p;
            u.intensity = 2.0f * p;
            u.beat = 4.0f * p;
            u.time = p * 1e4f;
            u.rayTime = p * 1e3f;
            ASSERT_TRUE(allFinite(centre.draw(r, u)))
                << valueLabel(FIELD_BACKGROUND, style) << " with uP " << p;
        }
    }
}

TEST_F(SweepFixture, SurfacesDifferMoveOnlyWithTheirClockReadOnPaleAndStayFinite) {
    FloatTarget target(W, H);
    for (Palette palette : {Palette::Night, Palette::Pale}) {
        std::vector<std::vector<float>> frames;
        for (int surface = 0; surface < SURFACE_COUNT; ++surface) {
            const BackgroundUniforms base =
                sweepUniforms(testScene(palette, STYLE_GRADIENT, surface), W, H);
            frames.push_back(target.draw(r, base));
            if (surface == SURFACE_NONE) continue;
            const std::string name = std::string(toneName(palette)) + " " +
                                     valueLabel(FIELD_SURFACE, surface);

            // The surface clock moves the overlay...
            BackgroundUniforms moved = base;
            moved.surfTime = 5.0f;
            EXPECT_GT(changedShare(frames.back(), target.draw(r, moved), 0.0f), 0.005) << name;
            // ... and nothing else does, so it stands still while frozen.
            BackgroundUniforms later = base;
            later.time = 30.0f;
            EXPECT_EQ(target.draw(r, later), frames.back()) << name;

            const double share = changedShare(frames.front(), frames.back(), VISIBLE_STEP);
            const double clear = changedShare(frames.front(), frames.back(), CLEAR_STEP);
            std::printf("%s: %.1f %% of the pixels differ from NONE, %.1f %% clearly\n",
                        name.c_str(), 100.0 * share, 100.0 * clear);
            EXPECT_GE(clear, SURFACE_SHARE) << name;
        }
        // NONE is one of the values: every overlay also differs from no overlay.
        expectPairwiseDifferent(frames, FIELD_SURFACE, palette, 0);
    }

    FloatTarget centre(CENTRE_W, CENTRE_H);
    for (int surface = 1; surface < SURFACE_COUNT; ++surface) {
        for (float p : {0.0f, 1.0f}) {
            BackgroundUniforms u = silentUniforms(
                testScene(Palette::Night, STYLE_GRADIENT, surface), CENTRE_W, CENTRE_H);
            u.surfA[2] = u.surfB[2] = 0.7f + 0.8f * p;  // the scales scenes give
            u.intensity = 2.0f * p;
            u.beat = 4.0f * p;
            u.surfTime = p * 1e4f;
            ASSERT_TRUE(allFinite(centre.draw(r, u)))
                << valueLabel(FIELD_SURFACE, surface) << " at " << p;
        }
    }
}

// FROST grows in from each corner and melts back on a slow cycle: over one
// cycle the ferns fill much of a corner at one time and leave it bare at another.
TEST_F(SweepFixture, FrostGrowsFromTheCornersAndMeltsBack) {
    FloatTarget target(W, H);
    BackgroundUniforms u =
        sweepUniforms(testScene(Palette::Night, STYLE_GRADIENT, SURFACE_NONE), W, H);
    const std::vector<float> bare = lowerLeftQuarter(target.draw(r, u), W, H);
    u = sweepUniforms(testScene(Palette::Night, STYLE_GRADIENT, SURFACE_FROST), W, H);
    double least = 1.0;
    double most = 0.0;
    for (float t = 0.0f; t < 92.0f; t += 4.0f) {
        u.surfTime = t;
        const double share =
            changedShare(bare, lowerLeftQuarter(target.draw(r, u), W, H), VISIBLE_STEP);
        least = std::min(least, share);
        most = std::max(most, share);
    }
    EXPECT_LT(least, 0.005);
    EXPECT_GT(most, 0.15);
}

namespace {

// One tile: the pass for the scene, finished by the post stage with dt 0 and exposure 1.
ContactTile finishedTile(Renderer& r, const Scene& scene, const std::string& label) {
    r.hasScene = false;
    r.setScene(scene, false, 0, 0.0f, 0.0f);
    r.autoExposure = 1.0f;
    r.surfClock = 8.0f;
    const MusicLevels levels;
    const double time = 12.0;
    glBindFramebuffer(GL_FRAMEBUFFER, r.msaaFbo);
    glViewport(0, 0, r.width, r.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    drawBackground(r, levels, time);
    finishFrame(r, levels, time, 0.0f, 1.0f);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    r.grabFrame(rgb, w, h);
    return tileFromBottomUp(rgb, w, h, label);
}

// Both sheets (every style; every surface over GRADIENT) on both palettes,
// with tiles of the given size; the names end in suffix.
void writeSheets(int tileW, int tileH, const std::string& suffix) {
    // The composite draws into the hidden window, so a tile must fit in it.
    ASSERT_LE(tileW, GL_HARNESS_WIDTH);
    ASSERT_LE(tileH, GL_HARNESS_HEIGHT);
    Renderer r;
    ASSERT_TRUE(initBackgroundRenderer(r, tileW, tileH, true));
    for (Palette palette : {Palette::Night, Palette::Pale}) {
        const std::string tone = palette == Palette::Night ? "dark" : "pale";
        std::vector<ContactTile> tiles;
        for (int style = 0; style < BACKGROUND_STYLE_COUNT; ++style) {
            Scene scene = testScene(palette, style, 0);
            scene.rays = 0.0f;
            tiles.push_back(finishedTile(r, scene, valueLabel(FIELD_BACKGROUND, style)));
        }
        EXPECT_TRUE(writeContactSheet(testFramePath("background_styles_" + tone + suffix), tiles,
                                      SHEET_COLUMNS));
        tiles.clear();
        for (int surface = 0; surface < SURFACE_COUNT; ++surface) {
            Scene scene = testScene(palette, STYLE_GRADIENT, surface);
            scene.rays = 0.0f;
            tiles.push_back(finishedTile(r, scene, valueLabel(FIELD_SURFACE, surface)));
        }
        EXPECT_TRUE(writeContactSheet(testFramePath("background_surfaces_" + tone + suffix), tiles,
                                      SHEET_COLUMNS));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace

TEST(BackgroundSheets, EveryStyleAndSurfaceOnDarkAndPale) {
    ASSERT_TRUE(useGlContext());
    writeSheets(320, 180, "");
}

// Large enough that thin lines, stars and fine textures show as at full screen.
TEST(BackgroundSheets, EveryStyleAndSurfaceOnDarkAndPaleLarge) {
    ASSERT_TRUE(useGlContext());
    writeSheets(480, 270, "_480x270");
}
