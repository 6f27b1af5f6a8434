// The block program on a real context: single blocks drawn into a float
// target to check the shading paths (spin, emissive blending, ghosts, the soft
// ceiling, NaN guard, the looks given by formula, GRADIENT's ramp within the
// cell), and whole frames of every BLOCKS look.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "gl_harness.h"
#include "renderer/gl_uniforms.h"
#include "renderer/renderer.h"
#include "test_frames.h"

namespace {

constexpr int LOOK_COUNT = 42;
enum Look {
    SOLID = 1,
    NEON = 11,
    KINTSUGI = 22,
    TERRAZZO = 23,
    ENAMEL = 25,
    OPAL = 29,
    BRUSHED = 33,
};

// A 64 x 64 float target with depth, and the block program's uniforms for an
// orthographic view of the unit block straight on (x and y of -1..1 fill it).
class BlockTarget {
public:
    static constexpr int SIZE = 64;

    explicit BlockTarget(Renderer& r) : r_(r) {
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &color_);
        glGenRenderbuffers(1, &depth_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glBindTexture(GL_TEXTURE_2D, color_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, SIZE, SIZE, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, SIZE, SIZE);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

        glUseProgram(r_.blockProgram);
        std::array<float, 16> ortho{};
        ortho[0] = 1.0f;
        ortho[5] = 1.0f;
        ortho[10] = -0.1f;
        ortho[15] = 1.0f;
        setUniform(r_.blockProgram, "uVP", ortho);
        setUniform(r_.blockProgram, "uDepth", 1.0f);
        setUniform(r_.blockProgram, "uEdgeW", 0.08f);
        setUniform(r_.blockProgram, "uEmissive", 1.0f);
        setUniform(r_.blockProgram, "uFill", 0.5f);
        setUniform(r_.blockProgram, "uGhost", 0.4f);
        setUniform(r_.blockProgram, "uLegible", 0.0f);
        setUniform(r_.blockProgram, "uBeat", 0.0f);
        setUniform(r_.blockProgram, "uTime", 0.0f);
        setUniform(r_.blockProgram, "uCamPos", Vec3{0.0f, 0.0f, 10.0f});
        setUniform(r_.blockProgram, "uLightDir", Vec3{0.0f, 0.78935f, 0.61394f});
        setUniform(r_.blockProgram, "uAccent", Vec3{1.0f, 0.8f, 0.2f});
        setUniform(r_.blockProgram, "uHighlight", Vec3{1.0f, 1.0f, 1.0f});
        std::array<Vec3, 7> pieces;
        pieces.fill(Vec3{0.5f, 0.5f, 0.5f});
        setUniform(r_.blockProgram, "uPiece", pieces);
        style(SOLID, SOLID, 1.0f);
        pale(0.0f);
    }

