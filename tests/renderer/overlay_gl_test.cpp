// The overlay drawn over a mid-grey 320x180 frame and read back.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <algorithm>
#include <vector>

#include "gl_harness.h"
#include "renderer/overlay.h"
#include "renderer/renderer.h"
#include "test_frames.h"

namespace {

constexpr int W = 320;
constexpr int H = 180;
constexpr int GREY = 128;

struct OverlayGl : testing::Test {
    Renderer r;
    std::vector<uint8_t> rgb;

    void SetUp() override {
        ASSERT_TRUE(useGlContext());
        ASSERT_TRUE(r.init(W, H));
        r.blended.accent = {0.95f, 0.6f, 0.2f};
        r.blended.text = {0.95f, 0.95f, 0.95f};
        r.blended.pale = 0.0f;
    }

    // Draws the overlay over grey, saves the frame and reads it back (top row first).
    void draw(const std::vector<HudText>& texts, const std::string& name) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, W, H);
        glClearColor(GREY / 255.0f, GREY / 255.0f, GREY / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        drawHud(r, texts);
        glDisable(GL_BLEND);
        saveTestFrame(r, name);
        int w = 0, h = 0;
        r.grabFrame(rgb, w, h);
        ASSERT_EQ(w, W);
        ASSERT_EQ(h, H);
    }
    // Red channel at (x, y), y from the top.
    int at(int x, int y, int channel = 0) const { return rgb[3 * ((H - 1 - y) * W + x) + channel]; }
};

TEST_F(OverlayGl, AlignmentAndOutline) {
    draw({{"HOLD", -20, 20, 2.0f, 1.0f}, {"HOLD", 160, 80, 2.0f, 1.0f, false, true}}, "overlay-texts");

    // The right-aligned text ends 20 pixels from the edge: nothing lit beyond.
    int rightmost = -1;
    for (int y = 10; y < 50; ++y)
        for (int x = 0; x < W; ++x)
            if (at(x, y) > GREY + 60) rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, 280);
    EXPECT_LT(rightmost, W - 20);

    // The centred text is centred on its x.
    int left = W, right = -1;
    for (int y = 70; y < 110; ++y)
        for (int x = 0; x < W; ++x)
            if (at(x, y) > GREY + 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Its box of the library's width (52 px, the last glyph's trailing blank and
    // spacing included) starts at x - 26; the lit bars end a little inside it.
    EXPECT_EQ(left, 160 - 26);
    EXPECT_LE(right, 160 + 26 - 1);
    EXPECT_GE(right, 160 + 26 - 6);

    // A bright text has a dark rim: just left of its leftmost lit column, darker than the grey.
    int darker = 0;
    for (int y = 70; y < 110; ++y)
        if (at(left, y) > GREY + 60 && at(left - 1, y) < GREY - 5) ++darker;
    EXPECT_GT(darker, 3);
}

TEST_F(OverlayGl, PanelColours) {
    r.panels = {{10, 10, 40, 30, 1.0f, true, true, 1.0f, 0.0f, 0.0f},  // own colour over accent
                {60, 10, 40, 30, 1.0f, true},                          // accent
                {110, 10, 40, 30, 1.0f}};                              // plain: near black on a dark scene
    draw({}, "overlay-panels");
    EXPECT_EQ(at(30, 25, 0), 255);
    EXPECT_EQ(at(30, 25, 1), 0);
    const OverlayColors colors = overlayColors(r.blended);
    EXPECT_NEAR(at(80, 25, 0), colors.accent.x * 255.0f, 1.5f);
    EXPECT_NEAR(at(80, 25, 1), colors.accent.y * 255.0f, 1.5f);
    EXPECT_NEAR(at(130, 25, 0), 0.02f * 255.0f, 1.5f);
    EXPECT_EQ(at(5, 5, 0), GREY);  // outside every panel
}

} // namespace
