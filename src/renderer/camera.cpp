/*
 * Camera maths for one frame. placeCamera takes the swayed distance from cameraDistance, which
 * backs away until CAMERA_FIT_WIDTH fits the window's width. It then builds the look-at view and
 * the perspective projection and multiplies them into viewProj. All matrices are column-major;
 * transformPoint and mulMat4 index them that way.
 */
#include "renderer/camera.h"

#include <cmath>
#include <numbers>

#include "game/scene.h"
#include "renderer/render_math.h"

namespace {

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

} // namespace

Mat4 mulMat4(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            // Element (row, col) of the product is the sum over k of a(row, k) × b(k, col), each
            // read at col * 4 + row.
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
        }
    }
    return out;
}

std::array<float, 4> transformPoint(const Mat4& m, Vec3 p) {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row) {
        // The point's w is taken as 1, so the fourth column adds the translation.
        out[row] = m[row] * p.x + m[4 + row] * p.y + m[8 + row] * p.z + m[12 + row];
    }
    return out;
}

float cameraDistance(const Scene& scene, float aspect, double time) {
    const double phase = 2.0 * std::numbers::pi * scene.swaySpeed * time;
    // The sway scales the distance by up to ±1.5 % × swayAmount, with a period of 1 / swaySpeed
    // seconds.
    float d = scene.cameraDistance *
              (1.0f + 0.015f * scene.swayAmount * static_cast<float>(std::sin(phase)));
    const float need = CAMERA_FIT_WIDTH / aspect;
    const float have = 2.0f * d * std::tan(radians(scene.fov) * 0.5f);
    // The visible width is 2 d tan(fov / 2) × aspect. Example: a fov of 45 degrees and an aspect
    // of 1 need d ≥ 24.15 / (2 × 0.414) ≈ 29.2.
    if (have < need) d *= need / have;
    return d;
}

Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up) {
    const Vec3 f = normalizeOrZ(target - eye);
    const Vec3 s = normalizeOrZ(cross(f, up));
    const Vec3 u = cross(s, f);
    Mat4 m{};
    m[0] = s.x;
    m[4] = s.y;
    m[8] = s.z;
    m[1] = u.x;
    m[5] = u.y;
    m[9] = u.z;
    m[2] = -f.x;
    m[6] = -f.y;
    m[10] = -f.z;
    m[12] = -dot(s, eye);
    m[13] = -dot(u, eye);
    // The translation is -R × eye. The third row stores -f, so its term comes out as +dot(f, eye).
    m[14] = dot(f, eye);
    m[15] = 1.0f;
    return m;
}

Mat4 perspective(float fovDegrees, float aspect, float nearPlane, float farPlane) {
    const float f = 1.0f / std::tan(radians(fovDegrees) * 0.5f);
    Mat4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    // This puts -z_view into clip w, so points in front of the camera have a positive w.
    m[11] = -1.0f;
    m[14] = -(2.0f * farPlane * nearPlane) / (farPlane - nearPlane);
    return m;
}

Camera placeCamera(const Scene& scene, float aspect, double time) {
    const float d = cameraDistance(scene, aspect, time);
    // Eye and target share height h, so the view looks straight down -z with no tilt.
    const float h = scene.cameraHeight + 0.4f;
    Camera cam;
    cam.eye = {0.0f, h, d};
    cam.view = lookAt(cam.eye, {0.0f, h, 0.0f}, {0.0f, 1.0f, 0.0f});
    cam.proj = perspective(scene.fov, aspect, CAMERA_NEAR, CAMERA_FAR);
    cam.viewProj = mulMat4(cam.proj, cam.view);
    return cam;
}
