// The frame on a real context: the programs of the frame, the composite
// against its steps computed here, the bloom chain's guard against NaN, the
// shaders' wipe coordinate against the C++ one, and whole frames of scenes.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "gl_harness.h"
#include "renderer/frame.h"
#include "renderer/post.h"
#include "renderer/renderer.h"
#include "renderer/transitions.h"
#include "shaders.h"
#include "test_frames.h"

namespace {

constexpr int W = 320;
constexpr int H = 180;

bool linkedWithEmptyLog(uint32_t program, std::string& log) {
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    log.assign(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    return status == GL_TRUE && log.empty();
}

float fract(float x) { return x - std::floor(x); }

float smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The shaders' hash12.
float hash12(float x, float y) {
    float px = fract(x * 0.1031f), py = fract(y * 0.1031f), pz = fract(x * 0.1031f);
    const float d = px * (py + 33.33f) + py * (pz + 33.33f) + pz * (px + 33.33f);
    px += d;
    py += d;
    pz += d;
    return fract((px + py) * pz);
}

// The composite of one pixel with bloom, vignette, chromatic aberration,
// scanlines and inversion off, as display bytes.
void compositePixel(const float in[3], const CompositeUniforms& u, int x, int y, uint8_t out[3]) {
    float c[3] = {in[0] * u.exposure, in[1] * u.exposure, in[2] * u.exposure};
    const float m = std::max({c[0], c[1], c[2]});
    if (m > 0.72f) {
        const float mm = 0.72f + 0.28f * (1.0f - std::exp(-(m - 0.72f) / 0.28f));
        const float toWhite = 0.15f * std::clamp((m - 2.0f) / 10.0f, 0.0f, 1.0f);
        for (float& v : c) {
            v *= mm / m;
            v += (mm - v) * toWhite;
        }
    }
    const float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    const float shadow = (1.0f - smooth(0.0f, 0.5f, l)) * 0.035f * (1.0f - u.pale);
    const float tint[3] = {u.highlightTint.x, u.highlightTint.y, u.highlightTint.z};
    const float shade[3] = {u.shadowTint.x, u.shadowTint.y, u.shadowTint.z};
    const float mean = std::max(0.01f, (tint[0] + tint[1] + tint[2]) / 3.0f);
    const float high = smooth(0.4f, 1.0f, l) * 0.25f;
    const float grain = (hash12(x + 0.5f, y + 0.5f) - 0.5f) * (u.grain * 0.6f + 1.0f / 255.0f);
    for (int i = 0; i < 3; ++i) {
        float v = l + (c[i] - l) * u.saturation;
        v += shade[i] * shadow;
        v += (v * (0.85f + 0.3f * tint[i] / mean) - v) * high;
        v = std::pow(std::clamp(v, 0.0f, 1.0f), 1.0f / 2.2f);
        v = (v + grain) * u.fade;
        out[i] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
}

// Fills the scene target with vertical stripes of the given HDR colours.
void fillStripes(const Renderer& r, const std::vector<std::array<float, 3>>& colors) {
    glBindFramebuffer(GL_FRAMEBUFFER, r.msaaFbo);
    glEnable(GL_SCISSOR_TEST);
    const int stripe = r.width / static_cast<int>(colors.size());
    for (size_t i = 0; i < colors.size(); ++i) {
        glScissor(static_cast<int>(i) * stripe, 0, stripe, r.height);
        const float value[4] = {colors[i][0], colors[i][1], colors[i][2], 1.0f};
        glClearBufferfv(GL_COLOR, 0, value);
    }
    glDisable(GL_SCISSOR_TEST);
}

// Every float of a texture level.
std::vector<float> readLevel(uint32_t texture, int level, int& w, int& h) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    std::vector<float> data(static_cast<size_t>(w) * h * 4);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_FLOAT, data.data());
    return data;
}

std::string sceneCode(int palette, int hue, int background, int blocks, int shape) {
    SceneCode code;
    code[FIELD_MOOD] = 0;
    code[FIELD_PALETTE] = palette;
    code[FIELD_HUE] = hue;
    code[FIELD_BACKGROUND] = background;
    code[FIELD_PARTICLES] = 1;
    code[FIELD_BLOCKS] = blocks;
    code[FIELD_SHAPE] = shape;
    return sceneCodeString(code);
}

// The last of 30 frames of a scene code around a review board, as RGB bytes.
std::vector<uint8_t> renderScene(const std::string& code, const std::string& frameName) {
    Game game;
    game.reset(11);
    game.fillBoardForReview(11);
    bool ok = false;
    const Scene scene = sceneFromCode(code, &ok);
    EXPECT_TRUE(ok) << code;
    Renderer r;
    EXPECT_TRUE(r.init(W, H));
    r.setScene(scene, false, 0, 0.0f, 0.0f);
    MusicLevels levels;
    for (int frame = 0; frame < 30; ++frame) {
        r.renderFrame(game, levels, false, {}, frame / 60.0, 1.0f / 60.0f, 1.0f);
    }
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    r.grabFrame(rgb, w, h);
    EXPECT_TRUE(saveTestFrame(r, frameName));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return rgb;
}

} // namespace

