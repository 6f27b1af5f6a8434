// Well-frame decorations on the CPU: the boxes of every FRAME style (counts,
// the instance rule, the weight), the styles' edge cases (open tops, fading
// pillars, comets, stars, the neon core, the scan line), and the frame as the
// instance builder asks for it (colour, transitions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "renderer/frame_decorations.h"
#include "renderer/renderer.h"
#include "renderer/transitions.h"

namespace {

namespace fs = frame_style;

const Vec3 FRAME_COLOR{0.6f, 0.4f, 0.2f};

Vec3 colorOf(const BlockInstance& b) { return {b.color[0], b.color[1], b.color[2]}; }

std::string styleName(int style) {
    return std::to_string(style) + " " + sceneValueName(FIELD_FRAME, style);
}

// The boxes of one style at weight w and time (in seconds).
std::vector<BlockInstance> build(int style, float w, double time = 0.0, const Scene& scene = Scene{},
                                 Vec3 origin = {}) {
    std::vector<BlockInstance> plate;
    buildFrameDecoration({{plate, origin}, FRAME_COLOR, scene, time}, style, w);
    return plate;
}

bool sameBox(const BlockInstance& a, const BlockInstance& b, float tolerance) {
    const float va[] = {a.pos.x, a.pos.y, a.pos.z, a.scale.x, a.scale.y, a.scale.z};
    const float vb[] = {b.pos.x, b.pos.y, b.pos.z, b.scale.x, b.scale.y, b.scale.z};
    for (int i = 0; i < 6; ++i) {
        if (std::fabs(va[i] - vb[i]) > tolerance) return false;
    }
    return std::fabs(a.color[3] - b.color[3]) <= tolerance;
}

// The box's top edge.
float topOf(const BlockInstance& b) { return b.pos.y + 0.5f * b.scale.y; }

bool onFrame(Vec3 p) {
    const bool onSide = std::fabs(std::fabs(p.x) - 5.15f) < 1e-4f && std::fabs(p.y) <= 10.15f + 1e-4f;
    const bool onEdge = std::fabs(std::fabs(p.y) - 10.15f) < 1e-4f && std::fabs(p.x) <= 5.15f + 1e-4f;
    return onSide || onEdge;
}

} // namespace

// Counts at time 0 and weight 1; the beaded paths and the boxes skipped at
// alpha <= 0.002 (DOT PILLARS' far dots, SCANNER's outermost beam lines) show
// in them.
TEST(FrameDecorations, InstanceCountsPerStyle) {
    const std::pair<int, size_t> cases[] = {
        {fs::OUTLINE, 4},      {fs::CORNERS, 8},      {fs::WELL, 3},        {fs::FLOOR, 3},
        {fs::GRID, 231},       {fs::NONE, 0},         {fs::PILLARS, 2},     {fs::DOUBLE, 8},
        {fs::DOTTED, 103},     {fs::GLOW_BASE, 4},    {fs::TOP_BOTTOM, 6},  {fs::TICKS, 43},
        {fs::SIDE_FADE, 21},   {fs::UNDERLINE, 1},    {fs::CORNER_DOTS, 4}, {fs::RAILS, 4},
        {fs::DASHED, 63},      {fs::DOT_PILLARS, 168}, {fs::BRACKETS, 6},   {fs::ARCH, 167},
        {fs::RULER, 84},       {fs::CHEVRONS, 280},   {fs::BEADS, 252},     {fs::NEON_TUBE, 12},
        {fs::ZIGZAG, 480},     {fs::LATTICE, 684},    {fs::ORBIT, 36},      {fs::PEDESTAL, 6},
        {fs::FILMSTRIP, 86},   {fs::PIANO, 76},       {fs::VINES, 874},     {fs::CIRCUIT, 110},
        {fs::CRENELS, 30},     {fs::WAVES, 1204},     {fs::STARS, 628},     {fs::LANTERNS, 332},
        {fs::BRACES, 68},      {fs::SCANNER, 305},    {fs::COUNT, 0},       {-1, 0},
    };
    for (const auto& [style, count] : cases) {
        EXPECT_EQ(build(style, 1.0f).size(), count) << styleName(style);
    }
}

