/*
 * Runs scene transitions on the Renderer's own fields. setScene installs the first scene outright,
 * queues a scene in the single pending slot while one runs (shortening the running one), or starts
 * a new transition from the current scene. advanceTransition, called every frame, moves progress
 * by dt / duration, promotes the pending scene once progress reaches 1, then derives mix,
 * wipeFront and the blended scene. wipeMask projects a world point through the last viewProj,
 * orders it with wipeCoord and turns that order into a share of the new scene with wipeShare.
 */
#include "renderer/transitions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/random.h"
#include "game/scene_levels.h"
#include "renderer/camera.h"
#include "renderer/render_math.h"
#include "renderer/renderer.h"

namespace {

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
// With this fixed noise, shapes 7 and 24 give d = 0.5 for every point, and the noise-mixed shapes
// get a constant offset.
constexpr float WIPE_MASK_NOISE = 0.5f;  // blocks have no noise of their own

float fract(float x) { return x - std::floor(x); }

// The GLSL mod: the result has the sign of y.
float floorMod(float x, float y) { return x - y * std::floor(x / y); }

float length2(float x, float y) { return std::sqrt(x * x + y * y); }

// The per-cell hash of the blocky dissolve.
float cellHash(float px, float py) {
    return fract(std::sin(px * 12.9898f + py * 78.233f) * 43758.5453f);
}

// Starts the transition into scene: the shared tail of a direct and a queued start.
void startTransition(Renderer& r, float seconds, bool wipe, int shape, float strength) {
    // flash only rises here, so starting a weaker transition never lowers a brighter flash.
    r.progress = 0.0f;
    r.duration = seconds;
    r.wipe = wipe;
    r.strength = strength;
    r.wipeShape = shape;
    // Draws one value from r.rng on every start, queued starts included.
    r.wipeSeed = 100.0f * rng::uniform(r.rng);
    r.flash = std::max(r.flash, strength);
}

} // namespace

float wipeCoord(Vec2 n, float aspect, float noise, int shape) {
    const float x = n.x;
    const float y = n.y;
    // Distance from the centre with x stretched by the aspect, divided by the corner's distance so
    // that corners reach 1: with aspect 2, n = (1, 1) gives sqrt(5) / sqrt(5) = 1.
    const float radial = length2(aspect * x, y) / length2(aspect, 1.0f);
    const float theta = std::atan2(y, aspect * x);
    float d;
    switch (shape) {
    case 1: d = y / 2.0f + 0.5f; break;
    case 2: d = 0.5f - y / 2.0f; break;
    case 3: d = x / 2.0f + 0.5f; break;
    case 4: d = 0.5f - x / 2.0f; break;
    case 5: d = 1.0f - radial; break;
    case 6: d = 1.0f - std::fabs(x); break;
    case 7: d = noise; break;
    case 8: d = (x + y) / 4.0f + 0.5f; break;
    // Adding 0.5 maps atan2's -pi..pi to a 0..1 sweep around the centre.
    case 9: d = 0.6f * fract(theta / TWO_PI + 0.5f) + 0.4f * radial; break;
    case 10: d = (std::fabs(x) + std::fabs(y)) / 2.0f; break;
    case 11: d = (y / 2.0f + 0.5f) * 0.85f + 0.075f * (1.0f + std::sin(9.0f * x)); break;
    case 12: d = (0.5f - y / 2.0f) * 0.85f + 0.075f * (1.0f + std::sin(7.0f * x + 1.0f)); break;
    case 13: d = 0.35f * fract(3.0f * y) + 0.65f * (y / 4.0f + 0.5f); break;
    case 14: d = 0.35f * fract(4.0f * x) + 0.65f * (x / 4.0f + 0.5f); break;
    case 15: d = radial * (0.8f + 0.2f * std::cos(5.0f * theta)); break;
    case 16: d = std::min(std::fabs(x), std::fabs(y)); break;
    case 17: d = 0.7f * std::min(std::fabs(x - y), std::fabs(x + y)); break;
    case 18:
        // floorMod keeps the checkerboard 0 or 1 for negative cell sums too: x = 0.3, y = 0.5
        // gives floor(1.2) + floor(1.5) = 2, so d = 0.45 * radial.
        d = 0.5f * floorMod(std::floor(4.0f * x) + std::floor(3.0f * y), 2.0f) + 0.45f * radial;
        break;
    case 19:
        // Distance from the bottom-left corner (-1, -1), over the full diagonal, so the top-right
        // corner reaches 1.
        d = length2((x + 1.0f) * aspect, y + 1.0f) / (2.0f * length2(aspect, 1.0f));
        break;
    case 20: d = std::fabs(y); break;
    case 21:
        d = 0.7f * noise + 0.3f * cellHash(std::floor(40.0f * x), std::floor(40.0f * y));
        break;
    case 22: d = 0.55f * noise + 0.45f * (y / 2.0f + 0.5f); break;
    case 23: d = 0.55f * noise + 0.45f * radial; break;
    case 24: d = noise; break;
    default: d = radial; break;
    }
    // Points off screen have |x| or |y| above 1, which push several shapes outside 0..1.
    return std::clamp(d, 0.0f, 1.0f);
}

