// The game's HUD texts on an App without a window: layout scale, the rows'
// conditions, texts, alphas and order, and the banner timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app_fixture.h"
#include "music/sections.h"
#include "renderer/frame.h"
#include "song_fixture.h"

namespace {

// One frame at 60 Hz.
constexpr float FRAME = 1.0f / 60.0f;

// Smoothstep of x clamped to 0 to 1; for example ss(0.5) = 0.25 * (3 - 1) = 0.5, the title's alpha
// half a second in.
float ss(float x) {
    const float c = std::clamp(x, 0.0f, 1.0f);
    return c * c * (3.0f - 2.0f * c);
}

struct HudFixture : testing::Test {
    AppPtr app;

    void SetUp() override {
        // Every case starts windowless at 1600x900, where the scale is 1.
        app = windowlessApp(testOptions({}));
        sized(1600, 900);
    }
    // The framebuffer size and a camera for it.
    void sized(int width, int height) {
        // advanceFrame runs once after the size changes, so the camera matches the new framebuffer
        // before the next build.
        app->renderer.width = width;
        app->renderer.height = height;
        advanceFrame(app->renderer, app->game, app->levels, false, 0.0, FRAME);
    }
    void playing() {
        app->currentTrack = trackWith(steadyAnalysis(120.0f, 60.0, {{0, INTRO}, {20, DROP}}), 60.0, "A Song");
    }
    // A dt of 0 builds the texts without moving any countdown timer.
    std::vector<HudText> build(float dt = 0.0f) { return app->buildHud(dt); }
    // Returns the first text starting with `start`, or nullptr; where several texts share a
    // prefix, the earlier row wins.
    static const HudText* find(const std::vector<HudText>& texts, const std::string& start) {
        for (const HudText& t : texts)
            if (t.text.starts_with(start)) return &t;
        return nullptr;
    }
};

TEST_F(HudFixture, ScaleFollowsTheFramebufferHeight) {
    playing();
    // Setting the best score and pausing brings in more rows, so the scaling is checked on more
    // texts.
    app->game.best = 10;
    app->paused = true;
    const std::vector<HudText> normal = build();
    // 1800 is twice 900, so every size and position must double.
    sized(3200, 1800);
    const std::vector<HudText> doubled = build();
    ASSERT_EQ(normal.size(), doubled.size());
    for (size_t k = 0; k < normal.size(); ++k) {
        EXPECT_FLOAT_EQ(doubled[k].size, 2 * normal[k].size) << normal[k].text;
        EXPECT_NEAR(doubled[k].x, 2 * normal[k].x, 0.01f) << normal[k].text;
        EXPECT_NEAR(doubled[k].y, 2 * normal[k].y, 0.01f) << normal[k].text;
    }
    sized(1280, 720);  // lower than 900: the scale stays 1
    const std::vector<HudText> small = build();
    const HudText* title = find(small, "A Song");
    ASSERT_NE(title, nullptr);
    EXPECT_FLOAT_EQ(title->size, 2.2f);
    EXPECT_FLOAT_EQ(title->y, 24.0f);
}

TEST_F(HudFixture, SongTitleAndTempo) {
    playing();
    struct Case {
        float playTime;
        float alpha;
    };
    // The title fades in with ss over its first second, is full up to 7 s, and is then held at
    // 0.35. The tempo row is always 0.7 times the title's alpha and is drawn as an accent.
    for (const Case c : {Case{0.5f, ss(0.5f)}, {6.9f, 1.0f}, {7.0f, 0.35f}}) {
        app->playTime = c.playTime;
        const std::vector<HudText> texts = build();
        const HudText* title = find(texts, "A Song");
        ASSERT_NE(title, nullptr) << c.playTime;
        EXPECT_FLOAT_EQ(title->alpha, c.alpha) << c.playTime;
        const HudText* tempo = find(texts, "120 BPM   ");
        ASSERT_NE(tempo, nullptr);
        EXPECT_FLOAT_EQ(tempo->alpha, 0.7f * c.alpha);
        EXPECT_TRUE(tempo->accent);
    }
    const std::vector<HudText> texts = build();
    const HudText* section = find(texts, "INTRO");
    ASSERT_NE(section, nullptr);
    // With the clock at 0, the section row reads INTRO, 80 px above the bottom.
    EXPECT_EQ(section->y, 900.0f - 80.0f);  // the section at the song clock
}

TEST_F(HudFixture, WithoutASong) {
    EXPECT_NE(find(build(), "NO SONGS FOUND"), nullptr);
    app->library.entries = {"one.wav"};
    const std::vector<HudText> texts = build();
    const HudText* loading = find(texts, "LOADING THE FIRST SONG...");
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->centered);
    EXPECT_EQ(loading->x, 800.0f);
    EXPECT_EQ(loading->y, 450.0f - 60.0f);
    EXPECT_EQ(find(build(), "N  NEXT SONG"), nullptr);  // one song: no hint
    app->library.entries.push_back("two.wav");
    EXPECT_NE(find(build(), "N  NEXT SONG"), nullptr);
}