// Every box of every style: emissive, no flash or glow, the frame colour
// (NEON TUBE's core aside), blend 0 but for PEDESTAL's three slabs, a visible
// alpha of at most the weight, and moved by the target's origin.
TEST(FrameDecorations, EveryBoxIsAnEmissivePlate) {
    const Vec3 origin{1.0f, -2.0f, 0.5f};
    for (int style = 0; style < fs::COUNT; ++style) {
        SCOPED_TRACE(styleName(style));
        const std::vector<BlockInstance> plain = build(style, 0.8f);
        const std::vector<BlockInstance> moved = build(style, 0.8f, 0.0, Scene{}, origin);
        ASSERT_EQ(moved.size(), plain.size());
        int covering = 0, otherColour = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            const BlockInstance& b = plain[i];
            EXPECT_EQ(b.params[0], 2.0f);
            EXPECT_EQ(b.params[1], 0.0f);
            EXPECT_EQ(b.params[2], 0.0f);
            EXPECT_TRUE(b.params[3] == 0.0f || b.params[3] == 1.0f) << b.params[3];
            covering += b.params[3] == 1.0f;
            otherColour += colorOf(b) != FRAME_COLOR;
            EXPECT_GT(b.color[3], 0.002f);
            EXPECT_LE(b.color[3], 0.8f);
            EXPECT_GT(b.scale.x, 0.0f);
            EXPECT_GT(b.scale.y, 0.0f);
            EXPECT_GT(b.scale.z, 0.0f);
            EXPECT_TRUE(std::isfinite(b.pos.x) && std::isfinite(b.pos.y) && std::isfinite(b.pos.z));
            EXPECT_EQ(moved[i].pos, b.pos + origin);
            EXPECT_EQ(moved[i].scale, b.scale);
        }
        EXPECT_EQ(covering, style == fs::PEDESTAL ? 3 : 0);
        EXPECT_EQ(otherColour, style == fs::NEON_TUBE ? 4 : 0);
    }
}

// Weight 0 gives nothing; half the weight halves every alpha and drops only
// the boxes whose alpha was 0.004 or less, keeping the order of the rest.
TEST(FrameDecorations, WeightScalesEveryAlpha) {
    for (int style = 0; style < fs::COUNT; ++style) {
        SCOPED_TRACE(styleName(style));
        EXPECT_TRUE(build(style, 0.0f, 3.0).empty());
        const std::vector<BlockInstance> full = build(style, 1.0f, 3.0);
        const std::vector<BlockInstance> half = build(style, 0.5f, 3.0);
        size_t next = 0;
        for (const BlockInstance& b : full) {
            if (b.color[3] <= 0.004f) continue;
            ASSERT_LT(next, half.size());
            const BlockInstance& h = half[next++];
            EXPECT_EQ(h.pos, b.pos);
            EXPECT_EQ(h.scale, b.scale);
            EXPECT_EQ(h.color[3], 0.5f * b.color[3]);
        }
        EXPECT_EQ(next, half.size());
    }
}

TEST(FrameDecorations, OutlineTopAtHalfAlphaAndOpenTops) {
    for (const BlockInstance& b : build(fs::OUTLINE, 1.0f)) {
        EXPECT_EQ(b.color[3], b.pos.y > 10.0f ? 0.5f : 1.0f) << b.pos.x << ", " << b.pos.y;
    }
    // WELL and DOTTED have no top line: nothing reaches above y = 10.
    for (int style : {fs::WELL, fs::DOTTED}) {
        for (const BlockInstance& b : build(style, 1.0f)) EXPECT_LE(topOf(b), 10.0f) << styleName(style);
    }
}

TEST(FrameDecorations, DotPillarsFadeBeyondTheBoard) {
    int full = 0;
    for (const BlockInstance& b : build(fs::DOT_PILLARS, 1.0f)) {
        const float y = std::fabs(b.pos.y);
        if (y <= 10.15f) {
            EXPECT_EQ(b.color[3], 1.0f) << b.pos.y;
            ++full;
        }
        if (y > 10.15f) {
            EXPECT_LT(b.color[3], 1.0f) << b.pos.y;
        }
        EXPECT_LT(y, 30.0f);
    }
    EXPECT_EQ(full, 2 * 29);  // y = -9.9 .. 9.7 every 0.7 on each side
}