float wipeShare(float front, float d) {
    // When the front reaches WIPE_FRONT_END, the soft edge starts at 1.35 - 0.35 = 1, so every
    // clamped d gets the full new scene. Example: front 0.5, d 0.3 gives smoothstep(0.15, 0.5,
    // 0.3) of about 0.39, a share of about 0.61.
    return 1.0f - smoothstep(front - WIPE_FRONT_WIDTH, front, d);
}

void advanceTransition(Renderer& r, float dt) {
    // Taken before the step, so the frame that reaches 1 still blends at mix 1.
    const bool wasRunning = r.progress < 1.0f;
    r.progress = std::min(r.progress + dt / r.duration, 1.0f);
    // Overshoot beyond 1 is dropped; the promoted transition starts at progress 0, so this frame's
    // mix is 0 and it shows the old current scene.
    if (r.progress >= 1.0f && r.hasPending) {
        r.hasPending = false;
        r.previous = r.current;
        r.current = r.pending;
        startTransition(r, r.pendingDuration, r.pendingWipe, r.pendingWipeShape,
                        r.pendingStrength);
    }
    r.mix = smoothstep(0.0f, 1.0f, r.progress);
    r.wipeFront = WIPE_FRONT_END * r.mix;
    // Idle frames keep the blend of the frame the transition ended in (or the
    // scene of the first call); a running blend reuses the strings' storage.
    if (wasRunning || r.progress < 1.0f) lerpScenesInto(r.blended, r.previous, r.current, r.mix);
}

void Renderer::setScene(const Scene& scene, bool wipeOn, int shape, float seconds,
                        float glow) {
    if (!hasScene) {
        previous = scene;
        current = scene;
        blended = scene;
        hasScene = true;
        progress = 1.0f;
        return;
    }
    // Keeps duration above zero for the division in advanceTransition.
    const float length = std::max(seconds, MIN_TRANSITION_SECONDS);
    // A later call overwrites an earlier waiting scene. Hurry example: progress 0.2, duration 4
    // leaves 3.2 s, so duration becomes 1.5 / 0.8 = 1.875 and 1.5 s remain.
    if (progress < 1.0f) {
        pending = scene;
        pendingDuration = length;
        pendingWipe = wipeOn;
        pendingStrength = glow;
        pendingWipeShape = shape;
        hasPending = true;
        const float remaining = 1.0f - progress;
        if (remaining * duration > QUEUED_HURRY_SECONDS) {
            duration = QUEUED_HURRY_SECONDS / remaining;
        }
        return;
    }
    previous = current;
    current = scene;
    // The raw seconds decide: transitions of 0.05 s or less crossfade without a wipe.
    startTransition(*this, length, wipeOn && seconds > 0.05f, shape, glow);
}

float Renderer::wipeMask(const Vec3& world) const {
    // Without a wipe every point gets the same share.
    if (!wipe || progress >= 1.0f) return mix;
    const std::array<float, 4> clip = transformPoint(viewProj, world);
    // The clamp keeps points at or behind the camera from dividing by zero or flipping sign.
    const float w = std::max(clip[3], 0.001f);
    const Vec2 n{clip[0] / w, clip[1] / w};
    const float d = wipeCoord(n, static_cast<float>(width) / static_cast<float>(height),
                              WIPE_MASK_NOISE, wipeShape);
    return wipeShare(wipeFront, d);
}

bool wipeRunning(const Renderer& r) { return r.wipe && r.progress < 1.0f; }