    ~BlockTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &color_);
        glDeleteRenderbuffers(1, &depth_);
    }

    void style(int a, int b, float mix) {
        setUniform(r_.blockProgram, "uStyleA", a);
        setUniform(r_.blockProgram, "uStyleB", b);
        setUniform(r_.blockProgram, "uStyleMix", mix);
    }
    void pale(float p) { setUniform(r_.blockProgram, "uPale", p); }

    // Clears to background and draws the instances with the cube mesh;
    // premultiplied blending when blend is set, else the raw output.
    void draw(const std::vector<BlockInstance>& instances, std::array<float, 4> background,
              bool blend = false) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, SIZE, SIZE);
        glClearColor(background[0], background[1], background[2], background[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        if (blend) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        glBindBuffer(GL_ARRAY_BUFFER, r_.instanceVbo);
        const size_t bytes = instances.size() * sizeof(BlockInstance);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), instances.data(),
                     GL_STREAM_DRAW);
        glBindVertexArray(r_.cubeMesh.vao);
        glDrawElementsInstanced(GL_TRIANGLES, r_.cubeMesh.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(instances.size()));
        glBindVertexArray(0);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        pixels_.assign(SIZE * SIZE * 4, 0.0f);
        glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_FLOAT, pixels_.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // (x, y) from the lower left corner.
    std::array<float, 4> at(int x, int y) const {
        const float* p = &pixels_[(static_cast<size_t>(y) * SIZE + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    std::array<float, 4> centre() const { return at(SIZE / 2, SIZE / 2); }

private:
    Renderer& r_;
    uint32_t fbo_ = 0, color_ = 0, depth_ = 0;
    std::vector<float> pixels_;
};

BlockInstance block(Vec3 scale, Vec3 color, float kind, float alpha = 1.0f) {
    BlockInstance b;
    b.scale = scale;
    b.color[0] = color.x;
    b.color[1] = color.y;
    b.color[2] = color.z;
    b.color[3] = alpha;
    b.params[0] = kind;
    return b;
}

struct ShadingFixture : testing::Test {
    Renderer r;
    void SetUp() override {
        ASSERT_TRUE(useGlContext());
        ASSERT_TRUE(r.init(BlockTarget::SIZE, BlockTarget::SIZE));
    }
};

} // namespace

TEST_F(ShadingFixture, SpinBlockTurnsAQuarterAndShadesLikeABlock) {
    BlockTarget t(r);
    const Vec3 color{0.6f, 0.3f, 0.1f};
    t.draw({block({1.2f, 0.4f, 0.4f}, color, 0.0f)}, {0, 0, 0, 0});
    std::vector<std::array<float, 4>> flat;
    for (int y = 0; y < BlockTarget::SIZE; ++y)
        for (int x = 0; x < BlockTarget::SIZE; ++x) flat.push_back(t.at(x, y));

    t.draw({block({0.4f, 1.2f, 0.4f}, color, 0.45f)}, {0, 0, 0, 0});
    int covered = 0, mismatched = 0;
    for (int y = 0; y < BlockTarget::SIZE; ++y) {
        for (int x = 0; x < BlockTarget::SIZE; ++x) {
            const bool a = flat[static_cast<size_t>(y) * BlockTarget::SIZE + x][3] > 0.0f;
            const bool b = t.at(x, y)[3] > 0.0f;
            covered += a;
            mismatched += a != b;
        }
    }
    EXPECT_GT(covered, 400);  // a 38 x 12 pixel bar
    EXPECT_LE(mismatched, 2);
    // Seen straight on, the turned front face is lit and shaded as before.
    constexpr int MID = BlockTarget::SIZE / 2;
    const auto before = flat[static_cast<size_t>(MID) * BlockTarget::SIZE + MID];
    const auto after = t.centre();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(after[i], before[i], 1e-4f) << i;
}

TEST_F(ShadingFixture, EmissiveAddsLightOrCoversByItsBlendWeight) {
    BlockTarget t(r);
    const std::array<float, 4> bg{0.2f, 0.3f, 0.4f, 1.0f};
    const Vec3 color{0.5f, 0.1f, 0.05f};
    const float alpha = 0.6f;
    // The soft ceiling at 1.2 of the emissive path.
    const float k = 1.2f * (1.0f - std::exp(-0.5f / 1.2f)) / 0.5f;

    BlockInstance light = block({1, 1, 1}, color, 2.0f, alpha);
    light.params[3] = 0.0f;
    t.draw({light}, bg, true);
    auto c = t.centre();
    EXPECT_NEAR(c[0], bg[0] + color.x * k * alpha, 1e-4f);
    EXPECT_NEAR(c[1], bg[1] + color.y * k * alpha, 1e-4f);
    EXPECT_NEAR(c[2], bg[2] + color.z * k * alpha, 1e-4f);

    BlockInstance plate = light;
    plate.params[3] = 1.0f;
    t.draw({plate}, bg, true);
    c = t.centre();
    EXPECT_NEAR(c[0], color.x * k * alpha + bg[0] * (1.0f - alpha), 1e-4f);
    EXPECT_NEAR(c[2], color.z * k * alpha + bg[2] * (1.0f - alpha), 1e-4f);
    EXPECT_LT(c[2], bg[2]);  // the backplate darkens what lies behind it

    // On fully pale scenes every emissive instance covers.
    t.pale(1.0f);
    t.draw({light}, bg, true);
    EXPECT_NEAR(t.centre()[2], color.z * k * alpha + bg[2] * (1.0f - alpha), 1e-4f);
}

TEST_F(ShadingFixture, PaleGhostIsAnOutlineInThePieceColour) {
    BlockTarget t(r);
    t.pale(1.0f);
    const Vec3 color{0.2f, 0.5f, 0.9f};
    t.draw({block({1, 1, 1}, color, 1.0f)}, {0, 0, 0, 0});
    const auto centre = t.centre();
    EXPECT_NEAR(centre[0], color.x, 1e-4f);
    EXPECT_NEAR(centre[1], color.y, 1e-4f);
    EXPECT_NEAR(centre[2], color.z, 1e-4f);
    EXPECT_NEAR(centre[3], 0.4f * 0.25f, 1e-4f);  // uGhost x (3.2 edge + 0.25), edge 0 inside
    const auto rim = t.at(BlockTarget::SIZE / 4, BlockTarget::SIZE / 2);  // on the face's border
    EXPECT_NEAR(rim[3], 1.0f, 1e-4f);
}

TEST_F(ShadingFixture, SoftCeilingKeepsTheHue) {
    BlockTarget t(r);
    const Vec3 color{1.0f, 0.2f, 0.1f};
    BlockInstance hot = block({1, 1, 1}, color, 0.0f);
    hot.params[2] = 60.0f;  // glow far above the ceiling
    for (float pale : {0.0f, 1.0f}) {
        t.pale(pale);
        t.draw({hot}, {0, 0, 0, 0});
        const auto c = t.centre();
        const float cap = pale == 0.0f ? 1.3f : 0.95f;
        EXPECT_LE(c[0], cap);
        EXPECT_GT(c[0], cap * 0.97f);
        EXPECT_NEAR(c[1] / c[0], 0.2f, 0.01f);
        EXPECT_NEAR(c[2] / c[0], 0.1f, 0.01f);
    }
}

TEST_F(ShadingFixture, NanGivesATransparentFragment) {
    BlockTarget t(r);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    t.draw({block({1, 1, 1}, {nan, 0.5f, 0.5f}, 0.0f)}, {0.3f, 0.3f, 0.3f, 0.3f});
    const auto c = t.centre();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i], 0.0f) << i;
}

