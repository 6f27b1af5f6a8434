// The particle program on a real context: its alpha steps and sprite masks
// evaluated at chosen points, the fallback style, the wipe front, guards
// against NaN, and whole frames with layers crossing a transition.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "game/game.h"
#include "gl_harness.h"
#include "particle_render.h"
#include "renderer/frame.h"
#include "renderer/particles.h"
#include "renderer/transitions.h"
#include "shaders.h"
#include "test_frames.h"

namespace {

using Values = std::array<float, 4>;

constexpr int FIREFLIES = 12;
constexpr int SNOWFALL = 50;

enum Probe { BOARD_FADE, MINIMUM_SIZE, DENSITY_FADE, WIPE, NEAR_FADE, MASK };

// Runs one of the included GLSL functions on each input (up to 32) in a
// fragment shader and reads the results back.
class ShaderProbe {
public:
    explicit ShaderProbe(const Renderer& r) : r_(r) {
        const std::string fragment =
            std::string("#version 330 core\nout vec4 fragColor;\nuniform vec4 uIn[32];\n"
                        "uniform int uProbe;\n") +
            shaders::PARTICLE_ALPHA_GLSL + shaders::PARTICLE_MASK_GLSL +
            "void main() {\n"
            "    vec4 v = uIn[int(gl_FragCoord.x)];\n"
            "    vec4 o = vec4(0.0);\n"
            "    if (uProbe == 0) o.x = particleBoardFade(v.xyz, v.w);\n"
            "    else if (uProbe == 1) o.xy = particleMinimumSize(v.x, v.y);\n"
            "    else if (uProbe == 2) o.x = particleDensityFade(v.x, v.y, v.z);\n"
            "    else if (uProbe == 3) o.x = particleWipe(v.x, v.y, 0.35, v.z, v.w);\n"
            "    else if (uProbe == 4) o.x = particleNearFade(v.x);\n"
            "    else o.x = spriteMask(int(v.x), v.yz);\n"
            "    fragColor = o;\n}\n";
        bool ok = false;
        program_ = compileProgram(shaders::FULLSCREEN_VS, fragment.c_str(), "probe", &ok);
        EXPECT_TRUE(ok);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 32, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    }
    ~ShaderProbe() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &texture_);
        glDeleteProgram(program_);
    }

    std::vector<Values> run(Probe probe, const std::vector<Values>& inputs) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, 32, 1);
        glDisable(GL_BLEND);
        glUseProgram(program_);
        glUniform4fv(glGetUniformLocation(program_, "uIn"), static_cast<GLsizei>(inputs.size()),
                     inputs[0].data());
        glUniform1i(glGetUniformLocation(program_, "uProbe"), static_cast<int>(probe));
        glBindVertexArray(r_.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<Values> out(32);
        glReadPixels(0, 0, 32, 1, GL_RGBA, GL_FLOAT, out.data());
        out.resize(inputs.size());
        return out;
    }

private:
    const Renderer& r_;
    uint32_t program_ = 0, texture_ = 0, fbo_ = 0;
};

struct ParticleGl : testing::Test {
    Renderer r;
    void SetUp() override {
        ASSERT_TRUE(useGlContext());
        showScene(r, particleTestScene(false));
    }
};

bool allFinite(const std::vector<float>& pixels) {
    for (float v : pixels) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

} // namespace

