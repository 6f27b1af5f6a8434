/*
 * Builds what the GL background tests share: a renderer whose shader lookup answers only the
 * background names (and the down, up and composite names when post is wanted), a float framebuffer
 * that draws the pass and reads it back, scenes expanded from a scene code with style and surface
 * then overridden, and uniforms for a scene with energy and intensity at zero. changedShare
 * compares two read-back frames after clamping and gamma 2.2, so the thresholds tests pass to it
 * are in display units, not linear ones.
 */
#include "background_harness.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/scene.h"
#include "game/scene_code.h"
#include "renderer/renderer.h"
#include "shaders.h"

namespace {

constexpr int TEST_PALETTE = 0;  // ANALOGOUS
constexpr int NIGHT_HUE = 15;    // blue-violet
constexpr int PALE_HUE = 3;      // warm

// The sources of the background program (and of the post stage); nothing else.
const char* backgroundSources(const char* name) {
    // Any name outside these four yields nullptr, so the lookup offers no source for programs the
    // pass does not use.
    for (const char* wanted : {"FULLSCREEN_VS", "BG_FS_HEAD", "NOISE_GLSL", "BG_FS_BODY"}) {
        if (std::strcmp(name, wanted) == 0) return shaders::find(name);
    }
    return nullptr;
}

const char* backgroundAndPostSources(const char* name) {
    // Post names are checked first and everything else falls through to backgroundSources, so
    // "COMPOSITE_FS" is found here and "BG_FS_BODY" there.
    for (const char* wanted : {"DOWN_FS", "UP_FS", "COMPOSITE_FS"}) {
        if (std::strcmp(name, wanted) == 0) return shaders::find(name);
    }
    return backgroundSources(name);
}

// Clamps to 0..1 before the 1/2.2 power, so negative values compare as 0 and values above 1
// compare as 1; for example 0.5 linear becomes about 0.73.
float display(float linear) { return std::pow(std::clamp(linear, 0.0f, 1.0f), 1.0f / 2.2f); }

} // namespace

bool initBackgroundRenderer(Renderer& r, int width, int height, bool withPost) {
    // withPost only widens the set of names the lookup answers; size and renderer are passed
    // through unchanged.
    return r.init(width, height, withPost ? backgroundAndPostSources : backgroundSources);
}

FloatTarget::FloatTarget(int width, int height) : width_(width), height_(height) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // RGBA32F keeps values outside 0..1 and non-finite ones, so the read-back holds exactly what
    // the pass wrote; only display() clamps, and only when frames are compared.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    // Unbinding leaves the default framebuffer current, so later GL calls by the caller are not
    // redirected into this target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

FloatTarget::~FloatTarget() {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &texture_);
}

// u arrives by value, so overwriting aspect leaves the caller's copy intact and one base can be
// drawn on targets of different sizes.
const std::vector<float>& FloatTarget::draw(const Renderer& r, BackgroundUniforms u) {
    u.aspect = static_cast<float>(width_) / static_cast<float>(height_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    // Depth, blend and cull are switched off and the target cleared to opaque black on every draw,
    // so a frame depends only on u and not on earlier drawing.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawBackgroundPass(r, u);
    // Four floats per pixel. The same vector is reused and returned by reference, so a caller that
    // keeps only the reference sees it overwritten by the next draw; callers that keep a frame
    // must copy it.
    pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, pixels_.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels_;
}

std::array<float, 3> FloatTarget::at(int x, int y) const {
    // Rows run bottom-up, as glReadPixels returns them. x and y must lie inside the target and
    // draw must have run; for example (3, 2) on a 160-wide target reads from float (2*160+3)*4 =
    // 1292.
    const float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2]};
}

Scene testScene(Palette palette, int style, int surface) {
    SceneCode code;
    code[FIELD_MOOD] = palette == Palette::Night ? MOOD_NIGHT : MOOD_PALE;
    code[FIELD_PALETTE] = TEST_PALETTE;
    code[FIELD_HUE] = palette == Palette::Night ? NIGHT_HUE : PALE_HUE;
    code[FIELD_PARTICLES] = 1;
    // Every style and surface on the same colours and parameters: those of the
    // bare scene. The surface keeps the strength its scenes give it.
    Scene scene = expandScene(code);
    // The surface is clamped only for this second expansion. An out-of-range value therefore still
    // reaches scene.surface unchanged, while strength and scale come from the nearest valid
    // surface.
    code[FIELD_SURFACE] = std::clamp(surface, 0, SURFACE_COUNT - 1);
    const Scene withSurface = expandScene(code);
    // Style and surface are written after expansion, so colours and parameters stay those of the
    // bare code whatever style or surface is asked for.
    scene.background = style;
    scene.surface = surface;
    scene.surfaceStrength = withSurface.surfaceStrength;
    scene.surfaceScale = withSurface.surfaceScale;
    return scene;
}

BackgroundUniforms silentUniforms(const Scene& scene, int width, int height) {
    Renderer r;
    r.width = width;
    r.height = height;
    // A scratch renderer with only its size set; setScene is called without a wipe and with zero
    // duration and strength.
    r.setScene(scene, false, 0, 0.0f, 0.0f);
    MusicLevels silent;
    // Only energy and intensity are zeroed here; the other slots keep MusicLevels' defaults.
    silent[music_slot::ENERGY] = 0.0f;
    silent[music_slot::INTENSITY] = 0.0f;
    BackgroundUniforms u = makeBackgroundUniforms(r, silent, 0.0);
    // Both ray strengths are 0 while both counts stay the scene's, so no rays show even though the
    // count uniforms still vary by scene.
    u.rays = {0.0f, scene.rayCount, 0.0f, scene.rayCount};
    return u;
}

std::string valueLabel(int field, int value) {
    return std::to_string(value) + " " + sceneValueName(field, value);
}

double changedShare(const std::vector<float>& a, const std::vector<float>& b, float threshold) {
    // When the sizes differ, only the overlap is compared: the shorter frame's pixel count bounds
    // the loop.
    const size_t pixels = std::min(a.size(), b.size()) / 4;
    size_t changed = 0;
    for (size_t i = 0; i < pixels; ++i) {
        for (int k = 0; k < 3; ++k) {
            // A pixel counts once, at the first of R, G and B over the threshold; alpha is never
            // read. With threshold 0, any display difference at all counts.
            if (std::fabs(display(a[i * 4 + k]) - display(b[i * 4 + k])) > threshold) {
                ++changed;
                break;
            }
        }
    }
    // Empty input gives 0 instead of dividing by zero. For example, 288 changed pixels in a 160 x
    // 90 frame give 288 / 14400 = 0.02.
    return pixels == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(pixels);
}
