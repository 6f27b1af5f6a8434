// Every FRAME style drawn in whole frames around a review board on a dark
// scene, at the scene's camera and at the closest camera the fit allows: two
// labelled contact sheets for review, every pair of styles apart in pixels on
// one of them, and the light of each style kept around the well.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "game/game.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "gl_harness.h"
#include "renderer/frame_decorations.h"
#include "renderer/renderer.h"
#include "test_frames.h"

namespace {

constexpr int W = 320;
constexpr int H = 180;
constexpr int SHEET_COLUMNS = 6;
constexpr double TIME = 2.0;  // seconds: comets, waves and lanterns under way

// Two frames are apart when this many pixels change by more than this many levels.
constexpr int VISIBLE_LEVELS = 8;
constexpr int APART_PIXELS = 12;

std::string label(int style) { return std::to_string(style) + " " + sceneValueName(FIELD_FRAME, style); }

// A NIGHT scene on the plain VOID background without particles, surface or
// camera sway, so that only the frame changes from tile to tile; CHAMFER
// blocks, which software GL draws quickly.
Scene darkScene() {
    SceneCode code;
    code[FIELD_MOOD] = MOOD_NIGHT;
    code[FIELD_PALETTE] = 20;  // SUNRISE: warm pieces, a cyan accent
    code[FIELD_HUE] = 13;
    code[FIELD_BACKGROUND] = 4;  // VOID
    code[FIELD_BLOCKS] = 1;      // SOLID
    code[FIELD_SHAPE] = 4;       // CHAMFER
    Scene scene = expandScene(code);
    scene.swayAmount = 0.0f;
    scene.rays = 0.0f;
    scene.frameBrightness = 0.8f;
    return scene;
}

struct Frame {
    std::vector<uint8_t> rgb;  // bottom row first
};

// The scene shown at once and drawn with dt 0 at the same exposure every time.
Frame render(Renderer& r, const Game& game, const Scene& scene) {
    r.previous = r.current = r.blended = scene;
    r.autoExposure = 1.0f;
    r.legibility = 0.0f;
    r.sideLuma = 0.0f;
    r.renderFrame(game, MusicLevels{}, false, {}, TIME, 0.0f, 1.0f);
    Frame frame;
    int w = 0, h = 0;
    r.grabFrame(frame.rgb, w, h);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    return frame;
}

int levelsApart(const uint8_t* a, const uint8_t* b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

int pixelsApart(const Frame& a, const Frame& b) {
    int count = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) count += levelsApart(&a.rgb[i], &b.rgb[i]) > VISIBLE_LEVELS;
    return count;
}

} // namespace

TEST(FrameDecorationSheets, EveryStyleAtTwoCameras) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    ASSERT_TRUE(r.init(W, H));
    Game game;
    game.reset(11);
    game.fillBoardForReview(11);

    // The scene's own camera, and the closest one: a distance below the fit
    // is raised to it (about 16.4 at 45 degrees and 16:9), looking at y = 4.8,
    // so that the upper frame fills the tile.
    Scene standard = darkScene();
    Scene close = standard;
    close.fov = 45.0f;
    close.cameraDistance = 10.0f;
    close.cameraHeight = 4.4f;

    struct Sheet {
        const char* name;
        Scene scene;
        std::vector<Frame> frames;
        std::vector<ContactTile> tiles;
    };
    Sheet sheets[2] = {{"frame_styles", standard, {}, {}}, {"frame_styles_close", close, {}, {}}};
    float standardHalfWidth = 0.0f;  // pixels from the centre to x = 9.4 on the board plane
    for (Sheet& sheet : sheets) {
        for (int style = 0; style < frame_style::COUNT; ++style) {
            sheet.scene.frame = style;
            sheet.frames.push_back(render(r, game, sheet.scene));
            sheet.tiles.push_back(tileFromBottomUp(sheet.frames.back().rgb, W, H, label(style)));
        }
        EXPECT_TRUE(writeContactSheet(testFramePath(sheet.name), sheet.tiles, SHEET_COLUMNS));
        if (&sheet == &sheets[0]) {
            standardHalfWidth = r.projectToScreen({9.4f, 0.0f, 0.0f}).x - 0.5f * W;
        } else {
            EXPECT_NEAR(r.camPos.z, 16.4f, 0.05f);
            EXPECT_NEAR(r.camPos.y, 4.8f, 1e-4f);
            EXPECT_LT(r.projectToScreen({0.0f, 10.15f, 0.0f}).y, 0.25f * H);  // the top line shows
            EXPECT_GT(r.projectToScreen({0.0f, 10.15f, 0.0f}).y, 0.0f);
        }
    }

    // Every pair of styles is apart on one of the two sheets.
    int closest = W * H, closestA = 0, closestB = 0;
    for (int a = 0; a < frame_style::COUNT; ++a) {
        for (int b = a + 1; b < frame_style::COUNT; ++b) {
            const int apart = std::max(pixelsApart(sheets[0].frames[a], sheets[0].frames[b]),
                                       pixelsApart(sheets[1].frames[a], sheets[1].frames[b]));
            EXPECT_GE(apart, APART_PIXELS) << label(a) << " and " << label(b);
            if (apart < closest) {
                closest = apart;
                closestA = a;
                closestB = b;
            }
        }
    }
    std::printf("closest styles: %s and %s, %d pixels apart\n", label(closestA).c_str(),
                label(closestB).c_str(), closest);

    // At the scene's camera a style lights the well and its surroundings but
    // leaves the screen beyond |x| = 9.4 as NONE leaves it, bloom aside
    // (UNDERLINE, the widest, reaches 9.15).
    const Frame& none = sheets[0].frames[frame_style::NONE];
    ASSERT_GT(standardHalfWidth, 40.0f);
    for (int style = 0; style < frame_style::COUNT; ++style) {
        int worst = 0;
        const std::vector<uint8_t>& rgb = sheets[0].frames[style].rgb;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                if (std::fabs(x + 0.5f - 0.5f * W) < standardHalfWidth) continue;
                const size_t i = 3 * (static_cast<size_t>(y) * W + x);
                worst = std::max(worst, levelsApart(&rgb[i], &none.rgb[i]));
            }
        }
        EXPECT_LE(worst, 24) << label(style);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