TEST_F(ShadingFixture, StyleMixOfOneShowsOnlyTheCurrentLook) {
    BlockTarget t(r);
    const std::vector<BlockInstance> one = {block({1, 1, 1}, {0.3f, 0.6f, 0.2f}, 0.0f)};
    t.style(SOLID, SOLID, 1.0f);
    t.draw(one, {0, 0, 0, 0});
    const auto solid = t.centre();
    t.style(NEON, SOLID, 1.0f);
    t.draw(one, {0, 0, 0, 0});
    EXPECT_EQ(t.centre(), solid);
    t.style(NEON, NEON, 1.0f);
    t.draw(one, {0, 0, 0, 0});
    const auto neon = t.centre();
    t.style(NEON, SOLID, 0.5f);  // half-way through a change of look
    t.draw(one, {0, 0, 0, 0});
    const auto half = t.centre();
    EXPECT_NE(neon, solid);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(half[i], std::min(neon[i], solid[i]) - 1e-4f);
        EXPECT_LE(half[i], std::max(neon[i], solid[i]) + 1e-4f);
    }
}

namespace {

enum Fragment { CENTRE, MIDDLE, RIM };

// Pixels of the front face of the unit cube drawn straight on (64 x 64 for
// x and y in -1..1): the face coordinate e = 1 - 2 max(|x|, |y|) is 0.96875 at
// (32, 32), 0.53125 at (24, 32) and 0.03125 at (16, 32), its screen-space
// width 0.125, 0.0625 and 0.0625.
constexpr int FRAGMENT_PIXEL[3][2] = {{32, 32}, {24, 32}, {16, 32}};

} // namespace