TEST_F(HudFixture, NumbersBesideTheBoard) {
    playing();
    // BEST is hidden without a best score, and also while the first game's score is the best.
    EXPECT_EQ(find(build(), "BEST"), nullptr);
    // In the first game the best score follows the score: no BEST beside it.
    app->game.score = app->game.best = 1200;
    EXPECT_EQ(find(build(), "BEST"), nullptr);
    // A spawn into a full board ends the game; from then on BEST shows, also
    // in the next game.
    for (auto& row : app->game.cells)
        for (BoardCell& cell : row) cell.piece = 3;
    // With every cell filled, spawnPiece ends the game, and stepGame takes the game over in before
    // the restart.
    app->game.pieceActive = false;
    app->game.spawnPiece(0);
    ASSERT_TRUE(app->game.gameOver);
    app->stepGame(FRAME);
    app->game.restart();
    const std::vector<HudText> afterGameOver = build();
    const HudText* best = find(afterGameOver, "BEST");
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->alpha, 0.5f);
    EXPECT_NE(find(afterGameOver, "1200"), nullptr);
    struct Case {
        int lines;
        const char* level;
    };
    // 379 lines is still level 19; from 380 on the level shows as "20 MAX". The value is the text
    // right after the LEVEL label.
    for (const Case c : {Case{0, "1"}, {379, "19"}, {380, "20 MAX"}, {500, "20 MAX"}}) {
        app->game.lines = c.lines;
        const std::vector<HudText> texts = build();
        const auto label = std::find_if(texts.begin(), texts.end(), [](const HudText& t) { return t.text == "LEVEL"; });
        ASSERT_NE(label, texts.end());
        ASSERT_NE(label + 1, texts.end());
        EXPECT_EQ((label + 1)->text, c.level) << c.lines;
    }
}

TEST_F(HudFixture, HelpLines) {
    playing();
    app->helpVisible = false;
    app->paused = true;  // paused: the help shows at 0.9 though switched off
    // The help lines are the texts at alpha 0.9 and x = -28. On the keyboard there are ten, 20 px
    // apart, the last 40 px above the bottom, so the first sits 9 * 20 px higher; on a gamepad
    // there are eight.
    std::vector<HudText> texts = build();
    std::vector<const HudText*> help;
    for (const HudText& t : texts)
        if (t.alpha == 0.9f && t.x == -28.0f) help.push_back(&t);
    ASSERT_EQ(help.size(), 10u);
    EXPECT_EQ(help.front()->text, "MOVE  ARROWS");
    EXPECT_EQ(help.back()->text, "PAUSE  ESC");
    EXPECT_EQ(help.back()->y, 900.0f - 40.0f);
    EXPECT_EQ(help.front()->y, 900.0f - 40.0f - 9 * 20.0f);

    app->input.usingGamepad = true;
    texts = build();
    help.clear();
    for (const HudText& t : texts)
        if (t.alpha == 0.9f && t.x == -28.0f) help.push_back(&t);
    ASSERT_EQ(help.size(), 8u);
    EXPECT_EQ(help.back()->text, "PAUSE  START");

    // Not paused: visible help fades with its time, switched off it is gone.
    app->paused = false;
    app->input.usingGamepad = false;
    app->helpVisible = true;
    // Unpaused help fades as 0.3 times helpTime: 1.0 gives 0.3, while 0.03 gives 0.009 and leaves
    // the line out.
    app->helpTime = 1.0f;
    texts = build();
    const HudText* fading = find(texts, "MOVE  ARROWS");
    ASSERT_NE(fading, nullptr);
    EXPECT_FLOAT_EQ(fading->alpha, 0.3f);
    app->helpTime = 0.03f;
    EXPECT_EQ(find(build(), "MOVE  ARROWS"), nullptr);  // 0.009: too faint
}

TEST_F(HudFixture, DeviceNoticeInCapitals) {
    // The notice's alpha follows noticeTime, here 0.5, and the pad name is shown in capitals.
    app->input.noticeTime = 0.5f;
    app->input.usingGamepad = true;
    app->input.gamepadName = "Wireless Pad";
    const std::vector<HudText> texts = build();
    const HudText* notice = find(texts, "GAMEPAD  ");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text, "GAMEPAD  WIRELESS PAD");
    EXPECT_EQ(notice->alpha, 0.5f);
    app->input.usingGamepad = false;
    EXPECT_NE(find(build(), "KEYBOARD"), nullptr);
}

