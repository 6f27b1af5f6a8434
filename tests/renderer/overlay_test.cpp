// The overlay's font, colours and layout into triangles, without a window.
#include "renderer/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "renderer/hud_font.h"
#include "renderer/renderer.h"

namespace {

TEST(HudFont, WidthsWithHalfUnitSpacing) {
    HudFont font;
    struct Case {
        const char* text;
        float width;
    };
    for (const Case c : {Case{"HOLD", 26}, {"PAUSED", 39}, {"A", 7}, {"AB\nA", 13}, {"", 0}})
        EXPECT_EQ(font.width(c.text), c.width) << c.text;
}

// Bytes the font has no glyph for are drawn and measured as '?'.
TEST(HudFont, UnprintableBytesAreQuestionMarks) {
    HudFont font;
    const std::string odd = std::string("a\x01") + "\x7f" + "\xc3\xa9";
    EXPECT_EQ(font.width(odd), font.width("a????"));
    int oddQuads = 0, plainQuads = 0;
    font.layout(odd, oddQuads);
    font.layout("a????", plainQuads);
    EXPECT_EQ(oddQuads, plainQuads);
    EXPECT_GT(plainQuads, 0);
}

TEST(HudFont, ALongTextStopsAtTheBufferEnd) {
    HudFont font;
    int quads = 0;
    font.layout(std::string(2000, 'W'), quads);  // far more bars than the buffer holds
    EXPECT_EQ(quads, HUD_FONT_BUFFER_BYTES / 64);
}

Scene sceneWith(Vec3 accent, Vec3 text, float pale) {
    Scene s;
    s.accent = accent;
    s.text = text;
    s.pale = pale;
    return s;
}

TEST(OverlayColors, AccentLiftedOnDarkScenesOnly) {
    const auto encoded = [](float v) { return std::pow(v, 0.45454544f); };
    const OverlayColors dark = overlayColors(sceneWith({0.5f, 0.0f, 1.0f}, {0.3f, 0.3f, 0.3f}, 0.0f));
    EXPECT_NEAR(dark.accent.x, encoded(0.6f), 1e-6f);  // 20 % toward white
    EXPECT_NEAR(dark.accent.y, encoded(0.2f), 1e-6f);
    EXPECT_NEAR(dark.accent.z, 1.0f, 1e-6f);
    EXPECT_NEAR(dark.text.x, encoded(0.3f), 1e-6f);
    const OverlayColors pale = overlayColors(sceneWith({0.5f, 0.0f, 1.5f}, {-0.2f, 0.3f, 0.3f}, 1.0f));
    EXPECT_NEAR(pale.accent.x, encoded(0.5f), 1e-6f);
    EXPECT_EQ(pale.accent.y, 0.0f);
    EXPECT_EQ(pale.accent.z, 1.0f);  // clamped
    EXPECT_EQ(pale.text.x, 0.0f);

    HudPanel own{0, 0, 1, 1, 1.0f, true, true, 0.1f, 0.2f, 0.3f};
    EXPECT_EQ(panelColor(own, dark, 0.0f), (Vec3{0.1f, 0.2f, 0.3f}));  // own colour wins
    HudPanel accent{0, 0, 1, 1, 1.0f, true};
    EXPECT_EQ(panelColor(accent, dark, 0.0f), dark.accent);
    HudPanel plain;
    EXPECT_EQ(panelColor(plain, dark, 0.51f), (Vec3{0.97f, 0.97f, 0.97f}));
    EXPECT_EQ(panelColor(plain, dark, 0.5f), (Vec3{0.02f, 0.02f, 0.02f}));
}

TEST(OverlayColors, InversionFollowsTheSlowMotionLook) {
    struct Case {
        bool look;
        float since;
        bool inverted;
    };
    for (const Case c : {Case{true, 0.2f, false}, {true, 0.5f, true}, {false, 0.2f, true}, {false, 0.5f, false},
                         {false, 10.0f, false}})
        EXPECT_EQ(overlayInverted(c.look, c.since), c.inverted) << c.look << " " << c.since;
    Renderer r;
    EXPECT_FALSE(overlayInverted(r.slowMotionLook, r.slowMotionLookTime));  // none at start
}

TEST(OverlayLayout, OutlineOffsets) {
    struct Case {
        float size;
        int offset;
    };
    for (const Case c : {Case{1.3f, 1}, {2.0f, 1}, {2.8f, 1}, {3.0f, 2}, {5.0f, 3}})
        EXPECT_EQ(outlineOffset(c.size), c.offset) << c.size;
}

// A renderer of 320x180 showing a dark scene, for layouts.
struct LayoutFixture : testing::Test {
    Renderer r;
    void SetUp() override {
        r.width = 320;
        r.height = 180;
        r.blended = sceneWith({0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f}, 0.0f);
    }
    // The fill of text i: the last draw of its pair.
    std::pair<float, float> xRange(const OverlayDraw& d) {
        float lo = 1e9f, hi = -1e9f;
        for (int k = d.first; k < d.first + d.count; ++k) {
            lo = std::min(lo, r.overlayVertices[2 * k]);
            hi = std::max(hi, r.overlayVertices[2 * k]);
        }
        return {lo, hi};
    }
};

TEST_F(LayoutFixture, PlacementAndSkipping) {
    const std::vector<HudText> texts = {
        {"HOLD", -20, 10, 2.0f, 1.0f},               // right-aligned: ends 20 px from the right
        {"HOLD", -20, 40, 2.0f, 1.0f, false, true},  // centred on x wins over the negative x
        {"gone", 10, 10, 1.0f, 0.01f},               // too faint
        {"", 10, 10, 1.0f, 1.0f},                    // empty
        {"kept", 10, 10, 1.0f, 0.011f},
    };
    layoutOverlay(r, texts);
    ASSERT_EQ(r.overlayDraws.size(), 6u);  // outline and fill of three texts
    // The right-aligned one's left edge is width - 20 - W, W = 2 x 26.
    EXPECT_EQ(xRange(r.overlayDraws[1]).first, 320.0f - 20.0f - 52.0f);
    EXPECT_LE(xRange(r.overlayDraws[1]).second, 300.0f);
    EXPECT_EQ(xRange(r.overlayDraws[3]).first, -20.0f - 26.0f);
    EXPECT_NEAR(r.overlayDraws[5].a, 0.011f, 1e-7f);
    // The outline: four copies of the fill at 22 % of its opacity, in a dark grey
    // for this bright text.
    EXPECT_EQ(r.overlayDraws[0].count, 4 * r.overlayDraws[1].count);
    EXPECT_NEAR(r.overlayDraws[0].a, 0.22f, 1e-7f);
    EXPECT_EQ(r.overlayDraws[0].r, 0.02f);
}

TEST_F(LayoutFixture, LinesAndRounding) {
    HudFont font;
    int quads = 0;
    const HudQuad* q = font.layout("A", quads);
    float glyphTop = 1e9f, glyphLeft = 1e9f;
    for (int i = 0; i < quads; ++i)
        for (const auto& c : q[i].corners) {
            glyphTop = std::min(glyphTop, c.y);
            glyphLeft = std::min(glyphLeft, c.x);
        }

    // Two lines: the second 12 units (24 px) lower at the same left edge; every
    // corner on a whole pixel.
    layoutOverlay(r, {{"A\nA", 10.25f, 20.0f, 2.0f, 1.0f}});
    const OverlayDraw fill = r.overlayDraws[1];
    float top[2] = {1e9f, 1e9f}, left[2] = {1e9f, 1e9f};
    for (int k = fill.first; k < fill.first + fill.count; ++k) {
        const float x = r.overlayVertices[2 * k], y = r.overlayVertices[2 * k + 1];
        EXPECT_EQ(x, std::round(x));
        EXPECT_EQ(y, std::round(y));
        const int line = y >= 20.0f + 2.0f * 12.0f + 2.0f * glyphTop ? 1 : 0;
        top[line] = std::min(top[line], y);
        left[line] = std::min(left[line], x);
    }
    EXPECT_EQ(top[1] - top[0], 24.0f);
    EXPECT_EQ(left[0], left[1]);

    // Corners at 10.5 and -2.5 round half away from zero (to 11 and -3).
    layoutOverlay(r, {{"A", 10.5f - glyphLeft, -2.5f - glyphTop, 1.0f, 1.0f}});
    float lowestX = 1e9f, lowestY = 1e9f;
    for (int k = r.overlayDraws[1].first; k < r.overlayDraws[1].first + r.overlayDraws[1].count; ++k) {
        lowestX = std::min(lowestX, r.overlayVertices[2 * k]);
        lowestY = std::min(lowestY, r.overlayVertices[2 * k + 1]);
    }
    EXPECT_EQ(lowestX, 11.0f);
    EXPECT_EQ(lowestY, -3.0f);
}

TEST_F(LayoutFixture, PanelsComeFirst) {
    r.panels = {{10, 20, 30, 40, 0.5f}, {0, 0, 5, 5, 1.0f, false, true, 1.0f, 0.0f, 0.0f}};
    layoutOverlay(r, {{"A", 10, 10, 1.0f, 1.0f}});
    ASSERT_EQ(r.overlayDraws.size(), 4u);
    EXPECT_EQ(r.overlayDraws[0].count, 6);
    const float* v = &r.overlayVertices[0];
    const float expected[12] = {10, 20, 40, 20, 40, 60, 10, 20, 40, 60, 10, 60};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(v[k], expected[k]) << k;
    EXPECT_EQ(r.overlayDraws[0].a, 0.5f);
    EXPECT_EQ(r.overlayDraws[1].r, 1.0f);
}

} // namespace