// The looks given by formula, and the ghost off pale scenes, at three
// fragments, for the colour (0.6, 0.3, 0.15) with edge width 0.3, fill 0.5 and
// ghost alpha 0.4. Expected values by a short python3 script from the written
// formulas: N = (0, 0, 1), V towards the camera at (0, 0, 10), L the unit
// light direction, lam = 0.35 + 0.65 N.L, spec = (reflect(-L, N).V)^40,
// aa = 1.2 x the width of e, edge = 1 - smoothstep(0.3 - aa, 0.3 + aa, e)
// (0 at the centre and middle, 1 on the rim), edgeGlow = edge +
// 0.35 exp(-2.5 e / 0.3); then the look's row, x (1 + 0.25 beat), + 0.8 c glow,
// + 0.8 c flash (1 - 0.6 pale), the soft ceiling cap (1 - exp(-m / cap)) / m
// with cap mix(1.3, 0.95, pale); for the ghost c (0.9 edgeGlow max(em, 0.5) +
// 0.06) under the ceiling 1.1 and alpha 0.4 (0.8 edge + 0.25).
TEST_F(ShadingFixture, FormulaLooksAtChosenFragments) {
    constexpr int GLASS = 0, WIRE = 2, LANTERN = 3, BREATH = 21, GHOST = -1;
    struct Case {
        int look;  // GHOST: a ghost instance
        Fragment fragment;
        float pale, legible, emissive, beat, glow, flash;
        std::array<float, 4> rgba;
    };
    const Case cases[] = {
        {GLASS,  CENTRE, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, {0.32569f, 0.16284f, 0.08142f, 0.50000f}},
        {GLASS,  RIM, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, {0.78860f, 0.39430f, 0.19715f, 1.00000f}},
        {GLASS,  MIDDLE, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, {0.42594f, 0.21297f, 0.10649f, 0.82000f}},
        {SOLID, CENTRE, 0.0f, 0.0f, 1.2f, 0.0f, 0.0f, 0.0f, {0.46853f, 0.23427f, 0.11713f, 1.00000f}},
        {SOLID, RIM, 0.0f, 0.0f, 1.2f, 0.0f, 0.0f, 0.0f, {0.27500f, 0.13750f, 0.06875f, 1.00000f}},
        {WIRE, CENTRE, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, {0.01797f, 0.00899f, 0.00449f, 0.10000f}},
        {WIRE, MIDDLE, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, {0.03224f, 0.01612f, 0.00806f, 0.45000f}},
        {WIRE, RIM, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, {0.27878f, 0.13939f, 0.06970f, 1.00000f}},
        {LANTERN, MIDDLE, 0.0f, 0.0f, 1.3f, 0.0f, 0.0f, 0.0f, {0.44218f, 0.22109f, 0.11055f, 0.92000f}},
        {LANTERN, RIM, 0.0f, 0.0f, 1.3f, 0.0f, 0.0f, 0.0f, {0.29804f, 0.14902f, 0.07451f, 0.92000f}},
        {NEON, MIDDLE, 0.0f, 0.5f, 0.8f, 0.0f, 0.0f, 0.0f, {0.35390f, 0.17695f, 0.08848f, 0.47500f}},
        {NEON, CENTRE, 1.0f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f, {0.38517f, 0.19259f, 0.09629f, 0.60000f}},
        {BREATH, CENTRE, 0.0f, 0.0f, 1.0f, 0.8f, 0.0f, 0.0f, {0.54459f, 0.27230f, 0.13615f, 0.70000f}},
        {BREATH, RIM, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.3f, {0.68795f, 0.34398f, 0.17199f, 1.00000f}},
        {GHOST, CENTRE, 0.0f, 0.0f, 1.4f, 0.0f, 0.0f, 0.0f, {0.03550f, 0.01775f, 0.00887f, 0.10000f}},
        {GHOST, RIM, 0.0f, 0.0f, 0.3f, 0.0f, 0.0f, 0.0f, {0.32049f, 0.16024f, 0.08012f, 0.42000f}},
    };
    BlockTarget t(r);
    setUniform(r.blockProgram, "uEdgeW", 0.3f);
    const Vec3 color{0.6f, 0.3f, 0.15f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "look " << c.look << " fragment " << c.fragment << " pale " << c.pale);
        t.style(c.look, c.look, 1.0f);
        t.pale(c.pale);
        setUniform(r.blockProgram, "uLegible", c.legible);
        setUniform(r.blockProgram, "uEmissive", c.emissive);
        setUniform(r.blockProgram, "uBeat", c.beat);
        BlockInstance b = block({1, 1, 1}, color, c.look == GHOST ? 1.0f : 0.0f);
        b.params[1] = c.flash;
        b.params[2] = c.glow;
        t.draw({b}, {0, 0, 0, 0});
        const auto got = t.at(FRAGMENT_PIXEL[c.fragment][0], FRAGMENT_PIXEL[c.fragment][1]);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.rgba[i], 2e-4f) << "channel " << i;
    }
}