TEST_F(ParticleGl, AlphaStepsAtChosenPoints) {
    ShaderProbe probe(r);

    // Board legibility: in the board's column and plane a particle keeps 20 % or less.
    struct Board {
        Values in;  // position, dim
        float low, high;
    };
    const Board board[] = {
        {{0.0f, 0.0f, 0.0f, 0.8f}, 0.19999f, 0.20001f},
        {{4.4f, -9.4f, -7.9f, 0.8f}, 0.0f, 0.2f},
        {{-3.0f, 5.0f, 6.0f, 0.8f}, 0.0f, 0.2f},  // in front of the board
        {{0.0f, 0.0f, 0.0f, 0.97f}, 0.02999f, 0.03001f},
        {{7.5f, 0.0f, 0.0f, 0.97f}, 1.0f, 1.0f},   // beside it
        {{0.0f, 13.5f, 0.0f, 0.97f}, 1.0f, 1.0f},  // above it
        {{0.0f, 0.0f, -31.0f, 0.97f}, 1.0f, 1.0f}, // far behind it
        {{0.0f, 0.0f, -19.0f, 0.8f}, 0.3f, 0.9f},  // on the way back
    };
    std::vector<Values> in;
    for (const Board& b : board) in.push_back(b.in);
    std::vector<Values> out = probe.run(BOARD_FADE, in);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_GE(out[i][0], board[i].low) << "board case " << i;
        EXPECT_LE(out[i][0], board[i].high) << "board case " << i;
    }

    // Below the minimum a sprite is drawn at the minimum and fades with the square.
    out = probe.run(MINIMUM_SIZE, {{0.005f, 0.01f, 0, 0}, {0.02f, 0.01f, 0, 0}, {0.0f, 0.01f, 0, 0}});
    EXPECT_NEAR(out[0][0], 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(out[0][1], 0.01f);
    EXPECT_EQ(out[1][0], 1.0f);
    EXPECT_FLOAT_EQ(out[1][1], 0.02f);
    EXPECT_EQ(out[2][0], 0.0f);

    // Density: 1 keeps every instance, lower values fade the later ones, 0 keeps none.
    out = probe.run(DENSITY_FADE, {{999.0f, 1000.0f, 1.0f, 0}, {300.0f, 1000.0f, 0.5f, 0},
                                   {600.0f, 1000.0f, 0.5f, 0}, {10.0f, 1000.0f, 0.0f, 0},
                                   {0.0f, 0.0f, 1.0f, 0}});
    EXPECT_EQ(out[0][0], 1.0f);
    EXPECT_EQ(out[1][0], 1.0f);
    EXPECT_EQ(out[2][0], 0.0f);
    EXPECT_EQ(out[3][0], 0.0f);
    EXPECT_EQ(out[4][0], 1.0f);  // a count of 0 divides by 1

    // The wipe: the new side before the front, the old side after it, the ring on it.
    out = probe.run(WIPE, {{0.1f, 0.8f, 1.0f, 1.0f}, {0.9f, 0.8f, 1.0f, 1.0f}, {0.9f, 0.8f, 0.0f, 0.0f},
                           {0.625f, 0.8f, 1.0f, 1.0f}, {0.625f, 0.8f, 0.0f, 0.0f}});
    EXPECT_NEAR(out[0][0], 1.0f, 1e-5f);
    EXPECT_EQ(out[1][0], 0.0f);
    EXPECT_NEAR(out[2][0], 1.0f, 1e-5f);
    EXPECT_NEAR(out[3][0], 0.5f * 4.0f, 1e-4f);
    EXPECT_NEAR(out[4][0], 0.5f, 1e-4f);

    out = probe.run(NEAR_FADE, {{2.0f, 0, 0, 0}, {8.5f, 0, 0, 0}, {20.0f, 0, 0, 0}});
    EXPECT_EQ(out[0][0], 0.0f);
    EXPECT_NEAR(out[1][0], 0.5f, 1e-6f);
    EXPECT_EQ(out[2][0], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ParticleGl, SpriteMasksAtChosenPoints) {
    ShaderProbe probe(r);
    auto mask = [&](int shape, std::vector<std::array<float, 2>> points) {
        std::vector<Values> in;
        for (const auto& p : points) in.push_back({static_cast<float>(shape), p[0], p[1], 0.0f});
        std::vector<float> values;
        for (const Values& v : probe.run(MASK, in)) values.push_back(v[0]);
        return values;
    };

    // Every shape stays within 0..2 and is dark at the quad's corners, so no
    // quad ever shows its edge; the values without a shape draw the plus.
    const std::vector<std::array<float, 2>> points = {
        {0.0f, 0.0f}, {0.3f, 0.1f}, {-0.5f, 0.5f}, {0.0f, -0.7f}, {0.7f, 0.0f}, {0.1f, 0.65f},
        {1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f},
    };
    const std::vector<float> plus = mask(7, points);
    for (int shape = -2; shape <= PARTICLE_SPRITE_COUNT + 1; ++shape) {
        const std::vector<float> m = mask(shape, points);
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_GE(m[i], 0.0f) << "shape " << shape << " point " << i;
            EXPECT_LE(m[i], 2.0f) << "shape " << shape << " point " << i;
            if (i >= 6) {
                EXPECT_LT(m[i], 0.01f) << "shape " << shape << " corner " << i;
            }
        }
        if (shape < 0 || shape >= PARTICLE_SPRITE_COUNT) {
            EXPECT_EQ(m, plus) << "shape " << shape;
        }
    }

    // Shapes that only their geometry tells apart.
    std::vector<float> m = mask(0, {{0.0f, 0.0f}, {0.9f, 0.0f}});  // soft dot
    EXPECT_NEAR(m[0], 1.0f, 1e-6f);
    EXPECT_LT(m[1], 0.05f);
    m = mask(1, {{0.0f, 0.0f}, {0.7f, 0.0f}});  // ring: a faint core
    EXPECT_NEAR(m[0], 0.3f, 1e-6f);
    EXPECT_NEAR(m[1], 0.9f, 1e-3f);
    m = mask(8, {{0.0f, 0.72f}, {0.0f, -0.72f}});  // star: a point up, none down
    EXPECT_GT(m[0], 0.9f);
    EXPECT_LT(m[1], 0.01f);
    m = mask(10, {{0.0f, 0.6f}, {0.0f, -0.6f}});  // triangle pointing up
    EXPECT_GT(m[0], 0.99f);
    EXPECT_LT(m[1], 0.01f);
    m = mask(12, {{-0.45f, 0.0f}, {0.45f, 0.1f}});  // crescent: lit on the left only
    EXPECT_GT(m[0], 0.5f);
    EXPECT_LT(m[1], 0.01f);
    m = mask(14, {{0.0f, 0.0f}, {0.45f, 0.0f}, {0.6f, 0.0f}, {0.0f, 0.75f}});  // double ring
    EXPECT_EQ(m[0], 0.0f);
    EXPECT_GT(m[1], 0.99f);
    EXPECT_EQ(m[2], 0.0f);
    EXPECT_GT(m[3], 0.99f);
    m = mask(17, {{0.6f, 0.0f}, {0.0f, 0.6f}});  // long flare: the vertical pair fainter
    EXPECT_GT(m[0], m[1] * 1.4f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Kinds without a style of their own, negative ones included, draw METEORS;
// at densities giving equal counts the frames are identical.
TEST_F(ParticleGl, UnknownKindsDrawMeteors) {
    const float meteorDensity = 0.78125f;  // exactly 406.25 instances' worth
    const float otherDensity = 0.015625f;
    ASSERT_EQ(particleInstanceCount(particle_kind::METEORS, meteorDensity),
              particleInstanceCount(64, otherDensity));
    ASSERT_EQ(particleInstanceCount(-3, otherDensity), particleInstanceCount(64, otherDensity));
    const MusicLevels music;
    const std::vector<uint8_t> meteors =
        renderLayer(r, testLayer(particle_kind::METEORS, 6, meteorDensity), music, 1.5f);
    EXPECT_GT(changedShare(meteors, renderNoLayer(r, music)), 0.001);
    EXPECT_TRUE(renderLayer(r, testLayer(64, 6, otherDensity), music, 1.5f) == meteors);
    EXPECT_TRUE(renderLayer(r, testLayer(-3, 6, otherDensity), music, 1.5f) == meteors);
}

// A left-to-right wipe: the new scene's layer shows only behind the front,
// the old one only ahead of it.
TEST_F(ParticleGl, WipeFrontSplitsTheSides) {
    Scene next = particleTestScene(false);
    next.colA = {0.9f, 0.2f, 0.1f};
    r.setScene(next, true, 3, 2.0f, 1.0f);
    advanceFrame(r, Game{}, MusicLevels{}, false, 0.0, 0.9f);
    ASSERT_TRUE(wipeRunning(r));
    // d = x / 2 + 0.5: the front crosses the screen here, fully switched 0.35 before it.
    const float frontNdc = 2.0f * r.wipeFront - 1.0f;
    const float edgeNdc = 2.0f * (r.wipeFront - WIPE_FRONT_WIDTH) - 1.0f;
    ASSERT_GT(edgeNdc, -0.9f);
    ASSERT_LT(frontNdc, 0.6f);

    const MusicLevels music;
    const std::vector<uint8_t> empty = renderNoLayer(r, music);
    // A flat grid far back that fills the view with small sprites.
    const ParticleLayer layer = testLayer(particle_kind::PLASMA, 0, 0.5f);
    const std::vector<uint8_t> newSide = renderLayer(r, layer, music, 1.0f, true);
    const std::vector<uint8_t> oldSide = renderLayer(r, layer, music, 1.0f, false);
    EXPECT_TRUE(saveTestFrame(r, "particle_wipe_old_side"));

    // A sprite's centre decides; its quad reaches a few pixels past the front.
    const int margin = 8;
    const int frontColumn = static_cast<int>((frontNdc * 0.5f + 0.5f) * PARTICLE_FRAME_W);
    const int edgeColumn = static_cast<int>((edgeNdc * 0.5f + 0.5f) * PARTICLE_FRAME_W);
    int newBehind = 0, newAhead = 0, oldBehind = 0, oldAhead = 0;
    for (int y = 0; y < PARTICLE_FRAME_H; ++y) {
        for (int x = 0; x < PARTICLE_FRAME_W; ++x) {
            const size_t i = (static_cast<size_t>(y) * PARTICLE_FRAME_W + x) * 3;
            bool newDiffers = false, oldDiffers = false;
            for (size_t c = 0; c < 3; ++c) {
                newDiffers = newDiffers || newSide[i + c] != empty[i + c];
                oldDiffers = oldDiffers || oldSide[i + c] != empty[i + c];
            }
            if (x > frontColumn + margin) newAhead += newDiffers;
            if (x < edgeColumn - margin) newBehind += newDiffers;
            if (x < edgeColumn - margin) oldBehind += oldDiffers;
            if (x > frontColumn + margin) oldAhead += oldDiffers;
        }
    }
    EXPECT_EQ(newAhead, 0) << "the new side beyond the front";
    EXPECT_EQ(oldBehind, 0) << "the old side behind the front";
    EXPECT_GT(newBehind, 200);
    EXPECT_GT(oldAhead, 200);
}

// Streaks of a still grid have no direction of travel; tunnel rings fly
// through the camera plane: neither leaves a NaN in the scene target.
TEST_F(ParticleGl, NoNanFromStillStreaksOrParticlesPassingTheCamera) {
    MusicLevels music;
    music[music_slot::KICK] = 3.0f;
    const ParticleLayer stillStreaks = testLayer(particle_kind::PLASMA, PARTICLE_SPRITE_STREAK, 0.5f);
    renderLayer(r, stillStreaks, music, 0.5f);
    EXPECT_TRUE(allFinite(resolvedPixels(r))) << "still streaks";
    for (int sprite : {0, PARTICLE_SPRITE_STREAK}) {
        for (float clock : {3.0f, 9.7f, 17.2f}) {
            renderLayer(r, testLayer(particle_kind::TUNNEL, sprite, 1.0f), music, clock);
            EXPECT_TRUE(allFinite(resolvedPixels(r))) << "tunnel, sprite " << sprite << ", clock " << clock;
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Whole frames: two scenes of two layers each crossing by a wipe, the old
// layers gone once it ends.
TEST_F(ParticleGl, LayersCrossATransitionInWholeFrames) {
    Game game;
    game.reset(3);
    game.fillBoardForReview(3);
    Scene a = particleTestScene(false);
    a.layerCount = 2;
    a.layers[0] = testLayer(particle_kind::GALAXY, 0, 0.3f);
    a.layers[1] = testLayer(SNOWFALL, 0, 0.3f);
    Scene b = particleTestScene(true);
    b.layerCount = 2;
    b.layers[0] = testLayer(particle_kind::SKYLINE, 3, 0.3f);
    b.layers[1] = testLayer(FIREFLIES, 2, 0.3f);
    r.previous = r.current = r.blended = a;
    r.setScene(b, true, 10, 0.5f, 1.0f);
    const MusicLevels music;
    for (int frame = 0; frame < 3; ++frame) {
        r.renderFrame(game, music, false, {}, frame * 0.2, 0.2f, 1.0f);
        EXPECT_EQ(particleDraws(r).count, frame < 2 ? 4 : 2) << "frame " << frame;
    }
    EXPECT_EQ(r.progress, 1.0f);
    EXPECT_TRUE(saveTestFrame(r, "particle_layers_after_wipe"));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