// Heads at time 0 at the bottom-left corner and every 15.3 units on
// counter-clockwise; comet 0's tail runs up the left side.
TEST(FrameDecorations, OrbitCometsAtTimeZero) {
    const std::vector<BlockInstance> boxes = build(fs::ORBIT, 1.0f);
    ASSERT_EQ(boxes.size(), 4u + 32u);
    const Vec3 heads[4] = {{-5.15f, -10.15f, 0.0f},
                           {5.15f, -5.15f, 0.0f},
                           {5.15f, 10.15f, 0.0f},
                           {-5.15f, 5.15f, 0.0f}};
    for (int c = 0; c < 4; ++c) {
        const BlockInstance& head = boxes[4 + 8 * c];
        EXPECT_NEAR(head.pos.x, heads[c].x, 1e-5f) << "comet " << c;
        EXPECT_NEAR(head.pos.y, heads[c].y, 1e-5f) << "comet " << c;
        EXPECT_EQ(head.color[3], 1.0f);
        EXPECT_FLOAT_EQ(head.scale.x, 0.17f);
    }
    for (int k = 1; k < 8; ++k) {
        const BlockInstance& tail = boxes[4 + k];
        EXPECT_FLOAT_EQ(tail.pos.x, -5.15f);
        EXPECT_NEAR(tail.pos.y, -10.15f + 0.16f * k, 1e-5f);
        EXPECT_FLOAT_EQ(tail.color[3], 0.45f * (1.0f - k / 8.0f) * (1.0f - k / 8.0f));
        EXPECT_LT(tail.scale.x, boxes[4 + k - 1].scale.x);
    }
}

// 61.2 / 0.7 s later the comets are where they were; at a negative time they
// still run on the frame.
TEST(FrameDecorations, OrbitRepeatsAndWrapsNegativeTimes) {
    for (double start : {0.0, 5.0, 40.0}) {
        const std::vector<BlockInstance> now = build(fs::ORBIT, 1.0f, start);
        const std::vector<BlockInstance> later = build(fs::ORBIT, 1.0f, start + 61.2 / 0.7);
        ASSERT_EQ(now.size(), later.size());
        for (size_t i = 0; i < now.size(); ++i) {
            EXPECT_TRUE(sameBox(now[i], later[i], 1e-3f)) << "start " << start << ", box " << i;
        }
    }
    const std::vector<BlockInstance> before = build(fs::ORBIT, 1.0f, -1.0);
    ASSERT_EQ(before.size(), 36u);
    for (size_t i = 4; i < before.size(); ++i) EXPECT_TRUE(onFrame(before[i].pos)) << i;
    // At -1 s comet 0's head is 0.7 units behind the start: on the left side.
    EXPECT_FLOAT_EQ(before[4].pos.x, -5.15f);
    EXPECT_NEAR(before[4].pos.y, -10.15f + 0.7f, 1e-5f);
}