// GRADIENT measures the height within the block's own cell: a block centred
// anywhere, like a preview or a piece between rows, shows the same ramp as a
// board cell centred on a half-integer height, rising from its bottom to its
// top without a seam where the world height passes a whole number.
TEST_F(ShadingFixture, GradientFollowsTheBlocksOwnCell) {
    constexpr int GRADIENT = 9;
    constexpr int SIZE = BlockTarget::SIZE;
    BlockTarget t(r);
    t.style(GRADIENT, GRADIENT, 1.0f);
    const Vec3 color{0.2f, 0.5f, 0.9f};
    // The green channel of column 32 around the row whose lower edge lies at
    // the block's centre (centres are multiples of 1/32, one pixel).
    auto profile = [&](float centre, float side, int half) {
        BlockInstance b = block({side, side, side}, color, 0.0f);
        b.pos = {0.0f, centre, 0.0f};
        t.draw({b}, {0, 0, 0, 0});
        const int row = static_cast<int>(std::lround((centre + 1.0f) * SIZE / 2));
        std::vector<float> values;
        for (int d = -half; d < half; ++d) values.push_back(t.at(SIZE / 2, row + d)[1]);
        return values;
    };
    struct Case {
        float centre;
        float side;  // a board cell's 0.9, or a preview's 0.62 x 0.9
    };
    for (const Case c : {Case{0.0f, 0.9f}, Case{0.3125f, 0.9f}, Case{-0.1875f, 0.9f}, Case{0.0f, 0.558f}}) {
        SCOPED_TRACE(testing::Message() << "centre " << c.centre << " side " << c.side);
        // Rows well inside the face, clear of the edge line.
        const int half = static_cast<int>(0.3f * c.side * SIZE / 2);
        const std::vector<float> board = profile(0.5f, c.side, half);
        const std::vector<float> moved = profile(c.centre, c.side, half);
        for (size_t i = 0; i < moved.size(); ++i) {
            EXPECT_NEAR(moved[i], board[i], 1e-4f) << "row " << i;
            if (i > 0) {
                EXPECT_GT(moved[i], moved[i - 1]) << "row " << i;
            }
        }
    }
}

namespace {

// Hue of a byte colour in degrees, -180..180 with red at 0.
float hueDegrees(const uint8_t* p) {
    const float r = p[0], g = p[1], b = p[2];
    return std::atan2(std::sqrt(3.0f) * (g - b), 2.0f * r - g - b) * 180.0f / 3.14159265f;
}

} // namespace

