// The frame on a real context: the programs of the frame, the composite
// against its steps computed here (each optional step on its own too), the
// bloom down pass's taps and soft knee, the bloom chain's guard against NaN,
// the shaders' wipe coordinate against the C++ one, and whole frames of scenes.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <algorithm>
#include <array>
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
#include "renderer/gl_uniforms.h"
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

// The composite of one pixel with bloom off, as display bytes; in holds the
// scene colour each channel samples (they differ only with chromatic
// aberration, whose sampling the caller does).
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

    // Vignette around the screen centre, scanlines on every other pixel row.
    const float cu = (x + 0.5f) / u.res[0] - 0.5f, cv = (y + 0.5f) / u.res[1] - 0.5f;
    const float r2 = cu * u.aspect * cu * u.aspect + cv * cv;
    const float vignette = 1.0f - u.vignette * smooth(0.25f, 1.1f, 1.6f * r2);
    const float scan =
        u.scanlines > 0.0f ? 1.0f - u.scanlines * (0.5f + 0.5f * std::sin(3.14159265f * (y + 0.5f)))
                           : 1.0f;

    // The inversion: the new state inside a running front, the old outside,
    // and the rim riding the front.
    const float du = ((x + 0.5f) / u.res[0] - u.invCenter[0]) * u.aspect;
    const float dv = (y + 0.5f) / u.res[1] - u.invCenter[1];
    const float d = std::sqrt(du * du + dv * dv);
    const float front = u.invFront;
    float inv = u.invert;
    if (front >= 0.0f) {
        const float inside = 1.0f - smooth(front - 0.03f, front + 0.03f, d);
        inv = (1.0f - u.invert) + (2.0f * u.invert - 1.0f) * inside;
    }
    const float ring = front >= 0.0f ? std::exp(-((d - front) / 0.035f) * ((d - front) / 0.035f)) : 0.0f;
    const float rim[3] = {u.invRim.x, u.invRim.y, u.invRim.z};

    const float grain = (hash12(x + 0.5f, y + 0.5f) - 0.5f) * (u.grain * 0.6f + 1.0f / 255.0f);
    for (int i = 0; i < 3; ++i) {
        float v = l + (c[i] - l) * u.saturation;
        v += shade[i] * shadow;
        v += (v * (0.85f + 0.3f * tint[i] / mean) - v) * high;
        v *= vignette * scan;
        v = std::pow(std::clamp(v, 0.0f, 1.0f), 1.0f / 2.2f);
        v += (1.0f - 0.92f * v - 0.04f - v) * inv;
        if (front >= 0.0f) v = std::clamp(v + rim[i] * ring, 0.0f, 1.0f);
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

// Stripe colours exactly representable in half floats; below, around and far
// above the tonemap's knee.
const std::vector<std::array<float, 3>> STRIPES = {
    {0.0625f, 0.125f, 0.25f}, {0.5f, 0.375f, 0.25f}, {0.75f, 0.25f, 0.125f},
    {1.5f, 0.75f, 0.25f},     {6.0f, 2.0f, 1.0f},    {30.0f, 20.0f, 5.0f},
    {0.0f, 0.0f, 0.0f},       {3.0f, 3.0f, 3.0f}};

// A scene with bloom, vignette, chromatic aberration and scanlines off.
Scene compositeScene() {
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
    return s;
}

// The worst byte difference between a composite of STRIPES (W x H, bottom row
// first) and its CPU form; compared counts the pixels looked at. Left out: a
// hash on its wrap (it may land on either side in the shader's rounding) and,
// with chromatic aberration, a channel that samples within 3 texels of a
// stripe border (its stretched sample also reads the next mip level).
int compositeError(const std::vector<uint8_t>& rgb, const CompositeUniforms& u, int& compared) {
    const int stripe = W / static_cast<int>(STRIPES.size());
    const int columns = stripe * static_cast<int>(STRIPES.size());
    // The stripe a channel samples at screen column x shifted by the
    // aberration's offset; -1 near a stripe border.
    auto sampled = [&](int x, float direction) {
        const float uvx = (x + 0.5f) / W;
        if (u.chroma <= 0.0f) return x / stripe;
        const float at = (uvx + (uvx - 0.5f) * u.chroma * 2.0f * direction) * W;
        const int a = static_cast<int>(std::floor(std::clamp(at - 3.0f, 0.0f, W - 1.0f)));
        const int b = static_cast<int>(std::floor(std::clamp(at + 3.0f, 0.0f, W - 1.0f)));
        if (b >= columns || a / stripe != b / stripe) return -1;
        return a / stripe;
    };
    int worst = 0;
    compared = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < columns; ++x) {
            const float hash = hash12(x + 0.5f, y + 0.5f);
            if (hash < 0.002f || hash > 0.998f) continue;
            const int red = sampled(x, 1.0f), green = sampled(x, 0.0f), blue = sampled(x, -1.0f);
            if (red < 0 || green < 0 || blue < 0) continue;
            const float in[3] = {STRIPES[red][0], STRIPES[green][1], STRIPES[blue][2]};
            uint8_t expected[3];
            compositePixel(in, u, x, y, expected);
            const uint8_t* got = &rgb[(static_cast<size_t>(y) * W + x) * 3];
            for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
            ++compared;
        }
    }
    return worst;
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
    r.setScene(compositeScene(), false, 0, 0.0f, 0.0f);
    const MusicLevels levels;
    advanceFrame(r, Game{}, levels, false, 0.0, 0.0f);

    fillStripes(r, STRIPES);
    finishFrame(r, levels, 0.0, 0.0f, 1.0f);
    EXPECT_EQ(r.autoExposure, 1.0f);  // dt 0: nothing adapts

    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    r.grabFrame(rgb, w, h);
    EXPECT_TRUE(saveTestFrame(r, "composite_stripes"));
    int compared = 0;
    EXPECT_LE(compositeError(rgb, makeCompositeUniforms(r, levels, 0.0, 1.0f), compared), 2);
    EXPECT_GT(compared, W * H * 9 / 10);

    // Fade 0: black.
    drawComposite(r, makeCompositeUniforms(r, levels, 0.0, 0.0f));
    r.grabFrame(rgb, w, h);
    EXPECT_EQ(*std::max_element(rgb.begin(), rgb.end()), 0);
}

