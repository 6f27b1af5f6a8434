/*
 * Runs the end of each frame. finishFrame resolves the multisampled scene into a mipmapped texture
 * and reads back one tiny mip level. That level's luminance becomes smoothed exposure, side
 * luminance and legibility, all stored on the Renderer. It then builds the bloom chain and draws
 * the composite, whose uniforms come from the blended scene, the music levels and that adapted
 * state. The helpers up to makeCompositeUniforms make no GL calls. The GL passes must run in
 * finishFrame's order, because each reads what the one before it wrote.
 */
#include "renderer/post.h"

#include <glad/gl.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "renderer/gl_uniforms.h"
#include "renderer/render_math.h"
#include "renderer/renderer.h"

namespace {

// BLOCKS values whose look lets the background show through.
enum BlocksLook : int {
    BLOCKS_GLASS = 0,
    BLOCKS_WIRE = 2,
    BLOCKS_DOTS = 5,
    BLOCKS_CRYSTAL = 6,
    BLOCKS_HOLO = 8,
    BLOCKS_DOUBLE = 10,
    BLOCKS_NEON = 11,
    BLOCKS_FROSTED = 13,
    BLOCKS_CANDY = 24,
    BLOCKS_STAINED = 30,
    BLOCKS_GUMMY = 32,
};

// The read-back level is at most 15 pixels on its longer side.
constexpr int READBACK_MAX_SIDE = 16;
constexpr float SIDE_BAND = 0.23f;  // columns this far from the middle count as sides

} // namespace

// Skipping four levels divides each side by 16. A 1920x1080 target has 11 levels, so level 7 is
// read at 15x8 pixels. With four or fewer levels this returns 0, the base, which is then at most
// 15 pixels a side.
int readbackLevel(int mipLevels) { return std::max(mipLevels, 4) - 4; }

FrameLuminance measureLuminance(const float* rgba, int width, int height) {
    double sum = 0.0;
    double sideSum = 0.0;
    int count = 0;
    int sideCount = 0;
    float peak = 0.0f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
            const float l = luminance({p[0], p[1], p[2]});
            if (!std::isfinite(l)) continue;  // one overflowing pixel must not poison the state
            sum += l;
            ++count;
            peak = std::max(peak, l);
            // u is the column centre in 0..1. With width 15, columns 0 to 3 and 11 to 14 are
            // sides, while column 4 (u = 0.3, 0.2 from the middle) is not.
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            if (std::fabs(u - 0.5f) >= SIDE_BAND) {
                sideSum += l;
                ++sideCount;
            }
        }
    }
    FrameLuminance out;
    // max(count, 1) keeps an empty or all non-finite level from dividing by zero, and the mean is
    // then 0.
    out.mean = static_cast<float>(sum / std::max(count, 1));
    out.peak = peak;
    out.side = sideCount > 0 ? static_cast<float>(sideSum / sideCount) : 0.0f;
    return out;
}

float exposureTarget(float mean, float peak, float pale, float paleS) {
    // Paler scenes aim brighter, and pale above 0.2 with paleS below 0.5 adds a further 1.3x.
    // Example with pale 0: mean 0.2 gives 0.14 / 0.2 = 0.7. A peak of 2 asks for 0.8 / 2 = 0.4,
    // raised to the 0.6 floor, so the target is 0.6. The peak can only lower base.
    const float boost = pale > 0.2f && paleS < 0.5f ? 1.3f : 1.0f;
    const float base =
        std::clamp((0.14f + 0.61f * paleS) * boost / std::max(mean, 0.0001f), 0.5f, 1.0f);
    if (peak <= 0.8f) return base;
    return std::min(std::max(0.8f / peak, 0.6f), base);
}

float legibilityFactor(int blocks, float fill) {
    // Looks not listed count as opaque (0). GLASS and CRYSTAL lose see-through as fill rises;
    // GLASS at fill 0.5 gives 0.45.
    switch (blocks) {
    case BLOCKS_GLASS: return 0.9f * (1.0f - fill);
    case BLOCKS_WIRE:
    case BLOCKS_DOUBLE:
    case BLOCKS_NEON: return 1.0f;
    case BLOCKS_DOTS:
    case BLOCKS_FROSTED: return 0.35f;
    case BLOCKS_CRYSTAL: return 1.0f - 0.7f * fill;
    case BLOCKS_HOLO: return 0.6f;
    case BLOCKS_CANDY:
    case BLOCKS_GUMMY: return 0.1f;
    case BLOCKS_STAINED: return 0.25f;
    default: return 0.0f;
    }
}

