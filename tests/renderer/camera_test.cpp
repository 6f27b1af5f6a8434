// The frame's camera: matrix product, fitting distance, look-at and projection,
// and the projection of world points to the screen.
#include <gtest/gtest.h>

#include <cmath>

#include "game/scene.h"
#include "renderer/camera.h"
#include "renderer/frame.h"
#include "renderer/renderer.h"

namespace {

// Row-major literal to the column-major storage.
Mat4 fromRows(const float rows[4][4]) {
    Mat4 m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[c * 4 + r] = rows[r][c];
    }
    return m;
}

Scene stillScene() {
    Scene s;
    s.cameraDistance = 30.0f;
    s.fov = 45.0f;
    s.cameraHeight = 0.0f;
    s.swayAmount = 1.0f;
    s.swaySpeed = 0.1f;
    return s;
}

} // namespace

TEST(Camera, MulMat4IsTheRowByColumnProduct) {
    const float a[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    const float b[4][4] = {{2, 0, 1, 0}, {0, 1, 0, 3}, {1, 0, 2, 0}, {0, 4, 0, 1}};
    const float product[4][4] = {
        {5, 18, 7, 10}, {17, 38, 19, 26}, {29, 58, 31, 42}, {41, 78, 43, 58}};
    EXPECT_EQ(mulMat4(fromRows(a), fromRows(b)), fromRows(product));
}

TEST(Camera, WideWindowKeepsTheSceneDistance) {
    // 1600 x 900 at fov 45 and distance 30: 2 x 30 x tan 22.5 = 24.9 >= 13.58 units needed.
    const Scene s = stillScene();
    const float aspect = 1600.0f / 900.0f;
    EXPECT_FLOAT_EQ(cameraDistance(s, aspect, 0.0), 30.0f);

    const Camera cam = placeCamera(s, aspect, 0.0);
    EXPECT_EQ(cam.eye, (Vec3{0.0f, 0.4f, 30.0f}));
    const float f = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
    EXPECT_NEAR(cam.proj[0], f / aspect, 1e-5);
    EXPECT_NEAR(cam.proj[5], f, 1e-5);
    EXPECT_NEAR(cam.proj[10], -600.5f / 599.5f, 1e-6);
    EXPECT_EQ(cam.proj[11], -1.0f);
    EXPECT_NEAR(cam.proj[14], -600.0f / 599.5f, 1e-6);
    EXPECT_EQ(cam.proj[15], 0.0f);
    // Looking straight down -z from (0, 0.4, 30): a pure translation.
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, -0.4f}, {0, 0, 1, -30}, {0, 0, 0, 1}};
    EXPECT_EQ(cam.view, fromRows(view));
    EXPECT_EQ(cam.viewProj, mulMat4(cam.proj, cam.view));

    // The distance breathes with the sway: a quarter period in, sin = 1.
    EXPECT_FLOAT_EQ(cameraDistance(s, aspect, 2.5), 30.0f * 1.015f);
}

TEST(Camera, TallWindowMovesTheCameraBack) {
    const Scene s = stillScene();
    const float aspect = 900.0f / 1600.0f;
    const float d = cameraDistance(s, aspect, 0.0);
    EXPECT_NEAR(d, 51.83f, 0.01f);
    // Exactly 24.15 units fit across.
    const float across = 2.0f * d * std::tan(22.5f * 3.14159265f / 180.0f) * aspect;
    EXPECT_NEAR(across, 24.15f, 1e-3f);
}

TEST(Camera, LookAtFallsBackOnDegenerateAxes) {
    // Eye on the target: forward (0, 0, 1); looking along up: side (0, 0, 1).
    const Mat4 same = lookAt({1, 2, 3}, {1, 2, 3}, {0, 1, 0});
    for (float v : same) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(same[2], 0.0f);
    EXPECT_EQ(same[10], -1.0f);
    const Mat4 up = lookAt({0, 0, 0}, {0, 5, 0}, {0, 1, 0});
    for (float v : up) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(up[8], 1.0f);  // side = (0, 0, 1)
}

TEST(Camera, ProjectToScreen) {
    Renderer r;
    r.width = 1600;
    r.height = 900;
    // Before the first frame the matrices are zero: nothing is on screen.
    EXPECT_EQ(r.projectToScreen({0, 0, 0}), (Vec2{-1000.0f, -1000.0f}));

    r.setScene(stillScene(), false, 0, 0.0f, 0.0f);
    advanceFrame(r, Game{}, MusicLevels{}, false, 0.0, 1.0f / 60.0f);
    // Straight on, a point at the camera's height lands in the middle.
    const Vec2 centre = r.projectToScreen({0.0f, 0.4f, 0.0f});
    EXPECT_NEAR(centre.x, 800.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 450.0f, 1e-3f);
    // Up and right on the board is up (smaller y) and right on screen.
    const Vec2 corner = r.projectToScreen({4.5f, 9.5f, 0.0f});
    EXPECT_GT(corner.x, 800.0f);
    EXPECT_LT(corner.y, 450.0f);
    // Behind the camera (z = 30.4 > eye z 30).
    EXPECT_EQ(r.projectToScreen({0.0f, 0.0f, 30.4f}), (Vec2{-1000.0f, -1000.0f}));
    EXPECT_EQ(r.camPos, (Vec3{0.0f, 0.4f, 30.0f}));
}