// One step at a time on the same stripes: a strong vignette, chromatic
// aberration, scanlines, and the slow-motion inversion 0.12 s after it began
// (its front at 1.6 (1 - k^2) with k = 1 - 0.12 / 0.7, about 0.50 from the
// board centre, the rim at 0.6 k of its colour).
TEST(FrameGl, CompositeVignetteAberrationScanlinesAndInversionRing) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    ASSERT_TRUE(r.init(W, H));
    const MusicLevels levels;
    struct Step {
        const char* name;
        float vignette, chromatic, scanlines;
        bool inversion;
    };
    for (const Step& step : {Step{"vignette", 0.6f, 0.0f, 0.0f, false},
                             Step{"aberration", 0.0f, 0.04f, 0.0f, false},
                             Step{"scanlines", 0.0f, 0.0f, 0.5f, false},
                             Step{"inversion", 0.0f, 0.0f, 0.0f, true}}) {
        SCOPED_TRACE(step.name);
        Scene s = compositeScene();
        s.vignette = step.vignette;
        s.chromatic = step.chromatic;
        s.scanlines = step.scanlines;
        s.accent = {1.0f, 0.5f, 0.2f};
        s.colB = {0.2f, 0.6f, 1.0f};
        r.previous = r.current = r.blended = s;  // shown at once, no transition
        advanceFrame(r, Game{}, levels, false, 0.0, 0.0f);
        r.slowMotionLook = step.inversion;
        r.slowMotionLookTime = step.inversion ? 0.12f : 10.0f;

        fillStripes(r, STRIPES);
        finishFrame(r, levels, 0.0, 0.0f, 1.0f);
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        r.grabFrame(rgb, w, h);
        EXPECT_TRUE(saveTestFrame(r, std::string("composite_") + step.name));
        const CompositeUniforms u = makeCompositeUniforms(r, levels, 0.0, 1.0f);
        EXPECT_EQ(u.vignette, step.vignette);
        EXPECT_EQ(u.chroma, step.chromatic);
        EXPECT_EQ(u.scanlines, step.scanlines);
        EXPECT_NEAR(u.invFront, step.inversion ? 0.5016f : -1.0f, 1e-3f);
        int compared = 0;
        EXPECT_LE(compositeError(rgb, u, compared), 2);
        EXPECT_GT(compared, W * H / 2);
    }
}