float legibilityTarget(const Renderer& r, float paleS) {
    // When both scenes share a look, w is 1, so the current fill takes effect at once. A change of
    // look fades with the transition's smoothed progress.
    const float fA = legibilityFactor(r.previous.blocks, r.previous.fill);
    const float fB = legibilityFactor(r.current.blocks, r.current.fill);
    const float w =
        r.previous.blocks == r.current.blocks ? 1.0f : smoothstep(0.0f, 1.0f, r.progress);
    const float f = fA + (fB - fA) * w;
    // b goes from 0 to 1 as the pale-scaled side luminance goes from 0.05 to 0.22. With paleS 0, a
    // sideLuma of 0.05 gives 0.25 x f, and 0.22 or more gives max(f, 0.5).
    const float b = smoothstep(0.0f, 1.0f, ((1.0f - 0.6f * paleS) * r.sideLuma - 0.05f) / 0.17f);
    return std::clamp(std::max((0.25f + 0.75f * b) * f, 0.5f * b), 0.0f, 1.0f);
}

void adaptToFrame(Renderer& r, const FrameLuminance& lum, float dt) {
    const float paleS = paleFactor(r.blended.pale);
    const float target = exposureTarget(lum.mean, lum.peak, r.blended.pale, paleS);
    // Darker targets are approached at rate 1.5, brighter ones at 0.7, so the exposure falls
    // faster than it recovers.
    r.autoExposure = approach(r.autoExposure, target, target < r.autoExposure ? 1.5f : 0.7f, dt);
    r.sideLuma = approach(r.sideLuma, lum.side, 0.5f, dt);
    // legibilityTarget reads r.sideLuma, so it must follow the line above to see this frame's side
    // luminance.
    r.legibility = approach(r.legibility, legibilityTarget(r, paleS), 0.35f, dt);
}

CompositeUniforms makeCompositeUniforms(const Renderer& r, const MusicLevels& levels, double time,
                                        float fade) {
    const Scene& b = r.blended;
    const float energy = levels[music_slot::ENERGY];
    const float accent = levels[music_slot::ACCENT];
    const float paleS = paleFactor(b.pale);
    CompositeUniforms u;
    u.bloomStrength = b.bloom * (0.8f + 0.4f * energy + 0.3f * r.clearFlash + 0.35f * accent) *
                      levels[music_slot::MOOD_BRIGHTNESS] * (1.0f + 0.45f * r.flash) *
                      r.autoExposure * 0.22f;
    u.exposure = b.exposure * r.autoExposure * (1.0f + 0.05f * r.flash) * (1.0f - 0.45f * r.dim);
    u.saturation = b.saturation * levels[music_slot::MOOD_SATURATION] * (1.0f - 0.6f * r.dim) *
                   (1.0f - 0.15f * r.slowMotionLevel);
    u.vignette = b.vignette + 0.15f * r.slowMotionLevel;
    u.invert = r.slowMotionLook ? 1.0f : 0.0f;

    // The inversion front spreads from the board centre for 0.7 s after a change.
    const float k = 1.0f - std::clamp(r.slowMotionLookTime / 0.7f, 0.0f, 1.0f);
    // k falls from 1 to 0 over 0.7 s. At 0.35 s, k is 0.5 and the front is 1.6 x 0.75 = 1.2. After
    // 0.7 s it takes the default, -1.
    u.invFront = r.slowMotionLookTime < 0.7f ? 1.6f * (1.0f - k * k) : -1.0f;
    // The board origin is turned into 0..1 texture coordinates, with y flipped between the
    // projection's rows and GL's upward coordinates.
    const Vec2 centre = r.projectToScreen(Vec3{});
    u.invCenter[0] = centre.x / static_cast<float>(r.width);
    u.invCenter[1] = 1.0f - centre.y / static_cast<float>(r.height);
    // The rim is the accent moved 30 % towards colB, gamma-encoded and scaled by 0.6 x k, so it
    // fades out as the front finishes.
    const Vec3 rim = b.accent + (b.colB - b.accent) * 0.3f;
    auto encode = [&](float c) {
        return std::pow(std::clamp(c, 0.0f, 1.0f), 1.0f / 2.2f) * 0.6f * k;
    };
    u.invRim = {encode(rim.x), encode(rim.y), encode(rim.z)};

    u.chroma = b.chromatic;
    u.grain = b.grain;
    u.scanlines = b.scanlines;
    u.time = static_cast<float>(time);
    u.aspect = static_cast<float>(r.width) / static_cast<float>(r.height);
    u.fade = fade;
    u.pale = paleS;
    u.shadowTint = b.shadowTint;
    u.highlightTint = b.highlight;
    u.res[0] = static_cast<float>(r.width);
    u.res[1] = static_cast<float>(r.height);
    return u;
}

void resolveScene(Renderer& r) {
    // The mip chain is regenerated after the blit so readBackLuminance finds this frame's image at
    // its small level.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.msaaFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.resolveFbo);
    glBlitFramebuffer(0, 0, r.width, r.height, 0, 0, r.width, r.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.resolveTex);
    glGenerateMipmap(GL_TEXTURE_2D);
}

