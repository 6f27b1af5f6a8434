// The option menu drawn by the renderer at 384x720 in the GL harness's window
// (made that tall, so that the scene's lines at the bottom clear the menu),
// saved to test-frames: the comment box, a notice and a switched-off row.
#include <gtest/gtest.h>

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdlib>

#include "game/scene_options.h"
#include "gl_harness.h"
#include "test_frames.h"
#include "viewer_fixture.h"

namespace {

constexpr int W = 384;
constexpr int H = 720;

bool backBufferIs(GLFWwindow* window, int w, int h) {
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window, &fw, &fh);
    return fw == w && fh == h;
}

struct MenuGl : testing::Test {
    TempRoot root;
    std::unique_ptr<ViewerState> v;
    std::vector<uint8_t> rgb;

    void SetUp() override {
        ASSERT_TRUE(useGlContext());
        // The harness's window is too small for the menu: make it as large as
        // the frame, and let the GL driver see the new size of its back buffer.
        GLFWwindow* window = glfwGetCurrentContext();
        glfwSetWindowSize(window, W, H);
        const double end = glfwGetTime() + 60.0;  // a busy X server answers late
        while (!backBufferIs(window, W, H) && glfwGetTime() < end) glfwWaitEventsTimeout(0.02);
        glfwSwapBuffers(window);
        restoreCompiledOptions();
        v = makeViewer(root.string(), "0103131023000200020104");  // MOOD DUSK: switched off
        v->framebufferWidth = W;
        v->framebufferHeight = H;
        ASSERT_TRUE(v->renderer.init(W, H));
    }

    // A few frames, the last saved and read back.
    void render(const std::string& name) {
        for (int k = 0; k < 3; ++k) {
            v->clock += 1.0 / 60.0;
            v->renderer.renderFrame(v->game, v->levels, false, v->buildMenu(), v->clock, 1.0f / 60.0f, 1.0f);
        }
        glFinish();
        saveTestFrame(v->renderer, name);
        int w = 0, h = 0;
        v->renderer.grabFrame(rgb, w, h);
        ASSERT_EQ(w, W);
        ASSERT_EQ(h, H);
    }
    const uint8_t* at(int x, int y) const { return &rgb[3 * ((H - 1 - y) * W + x)]; }
    // Pixels of the box within tolerance of colour c (display values) in every channel.
    int countNear(int x0, int y0, int x1, int y1, const Vec3& c, float tolerance) const {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = at(x, y);
                count += std::abs(p[0] - c.x * 255.0f) <= tolerance && std::abs(p[1] - c.y * 255.0f) <= tolerance &&
                         std::abs(p[2] - c.z * 255.0f) <= tolerance;
            }
        return count;
    }
};

TEST_F(MenuGl, CommentBoxNoticeAndSwitchedOffRow) {
    render("viewer-menu");
    const OverlayColors colors = overlayColors(v->renderer.blended);
    // The comment is drawn at 0.9 over the panel, the notice at full strength.
    const int plainComment = countNear(28, 531, 340, 545, colors.text, 30);
    const int plainNotice = countNear(28, 589, 340, 600, colors.accent, 3);

    v->typing = true;
    v->comment = "a comment typed \"here\", long enough to wrap onto a second line";
    v->notice = "SAVED: REBUILD THE GAME TO USE IT";
    v->noticeSeconds = 3.0f;
    render("viewer-menu-typing-notice");
    // Two comment lines from y 531, the hint, then the notice at 557 + 32.
    EXPECT_GT(countNear(28, 531, 340, 545, colors.text, 30), plainComment + 40);
    EXPECT_GT(countNear(28, 589, 340, 600, colors.accent, 3), plainNotice + 40);

    // MOOD (row 2) is switched off: a red OFF box and a red strike.
    const int top = 64 + 24 * 2;
    for (const auto& [x, y] : {std::pair{321, top + 1}, std::pair{143, top + 7}}) {
        const uint8_t* p = at(x, y);
        EXPECT_GT(p[0], 190) << x << "," << y;
        EXPECT_LT(p[1], 110) << x << "," << y;
        EXPECT_LT(p[2], 110) << x << "," << y;
    }
}

} // namespace