// The star index restarts in every call, so each star keeps its phase from
// frame to frame, and no two stars share a phase.
TEST(FrameDecorations, StarsTwinkleEachWithItsOwnPhase) {
    const double t0 = 2.0, t1 = 3.5;
    EXPECT_EQ(build(fs::STARS, 1.0f, t0).size(), 4u + 48u * 13u);
    const std::vector<BlockInstance> a = build(fs::STARS, 1.0f, t0);
    const std::vector<BlockInstance> again = build(fs::STARS, 1.0f, t0);
    const std::vector<BlockInstance> b = build(fs::STARS, 1.0f, t1);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(sameBox(a[i], again[i], 0.0f)) << i;

    // A phase shows as the pair of a star's alphas at two times.
    std::set<std::pair<float, float>> phases;
    for (int star = 0; star < 48; ++star) {
        const size_t centre = 4 + 13 * static_cast<size_t>(star);
        const float alpha = a[centre].color[3];
        for (size_t k = centre; k < centre + 13; ++k) EXPECT_EQ(a[k].color[3], alpha);
        EXPECT_EQ(a[centre].pos, b[centre].pos);
        phases.insert({alpha, b[centre].color[3]});
    }
    EXPECT_EQ(phases.size(), 48u);

    // One star alone: index 0 twinkles with sin(0.9 t), and the index grows.
    std::vector<BlockInstance> plate;
    const DecorationTarget target{plate, {}};
    StarContext star{target, FRAME_COLOR, 1.0f, 0, 1.0f};
    addStar(star, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(star.index, 1);
    ASSERT_EQ(plate.size(), 13u);
    const float f = 0.5f + 0.5f * std::sin(0.9f);
    EXPECT_FLOAT_EQ(plate[0].color[3], 0.45f + 0.55f * f);
    EXPECT_FLOAT_EQ(plate[0].scale.x, 0.08f * 1.25f * (0.85f + 0.25f * f));
    // The arms: +x, -x, +y, -y at each of three distances, shrinking outwards.
    EXPECT_GT(plate[1].pos.x, 0.0f);
    EXPECT_LT(plate[2].pos.x, 0.0f);
    EXPECT_GT(plate[3].pos.y, 0.0f);
    EXPECT_LT(plate[4].pos.y, 0.0f);
    EXPECT_FLOAT_EQ(plate[9].pos.x, 3.0f * plate[1].pos.x);
    EXPECT_GT(plate[1].scale.x, plate[5].scale.x);
    EXPECT_GT(plate[5].scale.x, plate[9].scale.x);
}

// The core is moved 0.45 of the way to white on dark scenes, not at all on
// the palest.
TEST(FrameDecorations, NeonCoreWhitensOnDarkScenes) {
    struct Case {
        float pale, k;
    };
    for (const Case& c : {Case{0.0f, 0.45f}, Case{0.4f, 0.45f}, Case{0.7f, 0.225f}, Case{1.0f, 0.0f}}) {
        Scene scene;
        scene.pale = c.pale;
        const std::vector<BlockInstance> boxes = build(fs::NEON_TUBE, 1.0f, 0.0, scene);
        ASSERT_EQ(boxes.size(), 12u);
        const Vec3 white{1.0f, 1.0f, 1.0f};
        const Vec3 core = FRAME_COLOR + (white - FRAME_COLOR) * c.k;
        for (size_t i = 8; i < 12; ++i) {
            EXPECT_NEAR(boxes[i].color[0], core.x, 1e-6f) << "pale " << c.pale;
            EXPECT_NEAR(boxes[i].color[1], core.y, 1e-6f) << "pale " << c.pale;
            EXPECT_NEAR(boxes[i].color[2], core.z, 1e-6f) << "pale " << c.pale;
            EXPECT_EQ(boxes[i].color[3], 1.0f);
        }
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(colorOf(boxes[i]), FRAME_COLOR);
    }
}

// The scan line starts at the middle, lights the side segments around it
// and moves with time.
TEST(FrameDecorations, ScannerMarkerFollowsTheScanLine) {
    const auto markers = [](const std::vector<BlockInstance>& boxes) {
        std::vector<BlockInstance> found;
        for (const BlockInstance& b : boxes) {
            if (b.scale.x == 0.32f) found.push_back(b);
        }
        return found;
    };
    const std::vector<BlockInstance> atZero = build(fs::SCANNER, 1.0f, 0.0);
    const std::vector<BlockInstance> found = markers(atZero);
    ASSERT_EQ(found.size(), 2u);
    for (const BlockInstance& m : found) {
        EXPECT_EQ(m.pos.y, 0.0f);
        EXPECT_FLOAT_EQ(std::fabs(m.pos.x), 5.36f);
    }
    // The brightest side segments sit next to the line.
    float brightest = 0.0f, brightestY = 99.0f;
    for (const BlockInstance& b : atZero) {
        if (b.scale.x == 0.0385f && b.color[3] > brightest) {
            brightest = b.color[3];
            brightestY = b.pos.y;
        }
    }
    EXPECT_LT(std::fabs(brightestY), 0.1f);
    const double quarter = 0.5 * 3.14159265 / 0.32;  // the line at its top
    for (const BlockInstance& m : markers(build(fs::SCANNER, 1.0f, quarter))) {
        EXPECT_NEAR(m.pos.y, 9.338f, 1e-4f);
    }
}

namespace {

// A renderer showing a scene, with an empty board and no previews.
struct BoardFixture {
    Renderer r;
    Game game;
    std::vector<BlockInstance> solid, ghost, plate;

    BoardFixture() {
        game.reset(3);
        game.pieceActive = false;
        game.queue.clear();
    }

    // The plate list without its backplate.
    std::vector<BlockInstance> frame(const MusicLevels& levels = MusicLevels{}, double time = 1.0) {
        solid.clear();
        ghost.clear();
        plate.clear();
        r.buildBoardInstances(game, levels, solid, ghost, plate, time);
        return {plate.begin() + 1, plate.end()};
    }
};

Scene frameScene(int frame, float brightness) {
    Scene s;
    s.frame = frame;
    s.frameBrightness = brightness;
    s.accent = {0.5f, 0.3f, 0.1f};
    return s;
}

std::vector<BlockInstance> joined(std::vector<BlockInstance> a, const std::vector<BlockInstance>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void expectSameBoxes(const std::vector<BlockInstance>& got, const std::vector<BlockInstance>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(sameBox(got[i], want[i], 1e-6f)) << "box " << i;
}

} // namespace

// During a transition between two FRAME values the old style fades out with
// 1 - mix and the new one fades in with mix; equal values build one; once the
// transition has ended nothing of the old style is left.
TEST(FrameThroughBoardInstances, TransitionsWeighBothStyles) {
    BoardFixture f;
    f.r.setScene(frameScene(fs::CORNERS, 0.8f), false, 0, 0.0f, 0.0f);
    f.r.setScene(frameScene(fs::ORBIT, 0.8f), false, 0, 2.0f, 0.0f);
    advanceTransition(f.r, 0.5f);
    ASSERT_GT(f.r.mix, 0.1f);
    ASSERT_LT(f.r.mix, 0.9f);
    const Vec3 color = f.r.blended.accent * 1.3f;
    const auto style = [&](int s, float w) {
        std::vector<BlockInstance> plate;
        buildFrameDecoration({{plate, {}}, color, f.r.blended, 1.0}, s, w);
        return plate;
    };
    const float mix = f.r.mix;
    expectSameBoxes(f.frame(), joined(style(fs::CORNERS, 0.8f * (1.0f - mix)), style(fs::ORBIT, 0.8f * mix)));

    advanceTransition(f.r, 2.0f);
    ASSERT_EQ(f.r.mix, 1.0f);
    ASSERT_EQ(f.r.previous.frame, fs::CORNERS);
    expectSameBoxes(f.frame(), style(fs::ORBIT, 0.8f));

    // Same FRAME on both sides: one style at the full brightness mid-transition.
    f.r.setScene(frameScene(fs::ORBIT, 0.8f), false, 0, 2.0f, 0.0f);
    advanceTransition(f.r, 0.5f);
    ASSERT_LT(f.r.mix, 0.9f);
    expectSameBoxes(f.frame(), style(fs::ORBIT, 0.8f));
}

// accent x b x (1 + 0.6 beat accent x intensity), b running from
// 1.3 + 0.4 clearFlash on dark scenes to 1 on pale ones.
TEST(FrameThroughBoardInstances, FrameColour) {
    struct Case {
        float pale, clearFlash, accent, intensity, factor;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.5f, 1.3f},
        {0.0f, 0.5f, 0.0f, 0.5f, 1.5f},
        {0.0f, 0.5f, 0.8f, 0.5f, 1.5f * 1.24f},
        {0.7f, 0.0f, 0.0f, 0.5f, 1.15f},  // pale factor 0.5
        {1.0f, 0.0f, 0.0f, 0.5f, 1.0f},
        {1.0f, 0.5f, 0.8f, 1.0f, 1.48f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pale " << c.pale << ", flash " << c.clearFlash << ", beat "
                                        << c.accent << " x " << c.intensity);
        BoardFixture f;
        Scene scene = frameScene(fs::OUTLINE, 1.0f);
        scene.pale = c.pale;
        f.r.setScene(scene, false, 0, 0.0f, 0.0f);
        f.r.clearFlash = c.clearFlash;
        MusicLevels levels;
        levels[music_slot::ACCENT] = c.accent;
        levels[music_slot::INTENSITY] = c.intensity;
        const std::vector<BlockInstance> boxes = f.frame(levels);
        ASSERT_EQ(boxes.size(), 4u);
        for (const BlockInstance& b : boxes) {
            EXPECT_NEAR(b.color[0], 0.5f * c.factor, 1e-5f);
            EXPECT_NEAR(b.color[1], 0.3f * c.factor, 1e-5f);
            EXPECT_NEAR(b.color[2], 0.1f * c.factor, 1e-5f);
        }
    }
}
