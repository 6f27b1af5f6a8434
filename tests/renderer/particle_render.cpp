/*
 * Helpers for the particle tests: they build a plain test scene and layer, render one frame with
 * or without a single particle layer and read back its RGB bytes, read the resolved float target,
 * and compare two frames. renderLayer and renderNoLayer share renderWith, which advances the
 * frame, clears the multisample target, draws the layer under premultiplied blending, finishes the
 * frame and grabs it. Callers need a current GL context and a renderer set up through showScene.
 */
#include "particle_render.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstdlib>

#include "game/scene_code.h"
#include "renderer/frame.h"
#include "renderer/particles.h"
#include "renderer/post.h"

namespace {

// Indexed by sprite number; spriteLabel reads it only for numbers inside
// 0..PARTICLE_SPRITE_COUNT-1.
constexpr const char* SPRITE_NAMES[PARTICLE_SPRITE_COUNT] = {
    "SOFT DOT", "RING",       "CROSS FLARE", "SQUARE",       "DIAMOND",
    "DISC",     "STREAK",     "PLUS",        "STAR",         "HEXAGON",
    "TRIANGLE", "HEART",      "CRESCENT",    "X CROSS",      "DOUBLE RING",
    "SQUARE OUTLINE", "DIAMOND OUTLINE", "LONG FLARE", "BAR", "RING WITH DOT",
};

std::vector<uint8_t> renderWith(Renderer& r, const ParticleLayer* layer, const MusicLevels& levels,
                                float clock, bool newSide) {
    advanceFrame(r, Game{}, levels, false, 0.0, 0.0f);
    // Set after advanceFrame, so these values, not any it computed, reach the draw and
    // finishFrame.
    r.particleClock = clock;
    r.autoExposure = 1.0f;

    glBindFramebuffer(GL_FRAMEBUFFER, r.msaaFbo);
    glViewport(0, 0, r.width, r.height);
    // The clear colour is the mean of the scene's top and bottom colours, so an empty layer still
    // leaves a sky-toned frame to compare against.
    const Vec3 sky = (r.blended.top + r.blended.bottom) * 0.5f;
    glClearColor(sky.x, sky.y, sky.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Depth test stays on but writes are off, so sprites are hidden by earlier depth yet never
    // hide one another.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (layer != nullptr) drawParticleLayer(r, *layer, r.current, 1.0f, newSide, levels);
    // Depth writes and default state are restored before finishFrame runs its passes.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    finishFrame(r, levels, 0.0, 0.0f, 1.0f);

    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    r.grabFrame(rgb, w, h);
    return rgb;
}

} // namespace

Scene particleTestScene(bool pale) {
    SceneCode code;
    code[FIELD_MOOD] = pale ? MOOD_PALE : MOOD_NIGHT;
    code[FIELD_PALETTE] = 1;
    code[FIELD_HUE] = pale ? 15 : 5;
    code[FIELD_PARTICLES] = 1;
    Scene scene = expandScene(code);
    // Only one layer is kept, and bloom, vignette, grain, chromatic, scanlines and sway are
    // zeroed, so a frame differs from the empty one only through the particles.
    scene.layerCount = 1;
    scene.bloom = 0.0f;
    scene.vignette = 0.0f;
    scene.grain = 0.0f;
    scene.chromatic = 0.0f;
    scene.scanlines = 0.0f;
    scene.swayAmount = 0.0f;
    return scene;
}

ParticleLayer testLayer(int kind, int sprite, float density) {
    ParticleLayer layer;
    layer.kind = kind;
    layer.sprite = sprite;
    layer.density = density;
    layer.size = 1.0f;
    layer.speed = 1.0f;
    layer.brightness = 0.9f;
    layer.params = {0.5f, 0.5f, 0.5f, 0.5f};
    return layer;
}

int usualSprite(int kind) {
    switch (kind) {
    case 6: case 13: case 26: case particle_kind::METEORS: case 41: return PARTICLE_SPRITE_STREAK;  // WARP RAIN COMETS WIND
    case particle_kind::BOKEH: return 5;   // disc
    case 18: return 3;                     // CONFETTI: squares
    case 22: return 11;                    // PETALS: hearts
    case 28: return 1;                     // BUBBLES: rings
    default: return 0;                     // the soft dot
    }
}

void showScene(Renderer& r, const Scene& scene, int width, int height) {
    r.init(width, height);
    // Installed with no transition, so current, previous and blended all hold this scene.
    r.setScene(scene, false, 0, 0.0f, 0.0f);
}


std::vector<uint8_t> renderLayer(Renderer& r, const ParticleLayer& layer, const MusicLevels& levels,
                                 float clock, bool newSide) {
    return renderWith(r, &layer, levels, clock, newSide);
}

std::vector<uint8_t> renderNoLayer(Renderer& r, const MusicLevels& levels) {
    return renderWith(r, nullptr, levels, 0.0f, true);
}

std::vector<float> resolvedPixels(const Renderer& r) {
    // Four floats per pixel; the resolve texture is left bound afterwards.
    std::vector<float> pixels(static_cast<size_t>(r.width) * r.height * 4);
    glBindTexture(GL_TEXTURE_2D, r.resolveTex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

// A pixel counts as changed when its largest channel difference exceeds threshold: (10,20,30)
// against (10,25,30) gives 5, changed only for a threshold below 5. Only the shorter buffer's
// pixels are compared, and no pixels gives 0.
double changedShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int threshold) {
    const size_t pixels = std::min(a.size(), b.size()) / 3;
    size_t changed = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(a[i * 3 + c] - b[i * 3 + c]));
        changed += d > threshold;
    }
    return pixels == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(pixels);
}

std::string spriteLabel(int sprite) {
    const bool known = sprite >= 0 && sprite < PARTICLE_SPRITE_COUNT;
    // Numbers outside the table are labelled PLUS, the shape the shader draws for them.
    return std::to_string(sprite) + " " + (known ? SPRITE_NAMES[sprite] : "PLUS");
}
