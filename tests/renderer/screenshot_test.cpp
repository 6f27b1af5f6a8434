// Frame read-back and PNG screenshots of the back buffer.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <cstdio>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "gl_harness.h"
#include "renderer/renderer.h"

namespace {

// Clears the bottom rows [0, split) to one colour and the rest to another.
void clearHalves(int width, int height, int split) {
    // The scissor limits each glClear to its own rows: red fills rows 0 to split - 1 counted from
    // the bottom, and blue fills the rest.
    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, split);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, split, width, height - split);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// The PNG at path as RGB rows, top row first; empty when it cannot be read.
std::vector<uint8_t> loadPng(const std::string& path, int& width, int& height) {
    int components = 0;
    // Asking stbi_load for 3 components gives packed RGB whatever the file holds. width and height
    // are filled from the file itself.
    uint8_t* data = stbi_load(path.c_str(), &width, &height, &components, 3);
    if (data == nullptr) return {};
    std::vector<uint8_t> rgb(data, data + static_cast<size_t>(width) * height * 3);
    stbi_image_free(data);
    return rgb;
}

bool isRed(const uint8_t* p) { return p[0] == 255 && p[1] == 0 && p[2] == 0; }
bool isBlue(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 255; }

} // namespace

TEST(Screenshot, PngHasTheTopRowFirst) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    r.width = 333;  // an odd width: rows are not 4-byte aligned
    r.height = 100;
    clearHalves(333, 100, 50);
    const std::string path = testing::TempDir() + "orv_screenshot_test.png";
    ASSERT_TRUE(r.saveScreenshot(path));

    int w = 0, h = 0;
    std::vector<uint8_t> png = loadPng(path, w, h);
    std::remove(path.c_str());
    ASSERT_EQ(w, 333);
    ASSERT_EQ(h, 100);
    // The PNG's first row is the screen's top, so its first 50 rows must be blue. Columns 0, 83,
    // 166, 249 and 332 include the last column, where row padding would show.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 333; x += 83) {
            const uint8_t* p = &png[(y * 333 + x) * 3];
            ASSERT_TRUE(y < 50 ? isBlue(p) : isRed(p)) << x << ", " << y;
        }
    }
}

TEST(Screenshot, GrabFrameHasTheBottomRowFirst) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    r.width = 333;
    r.height = 100;
    clearHalves(333, 100, 50);
    // Only 333 * 100 * 3 = 99900 bytes are needed, so the 500000 bytes filled with 7 must be
    // resized down, not just written into.
    std::vector<uint8_t> rgb(500000, 7);  // larger than needed: shrunk to fit
    int w = 0, h = 0;
    r.grabFrame(rgb, w, h);
    EXPECT_EQ(w, 333);
    EXPECT_EQ(h, 100);
    ASSERT_EQ(rgb.size(), 333u * 100u * 3u);
    // Index 0 is the bottom-left pixel. The last pixel of row 49 is the final red one, and row 50
    // starts the blue.
    EXPECT_TRUE(isRed(&rgb[0]));
    EXPECT_TRUE(isRed(&rgb[(49 * 333 + 332) * 3]));
    EXPECT_TRUE(isBlue(&rgb[(50 * 333) * 3]));
    EXPECT_TRUE(isBlue(&rgb[rgb.size() - 3]));

    // At 1x1 only the bottom-left pixel is read, and the earlier clear left it red.
    r.width = 1;
    r.height = 1;
    r.grabFrame(rgb, w, h);
    EXPECT_EQ(rgb.size(), 3u);
    EXPECT_TRUE(isRed(&rgb[0]));
    const std::string path = testing::TempDir() + "orv_screenshot_1x1.png";
    ASSERT_TRUE(r.saveScreenshot(path));
    int pw = 0, ph = 0;
    std::vector<uint8_t> png = loadPng(path, pw, ph);
    std::remove(path.c_str());
    EXPECT_EQ(pw, 1);
    EXPECT_EQ(ph, 1);
    ASSERT_EQ(png.size(), 3u);
    EXPECT_TRUE(isRed(&png[0]));
}

TEST(Screenshot, AMissingFolderFails) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    r.width = 16;
    r.height = 8;
    // The folder under TempDir does not exist, so writing the file fails and saveScreenshot
    // returns false.
    EXPECT_FALSE(r.saveScreenshot(testing::TempDir() + "no-such-folder-orv/shot.png"));
}
