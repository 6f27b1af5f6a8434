#include "renderer/background.h"

#include <glad/gl.h>

#include <cmath>
#include <numbers>

#include "renderer/board_instances.h"
#include "renderer/gl_uniforms.h"
#include "renderer/renderer.h"
#include "renderer/transitions.h"

namespace {

using Vec4 = std::array<float, 4>;

// A side's SURFACE value, amount scaled by its weight, and scale.
Vec4 surfaceOf(const Scene& s, float weight) {
    return {static_cast<float>(s.surface), s.surfaceStrength * weight, s.surfaceScale, 0.0f};
}

void setVec4(GLuint p, const char* name, const Vec4& v) {
    setUniform(p, name, v[0], v[1], v[2], v[3]);
}

} // namespace

BackgroundUniforms makeBackgroundUniforms(const Renderer& r, const MusicLevels& levels,
                                          double time) {
    const Scene& b = r.blended;
    const bool running = r.progress < 1.0f;
    const bool wiping = wipeRunning(r);

    BackgroundUniforms u;
    // Outside a transition both sides are the current scene (side A is drawn
    // all the same, so it should not cost an old style's work).
    u.styleA = running ? r.previous.background : r.current.background;
    u.styleB = r.current.background;
    u.mix = r.mix;
    // Each side keeps its own colours only while the front separates them.
    const Scene& a = wiping ? r.previous : b;
    const Scene& c = wiping ? r.current : b;
    u.topA = a.top;
    u.bottomA = a.bottom;
    u.glowA = a.glow;
    u.topB = c.top;
    u.bottomB = c.bottom;
    u.glowB = c.glow;

    u.wipeShape = r.wipeShape;
    u.wipeSeed = r.wipeSeed;
    u.wipe = {wiping ? 1.0f : 0.0f, r.wipeFront, WIPE_FRONT_WIDTH,
              std::sin(std::numbers::pi_v<float> * r.progress) * (1.0f + 2.0f * r.strength)};

    u.params = b.backgroundParams;
    u.time = static_cast<float>(time);
    const float energy = levels[music_slot::ENERGY];
    u.bass = levels[music_slot::BASS] * b.bassReact;
    u.intensity = energy * levels[music_slot::MOOD_BRIGHTNESS];
    u.beat = levels[music_slot::ACCENT] * b.beatReact;
    u.aspect = static_cast<float>(r.width) / static_cast<float>(r.height);
    u.pale = paleFactor(b.pale);

    // The old and the new ray sets cross-fade with the transition.
    const float rayStrength = (0.4f + 0.8f * levels[music_slot::INTENSITY]) *
                              (0.6f + 0.6f * energy) * r.autoExposure;
    u.rays = {rayStrength * r.previous.rays * (1.0f - r.mix), r.previous.rayCount,
              rayStrength * r.current.rays * r.mix, r.current.rayCount};
    u.rayTime = r.rayClock;

    // Surfaces: a cross-fade also scales each side's overlay by its weight; a
    // wipe shows both at full strength on their own sides.
    if (running) {
        u.surfA = surfaceOf(r.previous, wiping ? 1.0f : 1.0f - r.mix);
        u.surfB = surfaceOf(r.current, wiping ? 1.0f : r.mix);
    } else {
        u.surfA = surfaceOf(r.current, 1.0f);
        u.surfB = surfaceOf(r.current, 1.0f);
    }
    u.surfTime = r.surfClock;
    return u;
}

void drawBackgroundPass(const Renderer& r, const BackgroundUniforms& u) {
    const GLuint p = r.bgProgram;
    glUseProgram(p);
    setUniform(p, "uStyleA", u.styleA);
    setUniform(p, "uStyleB", u.styleB);
    setUniform(p, "uMix", u.mix);
    setUniform(p, "uTopA", u.topA);
    setUniform(p, "uBottomA", u.bottomA);
    setUniform(p, "uGlowA", u.glowA);
    setUniform(p, "uTopB", u.topB);
    setUniform(p, "uBottomB", u.bottomB);
    setUniform(p, "uGlowB", u.glowB);
    setUniform(p, "uWipeShape", u.wipeShape);
    setUniform(p, "uWipeSeed", u.wipeSeed);
    setVec4(p, "uWipe", u.wipe);
    setVec4(p, "uP", u.params);
    setUniform(p, "uTime", u.time);
    setUniform(p, "uBass", u.bass);
    setUniform(p, "uIntensity", u.intensity);
    setUniform(p, "uBeat", u.beat);
    setUniform(p, "uAspect", u.aspect);
    setUniform(p, "uPale", u.pale);
    setVec4(p, "uRays", u.rays);
    setUniform(p, "uRayTime", u.rayTime);
    setVec4(p, "uSurfA", u.surfA);
    setVec4(p, "uSurfB", u.surfB);
    setUniform(p, "uSurfTime", u.surfTime);
    glBindVertexArray(r.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void drawBackground(Renderer& r, const MusicLevels& levels, double time) {
    drawBackgroundPass(r, makeBackgroundUniforms(r, levels, time));
}