// Every look on one board of red pieces: each frame differs from every other
// on the blocks' faces, and the faces stay red except where a look brings
// colours of its own (terrazzo chips, opal play, gold and metal).
TEST(BlockLooksGl, EveryLookDiffersAndKeepsARedPieceRed) {
    constexpr int W = 320, H = 180;
    ASSERT_TRUE(useGlContext());
    Renderer r;
    ASSERT_TRUE(r.init(W, H));

    Game game;
    game.reset(11);
    game.fillBoardForReview(11);
    game.pieceActive = true;
    game.piece = {2, 1, 4, 2};
    game.visualX = 4.0f;
    game.visualY = 2.0f;
    game.holdType = 4;

    SceneCode code;
    code[FIELD_MOOD] = MOOD_NIGHT;
    Scene scene = expandScene(code);
    scene.pieces.fill(Vec3{0.8f, 0.035f, 0.03f});
    r.setScene(scene, false, 0, 0.0f, 0.0f);
    r.renderFrame(game, MusicLevels{}, false, {}, 1.0, 0.0f, 1.0f);  // places the camera

    // The pixels of the front face of every filled cell in the bottom rows.
    struct Box {
        int x0, y0, x1, y1;  // from the top left, end exclusive
    };
    std::vector<Box> faces;
    const float z = 0.5f * scene.blockDepth;
    for (int row = 14; row < BOARD_ROWS; ++row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            if (game.cells[row][column].piece < 0) continue;
            const Vec3 p = boardToWorld(column, row);
            const Vec2 a = r.projectToScreen({p.x - 0.4f, p.y + 0.4f, z});
            const Vec2 b = r.projectToScreen({p.x + 0.4f, p.y - 0.4f, z});
            faces.push_back({static_cast<int>(std::ceil(a.x)), static_cast<int>(std::ceil(a.y)),
                             static_cast<int>(b.x), static_cast<int>(b.y)});
            const Box& f = faces.back();
            ASSERT_GE((f.x1 - f.x0) * (f.y1 - f.y0), 16);
        }
    }
    ASSERT_GT(faces.size(), 20u);

    std::vector<std::vector<uint8_t>> facePixels(LOOK_COUNT);
    std::vector<uint8_t> rgb;
    for (int look = 0; look < LOOK_COUNT; ++look) {
        scene.blocks = look;
        // Shown at once and drawn with dt 0, so that every look meets the same exposure.
        r.previous = r.current = r.blended = scene;
        r.autoExposure = 1.0f;
        r.legibility = 0.0f;
        r.sideLuma = 0.0f;
        r.renderFrame(game, MusicLevels{}, false, {}, 1.0, 0.0f, 1.0f);
        int w = 0, h = 0;
        r.grabFrame(rgb, w, h);
        char name[32];
        std::snprintf(name, sizeof name, "block_look_%02d", look);
        EXPECT_TRUE(saveTestFrame(r, name));

        int red = 0;
        for (const Box& f : faces) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int y = f.y0; y < f.y1; ++y) {
                for (int x = f.x0; x < f.x1; ++x) {
                    const uint8_t* px = &rgb[(static_cast<size_t>(H - 1 - y) * W + x) * 3];
                    facePixels[look].insert(facePixels[look].end(), px, px + 3);
                    for (int k = 0; k < 3; ++k) sum[k] += px[k];
                }
            }
            const float n = static_cast<float>((f.x1 - f.x0) * (f.y1 - f.y0));
            uint8_t mean[3];
            for (int k = 0; k < 3; ++k) mean[k] = static_cast<uint8_t>(sum[k] / n);
            red += mean[0] > mean[1] && mean[0] > mean[2] && std::fabs(hueDegrees(mean)) < 30.0f;
        }
        const bool ownColours = look == TERRAZZO || look == OPAL || look == KINTSUGI ||
                                look == ENAMEL || look == BRUSHED;
        if (!ownColours) {
            EXPECT_GE(red * 10, static_cast<int>(faces.size()) * 9)
                << "look " << look << ": " << red << " red faces of " << faces.size();
        }
    }

    // Pairwise: a clear share of the face pixels changes between any two looks.
    const size_t pixels = facePixels[0].size() / 3;
    double closest = 1.0;
    int closestA = 0, closestB = 0;
    for (int a = 0; a < LOOK_COUNT; ++a) {
        for (int b = a + 1; b < LOOK_COUNT; ++b) {
            size_t changed = 0;
            for (size_t i = 0; i < pixels; ++i) {
                const uint8_t* p = &facePixels[a][i * 3];
                const uint8_t* q = &facePixels[b][i * 3];
                const int d = std::max(
                    {std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
                changed += d > 12;
            }
            const double share = static_cast<double>(changed) / static_cast<double>(pixels);
            if (share < closest) {
                closest = share;
                closestA = a;
                closestB = b;
            }
            EXPECT_GT(share, 0.1) << "looks " << a << " and " << b;
        }
    }
    std::printf("closest looks: %d and %d, %.1f %% of the face pixels differ\n", closestA, closestB,
                100.0 * closest);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