// The first bloom pass on hand-made sources, drawn at the source's own size so
// that every tap lands on a texel centre: a single lit texel spreads into the
// 13-tap kernel itself (0.125 at the centre and at (+-1, +-1), 0.0625 at
// (0, +-2) and (+-2, 0), 0.03125 at (+-2, +-2), nothing elsewhere), and flat
// patches of colour come out through the soft knee. With threshold 1 (knee
// 0.5), by hand: br 0.4 gives 0; br 0.8: soft 0.3^2 / 2.0001 = 0.0449978;
// br 1.2: soft 0.7^2 / 2.0001 = 0.2449878; br 1.4: soft 0.9^2 / 2.0001 =
// 0.4049798 (above br - 1 = 0.4); br 2: br - 1 = 1; br 100: 99, capped at 40
// per channel; each the new largest channel, the colour scaled to it.
TEST(FrameGl, BloomDownTapsAndSoftKnee) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    ASSERT_TRUE(r.init(64, 32));
    // Draws the down pass over a w x h source into a target of the same size.
    auto downPass = [&](const std::vector<float>& source, int w, int h, int first, float threshold) {
        GLuint tex[2] = {0, 0}, fbo = 0;
        glGenTextures(2, tex);
        for (int i = 0; i < 2; ++i) {
            glBindTexture(GL_TEXTURE_2D, tex[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT,
                         i == 0 ? source.data() : nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[1], 0);
        glViewport(0, 0, w, h);
        glUseProgram(r.downProgram);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex[0]);
        setUniform(r.downProgram, "uSrc", 0);
        setUniform(r.downProgram, "uTexel", 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
        setUniform(r.downProgram, "uThreshold", threshold);
        setUniform(r.downProgram, "uFirst", first);
        glBindVertexArray(r.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<float> out(static_cast<size_t>(w) * h * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(2, tex);
        return out;
    };

    constexpr int N = 17, MID = 8;
    std::vector<float> impulse(N * N * 4, 0.0f);
    impulse[(MID * N + MID) * 4 + 0] = 1.0f;
    impulse[(MID * N + MID) * 4 + 1] = 0.5f;
    const std::vector<float> spread = downPass(impulse, N, N, 0, 0.0f);
    // The tap weights by |dx| and |dy|.
    constexpr float WEIGHTS[3][3] = {
        {0.125f, 0.0f, 0.0625f}, {0.0f, 0.125f, 0.0f}, {0.0625f, 0.0f, 0.03125f}};
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const int dx = std::abs(x - MID), dy = std::abs(y - MID);
            const float w = dx <= 2 && dy <= 2 ? WEIGHTS[dy][dx] : 0.0f;
            const float* p = &spread[(static_cast<size_t>(y) * N + x) * 4];
            EXPECT_FLOAT_EQ(p[0], w) << "offset " << x - MID << ", " << y - MID;
            EXPECT_FLOAT_EQ(p[1], 0.5f * w) << "offset " << x - MID << ", " << y - MID;
        }
    }

    struct Patch {
        std::array<float, 3> in, out;
    };
    const Patch patches[] = {
        {{0.4f, 0.2f, 0.1f}, {0.0f, 0.0f, 0.0f}},
        {{0.8f, 0.4f, 0.2f}, {0.0449978f, 0.0224989f, 0.0112494f}},
        {{1.2f, 0.6f, 0.3f}, {0.2449878f, 0.1224939f, 0.0612469f}},
        {{1.4f, 0.7f, 0.35f}, {0.4049798f, 0.2024899f, 0.1012449f}},
        {{2.0f, 1.0f, 0.5f}, {1.0f, 0.5f, 0.25f}},
        {{100.0f, 20.0f, 10.0f}, {40.0f, 19.8f, 9.9f}},
    };
    constexpr int PATCH = 8;  // a patch's width and the source's height
    const int w = PATCH * static_cast<int>(std::size(patches));
    std::vector<float> flat(static_cast<size_t>(w) * PATCH * 4, 1.0f);
    for (int y = 0; y < PATCH; ++y) {
        for (int x = 0; x < w; ++x) {
            float* p = &flat[(static_cast<size_t>(y) * w + x) * 4];
            for (int i = 0; i < 3; ++i) p[i] = patches[x / PATCH].in[i];
        }
    }
    const std::vector<float> knee = downPass(flat, w, PATCH, 1, 1.0f);
    for (size_t k = 0; k < std::size(patches); ++k) {
        // The middle of the patch, whose taps all lie inside it.
        const float* p = &knee[(4 * static_cast<size_t>(w) + k * PATCH + 4) * 4];
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p[i], patches[k].out[i], 2e-5f * std::max(1.0f, patches[k].out[i]))
                << "patch " << k << " channel " << i;
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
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