TEST(FrameGl, EveryProgramLinksWithAnEmptyLog) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    testing::internal::CaptureStderr();
    const bool ok = r.init(W, H);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok);
    EXPECT_EQ(err, "");
    // The frame's own programs exist; every program that exists links cleanly.
    for (uint32_t program : {r.blockProgram, r.downProgram, r.upProgram, r.compositeProgram}) {
        EXPECT_NE(program, 0u);
    }
    for (uint32_t program : {r.bgProgram, r.particleProgram, r.burstProgram, r.blockProgram,
                             r.downProgram, r.upProgram, r.compositeProgram, r.textProgram}) {
        if (program == 0) continue;
        std::string log;
        EXPECT_TRUE(linkedWithEmptyLog(program, log)) << "program " << program << ": " << log;
    }
}

TEST(FrameGl, CompositeMatchesItsStepsOnKnownColours) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    ASSERT_TRUE(r.init(W, H));
    Scene s;
    s.bloom = 0.0f;
    s.vignette = 0.0f;
    s.chromatic = 0.0f;
    s.scanlines = 0.0f;
    s.exposure = 1.1f;
    s.saturation = 1.2f;
    s.grain = 0.03f;
    s.pale = 0.0f;
    s.shadowTint = {0.2f, 0.1f, 0.5f};
    s.highlight = {1.0f, 0.8f, 0.5f};
    r.setScene(s, false, 0, 0.0f, 0.0f);
    const MusicLevels levels;
    advanceFrame(r, levels, false, 0.0, 0.0f);

    // Exactly representable in half floats; below, around and far above the knee.
    const std::vector<std::array<float, 3>> colors = {
        {0.0625f, 0.125f, 0.25f}, {0.5f, 0.375f, 0.25f}, {0.75f, 0.25f, 0.125f},
        {1.5f, 0.75f, 0.25f},     {6.0f, 2.0f, 1.0f},    {30.0f, 20.0f, 5.0f},
        {0.0f, 0.0f, 0.0f},       {3.0f, 3.0f, 3.0f}};
    fillStripes(r, colors);
    finishFrame(r, levels, 0.0, 0.0f, 1.0f);
    EXPECT_EQ(r.autoExposure, 1.0f);  // dt 0: nothing adapts

    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    r.grabFrame(rgb, w, h);
    EXPECT_TRUE(saveTestFrame(r, "composite_stripes"));
    const CompositeUniforms u = makeCompositeUniforms(r, levels, 0.0, 1.0f);
    const int stripe = W / static_cast<int>(colors.size());
    int worst = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < stripe * static_cast<int>(colors.size()); ++x) {
            // A hash on its wrap may land on either side in the shader's rounding.
            const float hash = hash12(x + 0.5f, y + 0.5f);
            if (hash < 0.002f || hash > 0.998f) continue;
            uint8_t expected[3];
            compositePixel(colors[x / stripe].data(), u, x, y, expected);
            const uint8_t* got = &rgb[(static_cast<size_t>(y) * W + x) * 3];
            for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
            ASSERT_LE(worst, 2) << "pixel " << x << ", " << y;
        }
    }

    // Fade 0: black.
    drawComposite(r, makeCompositeUniforms(r, levels, 0.0, 0.0f));
    r.grabFrame(rgb, w, h);
    EXPECT_EQ(*std::max_element(rgb.begin(), rgb.end()), 0);
}