// A banner's first frame already shows it after one count-down.
TEST_F(HudFixture, BannersFirstFrames) {
    // Each banner's alpha after one FRAME of countdown. The slow motion banner rises at 4 per
    // second up to 0.75, so after one frame it is 4 * FRAME * 0.75; the four-row banner uses 5 per
    // second. The load error at 4 s left and the seek banner show fully. The seek reads the clock:
    // 75 s is 1:15, past the drop that starts at 20 s.
    playing();
    app->slowMotionBannerTime = 2.0f;
    app->fourRowBannerTime = 2.4f;
    app->fourRowBannerScore = 1200;
    app->levelBannerTime = 2.5f;
    app->couldNotLoadTime = 4.0f;
    app->couldNotLoadTitle = "Bad Song";
    app->seekBannerTime = 1.5f;
    app->songClock = 75.0;
    const std::vector<HudText> texts = build(FRAME);
    const struct {
        const char* start;
        float alpha;
    } banners[] = {
        {"SLOW MOTION", 4 * FRAME * 0.75f},
        {"QUAD", 0.9f * 5 * FRAME},
        {"+1200", 0.75f * 5 * FRAME},
        {"LEVEL 1", 4 * FRAME * 0.8f},
        {"COULD NOT LOAD Bad Song, TRYING ANOTHER SONG", 1.0f},
        {"1:15  DROP", 1.0f},
    };
    for (const auto& banner : banners) {
        const HudText* text = find(texts, banner.start);
        ASSERT_NE(text, nullptr) << banner.start;
        EXPECT_NEAR(text->alpha, banner.alpha, 1e-5f) << banner.start;
    }
}

TEST_F(HudFixture, TimersCountDownOncePerCallAndStopAtZero) {
    playing();
    float* timers[] = {&app->sceneNameTime,        &app->skipBannerTime,    &app->seekBannerTime,
                       &app->couldNotLoadTime,     &app->slowMotionBannerTime, &app->fourRowBannerTime,
                       &app->levelBannerTime,      &app->helpTime};
    // Every timer drops by exactly dt per build; 5 s against the 0.75 left stops each at 0, not
    // below.
    for (float* t : timers) *t = 1.0f;
    build(0.25f);
    for (float* t : timers) EXPECT_EQ(*t, 0.75f);
    build(5.0f);
    for (float* t : timers) EXPECT_EQ(*t, 0.0f);
}

// With every row's condition met, the rows come in the table's order.
TEST_F(HudFixture, RowsInOrder) {
    playing();
    app->library.entries = {"a.wav", "b.wav"};
    app->gameEnded = true;
    app->game.best = 50;
    app->game.combo = 2;
    app->skipRequested = true;
    app->seekBannerTime = 1.0f;
    app->couldNotLoadTime = 1.0f;
    app->game.slowMeter = SLOW_METER_FULL;
    app->slowMotionBannerTime = 1.0f;
    app->fourRowBannerTime = 1.0f;
    app->levelBannerTime = 1.0f;
    app->input.noticeTime = 1.0f;
    app->game.gameOver = true;
    app->gameOverTime = 3.0f;
    app->paused = true;
    // The rows expected, in order, with every condition met. An empty prefix matches any single
    // text and keeps the places in step. "MOVE  ARROWS" is the first of the ten help lines, so
    // nine more follow before the game over and pause rows.
    const std::vector<std::string> order = {
        "A Song", "120 BPM", "INTRO", "", "#", "HOLD", "NEXT", "SCORE", "0", "LINES", "0", "LEVEL", "1",
        "BEST", "50", "COMBO 2", "N  NEXT SONG", "NEXT SONG LOADING: ", "0:00  INTRO", "COULD NOT LOAD ",
        "BONUS", "SLOW MOTION", "QUAD", "+0", "LEVEL 1", "KEYBOARD", "MOVE  ARROWS"};
    const std::vector<HudText> texts = build();
    ASSERT_GT(texts.size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) EXPECT_TRUE(texts[k].text.starts_with(order[k])) << k << texts[k].text;
    // After the ten help lines: game over, then pause.
    const std::vector<std::string> tail = {"GAME OVER", "SCORE  0", "BEST  50", "PRESS A KEY TO PLAY AGAIN",
                                           "PAUSED", "ESC TO RESUME    Q TO QUIT"};
    ASSERT_EQ(texts.size(), order.size() + 9 + tail.size());
    for (size_t k = 0; k < tail.size(); ++k) EXPECT_EQ(texts[order.size() + 9 + k].text, tail[k]);
}

// The new song's title while the skip banner lasts (the hand-over clears it in play).
TEST_F(HudFixture, NowPlayingForm) {
    playing();
    // While the skip banner lasts, the new song's title shows at alpha 0.8 as an accent.
    app->skipBannerTime = 2.0f;
    const std::vector<HudText> texts = build();
    const HudText* now = find(texts, "NOW: A Song");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->alpha, 0.8f);
    EXPECT_TRUE(now->accent);
}

} // namespace