FrameLuminance readBackLuminance(const Renderer& r) {
    const int level = readbackLevel(r.mipLevels);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.resolveTex);
    GLint w = 0;
    GLint h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    // This guard keeps glGetTexImage inside the 16x16 buffer. A level of any other size gives zero
    // luminance.
    if (w <= 0 || h <= 0 || w > READBACK_MAX_SIDE || h > READBACK_MAX_SIDE) return {};
    std::array<float, READBACK_MAX_SIDE * READBACK_MAX_SIDE * 4> pixels{};
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_FLOAT, pixels.data());
    return measureLuminance(pixels.data(), w, h);
}

void buildBloom(Renderer& r, float threshold) {
    glBindVertexArray(r.emptyVao);
    glActiveTexture(GL_TEXTURE0);

    const GLuint down = r.downProgram;
    glUseProgram(down);
    setUniform(down, "uSrc", 0);
    setUniform(down, "uThreshold", threshold);
    // Index 0 reads the full resolve texture with uFirst and the threshold applied. Each later
    // index reads the one before it, with uTexel taken from the source's size.
    for (int i = 0; i < BLOOM_LEVELS; ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, r.bloomFbo[i]);
        glViewport(0, 0, r.bloomWidth[i], r.bloomHeight[i]);
        const bool first = i == 0;
        glBindTexture(GL_TEXTURE_2D, first ? r.resolveTex : r.bloomTex[i - 1]);
        const int sw = first ? r.width : r.bloomWidth[i - 1];
        const int sh = first ? r.height : r.bloomHeight[i - 1];
        setUniform(down, "uTexel", 1.0f / static_cast<float>(sw), 1.0f / static_cast<float>(sh));
        setUniform(down, "uFirst", first ? 1 : 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    const GLuint up = r.upProgram;
    glUseProgram(up);
    setUniform(up, "uSrc", 0);
    setUniform(up, "uRadius", 1.0f);
    glEnable(GL_BLEND);
    // Additive blending adds each upsampled smaller level onto a level's own downsampled content,
    // working back from the second-smallest to index 0.
    glBlendFunc(GL_ONE, GL_ONE);
    for (int i = BLOOM_LEVELS - 2; i >= 0; --i) {
        glBindFramebuffer(GL_FRAMEBUFFER, r.bloomFbo[i]);
        glViewport(0, 0, r.bloomWidth[i], r.bloomHeight[i]);
        glBindTexture(GL_TEXTURE_2D, r.bloomTex[i + 1]);
        setUniform(up, "uTexel", 1.0f / static_cast<float>(r.bloomWidth[i + 1]),
                   1.0f / static_cast<float>(r.bloomHeight[i + 1]));
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glDisable(GL_BLEND);
}

void drawComposite(Renderer& r, const CompositeUniforms& u) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, r.width, r.height);
    const GLuint p = r.compositeProgram;
    glUseProgram(p);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.resolveTex);
    setUniform(p, "uScene", 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, r.bloomTex[0]);
    setUniform(p, "uBloom", 1);
    glActiveTexture(GL_TEXTURE0);

    setUniform(p, "uBloomStrength", u.bloomStrength);
    setUniform(p, "uExposure", u.exposure);
    setUniform(p, "uSaturation", u.saturation);
    setUniform(p, "uVignette", u.vignette);
    setUniform(p, "uInvert", u.invert);
    setUniform(p, "uInvFront", u.invFront);
    setUniform(p, "uInvCenter", u.invCenter[0], u.invCenter[1]);
    setUniform(p, "uInvRim", u.invRim);
    setUniform(p, "uChroma", u.chroma);
    setUniform(p, "uGrain", u.grain);
    setUniform(p, "uScanlines", u.scanlines);
    setUniform(p, "uTime", u.time);
    setUniform(p, "uAspect", u.aspect);
    setUniform(p, "uFade", u.fade);
    setUniform(p, "uPale", u.pale);
    setUniform(p, "uShadowTint", u.shadowTint);
    setUniform(p, "uHighlightTint", u.highlightTint);
    setUniform(p, "uRes", u.res[0], u.res[1]);

    glBindVertexArray(r.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void finishFrame(Renderer& r, const MusicLevels& levels, double time, float dt, float fade) {
    resolveScene(r);
    // Adaptation runs before the composite, so this frame's uniforms use the new exposure. The
    // legibility it sets serves the next frame's blocks.
    adaptToFrame(r, readBackLuminance(r), dt);
    buildBloom(r, r.blended.bloomThreshold * (1.0f + 0.1f * paleFactor(r.blended.pale)));
    drawComposite(r, makeCompositeUniforms(r, levels, time, fade));
}