TEST(FrameGl, BloomChainTurnsNanIntoZero) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    ASSERT_TRUE(r.init(64, 32));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Black with one NaN and one infinite pixel: every bloom level stays black.
    std::vector<float> image(64 * 32 * 4, 0.0f);
    auto put = [&](int x, int y, float v) {
        for (int i = 0; i < 3; ++i) image[(static_cast<size_t>(y) * 64 + x) * 4 + i] = v;
    };
    put(20, 10, nan);
    put(41, 17, inf);
    glBindTexture(GL_TEXTURE_2D, r.resolveTex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 32, GL_RGBA, GL_FLOAT, image.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    buildBloom(r, 0.0f);
    for (int level = 0; level < BLOOM_LEVELS; ++level) {
        int w = 0, h = 0;
        const std::vector<float> bloom = readLevel(r.bloomTex[level], 0, w, h);
        for (size_t i = 0; i < bloom.size(); i += 4) {
            ASSERT_EQ(bloom[i], 0.0f) << "level " << level << " texel " << i / 4;
            ASSERT_EQ(bloom[i + 1], 0.0f) << "level " << level << " texel " << i / 4;
        }
    }

    // The overflowing frame leaves the exposure state finite.
    adaptToFrame(r, readBackLuminance(r), 1.0f / 60.0f);
    EXPECT_TRUE(std::isfinite(r.autoExposure));
    EXPECT_TRUE(std::isfinite(r.sideLuma));
    EXPECT_TRUE(std::isfinite(r.legibility));

    // Grey with a NaN: finite everywhere, and the light still blooms.
    std::fill(image.begin(), image.end(), 1.0f);
    put(20, 10, nan);
    glBindTexture(GL_TEXTURE_2D, r.resolveTex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 32, GL_RGBA, GL_FLOAT, image.data());
    buildBloom(r, 0.0f);
    int w = 0, h = 0;
    const std::vector<float> level0 = readLevel(r.bloomTex[0], 0, w, h);
    for (float v : level0) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(level0[(2 * static_cast<size_t>(w) + 2) * 4], 1.0f);  // far from the NaN
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(FrameGl, ShaderWipeCoordMatchesTheCpuOne) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    ASSERT_TRUE(r.init(64, 32));
    const std::string fragment = std::string(
                                     "#version 330 core\nin vec2 vUV;\nout vec4 fragColor;\n"
                                     "uniform float uAspect;\nuniform float uNoise;\n"
                                     "uniform int uShape;\n") +
                                 shaders::WIPE_GLSL +
                                 "void main() {\n"
                                 "    fragColor = vec4(wipeCoord(vUV * 2.0 - 1.0, uAspect, "
                                 "uNoise, uShape));\n}\n";
    bool ok = false;
    const uint32_t program = compileProgram(shaders::FULLSCREEN_VS, fragment.c_str(), "wipe", &ok);
    ASSERT_TRUE(ok);

    // Pixel centres of a 48 x 28 grid never fall on a shape's seams.
    constexpr int GW = 48, GH = 28;
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, GW, GH, 0, GL_RED, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glViewport(0, 0, GW, GH);
    glUseProgram(program);
    glBindVertexArray(r.emptyVao);
    const float aspect = 16.0f / 9.0f;
    const float noise = 0.37f;
    glUniform1f(glGetUniformLocation(program, "uAspect"), aspect);
    glUniform1f(glGetUniformLocation(program, "uNoise"), noise);
    std::vector<float> values(GW * GH);
    for (int shape = 0; shape <= WIPE_SHAPE_COUNT; ++shape) {
        glUniform1i(glGetUniformLocation(program, "uShape"), shape);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glReadPixels(0, 0, GW, GH, GL_RED, GL_FLOAT, values.data());
        for (int y = 0; y < GH; ++y) {
            for (int x = 0; x < GW; ++x) {
                const Vec2 n{(x + 0.5f) / GW * 2.0f - 1.0f, (y + 0.5f) / GH * 2.0f - 1.0f};
                const float got = values[y * GW + x];
                ASSERT_GE(got, 0.0f);
                ASSERT_LE(got, 1.0f);
                // The blocky dissolve's sine hash amplifies rounding: range only.
                if (shape == 21) continue;
                ASSERT_NEAR(got, wipeCoord(n, aspect, noise, shape), 2e-4f)
                    << "shape " << shape << " at " << x << ", " << y;
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    glDeleteProgram(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(FrameGl, SceneFramesAreStableAndTellScenesApart) {
    ASSERT_TRUE(useGlContext());
    const std::string base = sceneCode(1, 5, 3, 1, 1);
    const std::vector<uint8_t> first = renderScene(base, "scene_solid_rounded");
    const std::vector<uint8_t> again = renderScene(base, "scene_solid_rounded_again");
    ASSERT_EQ(first.size(), static_cast<size_t>(W * H * 3));
    EXPECT_TRUE(first == again) << "two runs of the same scene differ";

    // Non-uniform, and neither black nor blown out.
    double sum = 0.0, sumSq = 0.0;
    for (size_t i = 0; i < first.size(); i += 3) {
        const double l =
            (0.2126 * first[i] + 0.7152 * first[i + 1] + 0.0722 * first[i + 2]) / 255.0;
        sum += l;
        sumSq += l * l;
    }
    const double n = static_cast<double>(first.size() / 3);
    const double mean = sum / n;
    const double spread = std::sqrt(std::max(sumSq / n - mean * mean, 0.0));
    EXPECT_GT(mean, 0.02);
    EXPECT_LT(mean, 0.85);
    EXPECT_GT(spread, 0.02);

    const std::vector<uint8_t> otherCode =
        renderScene(sceneCode(4, 17, 9, 1, 1), "scene_other_code");
    EXPECT_FALSE(first == otherCode);
    const std::vector<uint8_t> otherBlocks =
        renderScene(sceneCode(1, 5, 3, 11, 1), "scene_neon");
    EXPECT_FALSE(first == otherBlocks);
}
