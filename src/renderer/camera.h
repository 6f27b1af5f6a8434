// The frame's camera: 4 x 4 column-major matrices, the distance that fits the
// board and its previews into any window shape, the look-at view and the
// perspective projection. Pure maths, usable without a window.
#pragma once

#include <array>

#include "game/vec3.h"

struct Scene;

using Mat4 = std::array<float, 16>;  // column-major: element (row, col) at col * 4 + row

constexpr float CAMERA_NEAR = 0.5f;
constexpr float CAMERA_FAR = 600.0f;
constexpr float CAMERA_FIT_WIDTH = 23.0f * 1.05f;  // board and previews, plus 5 %

struct Camera {
    Mat4 view{};
    Mat4 proj{};
    Mat4 viewProj{};  // proj x view
    Vec3 eye;
};

// The product a x b.
Mat4 mulMat4(const Mat4& a, const Mat4& b);

// (x, y, z, w) of m x (p, 1).
std::array<float, 4> transformPoint(const Mat4& m, Vec3 p);

// The scene's distance with its slow sway at time, moved back when the window
// is too narrow to show CAMERA_FIT_WIDTH units across.
float cameraDistance(const Scene& scene, float aspect, double time);

// Right-handed look-at; a degenerate axis falls back to (0, 0, 1).
Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up);

// The OpenGL perspective matrix; fov is vertical, in degrees.
Mat4 perspective(float fovDegrees, float aspect, float nearPlane, float farPlane);

// The whole camera of a frame from the blended scene.
Camera placeCamera(const Scene& scene, float aspect, double time);
