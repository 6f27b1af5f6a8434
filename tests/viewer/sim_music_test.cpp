// The viewer's simulated music, its computer-played board, and the menu's
// hover geometry; no window.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "music/sections.h"
#include "music/timeline.h"
#include "viewer/viewer.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

std::unique_ptr<ViewerState> viewerAt(int section, int level) {
    auto v = std::make_unique<ViewerState>(ViewerOptions{}, "/nowhere");
    v->section = section;
    v->level = level;
    return v;
}

// One frame of the clock and the music.
void musicFrame(ViewerState& v, float dt = FRAME) {
    v.clock += dt;
    v.simulateMusic(dt);
}

float beatWaveAt(double clock) {
    const double b = clock * 2.0;
    return 0.5f + 0.5f * std::cos(TWO_PI * static_cast<float>(b - std::floor(b)));
}

TEST(SimulatedMusic, CalmHasNoBeatPulse) {
    auto v = viewerAt(VERSE, 0);
    for (int k = 0; k < 600; ++k) {
        musicFrame(*v);
        ASSERT_EQ(v->levels[music_slot::KICK], 0.0f);
        ASSERT_EQ(v->beatPulse, 0.0f);
        const double b = v->clock * 2.0;
        const float bar = std::cos(TWO_PI * static_cast<float>(std::fmod(b / 8.0, 1.0)));
        const float bw = beatWaveAt(v->clock);
        const float expected = 0.25f * (0.5f - 0.5f * bar) +
                               bw * bw * bw * v->levels[music_slot::INTENSITY] * 0.15f * 0.8017492f;
        ASSERT_NEAR(v->levels[music_slot::ACCENT], expected, 1e-5f) << k;
    }
}

// At PEAK the chorus and the drop put the beat into the accent; a verse does not.
TEST(SimulatedMusic, PeakDropsAndChorusesBeat) {
    for (int section : {CHORUS, DROP}) {
        auto driven = viewerAt(section, 2);
        auto verse = viewerAt(VERSE, 2);
        float largest = 0.0f;
        for (int k = 0; k < 240; ++k) {
            musicFrame(*driven);
            musicFrame(*verse);
            // Only the mood differs between the two: the accent's extra term is the beat's.
            const float extra = driven->levels[music_slot::ACCENT] - verse->levels[music_slot::ACCENT];
            const float bw = beatWaveAt(driven->clock);
            const float term = tempoFactor(120.0f) * bw * bw * (0.4f + 0.6f * driven->beatPulse);
            ASSERT_NEAR(extra, term, 1e-5f) << section << " " << k;
            largest = std::max(largest, extra);
        }
        EXPECT_GT(largest, 0.5f);
    }
}

TEST(SimulatedMusic, BandsStayInRangeAndFeedTheMeans) {
    auto v = viewerAt(DROP, 2);
    for (int k = 0; k < 600; ++k) {
        v->levels[music_slot::ENERGY] = 5.0f;  // band targets far above 1
        musicFrame(*v);
        for (int i = 0; i < 16; ++i) ASSERT_LE(v->levels[i], 1.0f);
    }
    EXPECT_GT(v->levels[0], 0.99f);  // saturated, not above
    const auto mean = [&](int from, int to) {
        float sum = 0.0f;
        for (int i = from; i <= to; ++i) sum += v->levels[i];
        return sum / static_cast<float>(to - from + 1);
    };
    EXPECT_FLOAT_EQ(v->levels[music_slot::BASS], mean(0, 3));
    EXPECT_FLOAT_EQ(v->levels[music_slot::MID], mean(4, 9));
    EXPECT_FLOAT_EQ(v->levels[music_slot::HIGH], mean(10, 15));
    EXPECT_FLOAT_EQ(v->levels[music_slot::LOUD], mean(0, 15));
}

// A change of level or section glides into the new values.
TEST(SimulatedMusic, ChangesGlide) {
    auto v = viewerAt(INTRO, 0);
    for (int k = 0; k < 1200; ++k) musicFrame(*v);
    EXPECT_NEAR(v->levels[music_slot::ENERGY], 0.25f, 0.01f);
    EXPECT_NEAR(v->levels[music_slot::MOOD_MOTION], 0.55f, 0.01f);
    v->level = 2;
    v->section = DROP;
    musicFrame(*v);
    EXPECT_LT(v->levels[music_slot::ENERGY], 0.26f);
    EXPECT_LT(v->levels[music_slot::MOOD_MOTION], 0.57f);
    for (int k = 0; k < 60; ++k) musicFrame(*v);
    // One second: energy covers 1 - e^-0.5 of the way, the mood 1 - e^-1.
    EXPECT_NEAR(v->levels[music_slot::ENERGY], 0.9f - 0.65f * std::exp(-0.5f * 61 * FRAME), 1e-3f);
    EXPECT_NEAR(v->levels[music_slot::MOOD_MOTION], 1.45f - 0.9f * std::exp(-61 * FRAME), 1e-3f);
}

// A game with a falling piece on an empty board.
void startPiece(ViewerState& v) {
    v.game.reset(3);
    for (int k = 0; k < 100 && !v.game.pieceActive; ++k) v.game.update(0.1f);
    ASSERT_TRUE(v.game.pieceActive);
}

TEST(ViewerGame, GravityFollowsTheSection) {
    struct Case {
        int section;
        float rowsPerSecond;
    };
    for (const Case c : {Case{BREAK, 0.8f}, Case{DROP, 2.6f}, Case{VERSE, 1.6f}}) {
        auto v = viewerAt(c.section, 1);
        startPiece(*v);
        // The computer is kept waiting: only gravity moves the piece.
        v->autoplayPlanned = true;
        v->autoplayTimer = 1e9f;
        int rows = 0;
        for (int k = 0; k < 600; ++k) {
            const int before = v->game.piece.y;
            v->gameStep(FRAME);
            rows += v->game.piece.y - before;
            v->game.piece.y = 0;
        }
        EXPECT_NEAR(rows, 10.0f * c.rowsPerSecond, 1.0f) << c.section;
    }
}

TEST(ViewerGame, RestartsJustOverThreeSecondsAfterTheEnd) {
    auto v = viewerAt(VERSE, 1);
    startPiece(*v);
    v->game.gameOver = true;
    int frames = 0;
    while (v->game.gameOver && frames < 100) {
        v->gameStep(0.25f);  // exact steps: 3 s is reached, and passed, on known frames
        ++frames;
    }
    EXPECT_EQ(frames, 13);
    EXPECT_EQ(v->restartTimer, 0.0f);
}

// The computer's pace: the first step 0.45 s after planning, then every
// 0.13 s, soft drops every 0.035 s, and a hard drop at the floor.
TEST(ViewerGame, AutoplayPace) {
    auto v = viewerAt(VERSE, 1);
    startPiece(*v);
    v->gravityAcc = -1e9f;  // no gravity
    const float dt = 0.001f;
    std::vector<float> steps;       // times of rotations and moves
    std::vector<float> softDrops;   // times of one-row drops
    float t = 0.0f;
    bool locked = false;
    Piece last = v->game.piece;
    for (int k = 0; k < 5000 && !locked; ++k) {
        v->gameStep(dt);
        t += dt;
        const Piece now = v->game.piece;
        if (!v->game.pieceActive) {
            locked = true;
        } else if (now.rotation != last.rotation || now.x != last.x) {
            steps.push_back(t);
        } else if (now.y == last.y + 1) {
            softDrops.push_back(t);
        }
        last = now;
    }
    ASSERT_TRUE(locked);
    ASSERT_FALSE(softDrops.empty());
    const std::vector<float> all = [&] {
        std::vector<float> a = steps;
        a.insert(a.end(), softDrops.begin(), softDrops.end());
        return a;
    }();
    EXPECT_NEAR(all.front(), 0.45f, 0.002f);
    for (size_t k = 1; k < steps.size(); ++k) EXPECT_NEAR(steps[k] - steps[k - 1], 0.13f, 0.002f);
    if (!steps.empty()) {
        EXPECT_NEAR(softDrops.front() - steps.back(), 0.13f, 0.002f);
    }
    for (size_t k = 1; k < softDrops.size(); ++k) EXPECT_NEAR(softDrops[k] - softDrops[k - 1], 0.035f, 0.002f);
}

// Three minutes of play: lines are cleared and every lost game starts again.
TEST(ViewerGame, ThreeMinutesOfPlay) {
    auto v = viewerAt(DROP, 2);
    v->game.reset(11);
    int topOuts = 0, restarts = 0, longestOver = 0, over = 0, cleared = 0;
    for (int k = 0; k < 180 * 60; ++k) {
        const bool wasOver = v->game.gameOver;
        v->gameStep(FRAME);
        v->game.update(FRAME);
        for (const GameEvent& e : v->game.events) {
            topOuts += e.type == GameEventType::TopOut;
            if (e.type == GameEventType::LineClear) cleared += e.count;
        }
        v->game.clearEvents();
        restarts += wasOver && !v->game.gameOver;
        over = v->game.gameOver ? over + 1 : 0;
        longestOver = std::max(longestOver, over);
    }
    EXPECT_GT(cleared, 10);
    EXPECT_LE(restarts, topOuts);
    EXPECT_GE(restarts, topOuts - 1);
    EXPECT_LE(longestOver, 3 * 60 + 1);
}

// Rows under the cursor at scale 1 and 2, with a framebuffer twice the window.
TEST(ViewerMenu, HoverRows) {
    struct Case {
        double x, y;  // window coordinates
        float scale;
        int row;
        bool send;
    };
    const Case cases[] = {
        {8, 32, 1, 0, false},      // framebuffer (16, 64): the first row's top
        {7.9, 32, 1, -1, false},   // left of the menu
        {180, 32, 1, 0, false},    // (360, 64): its right edge
        {181, 32, 1, -1, false},
        {100, 43.9, 1, 0, false},  // fy 87.8 (row 0 ends at 88)
        {100, 44, 1, 1, false},
        {100, 187.9, 1, 12, false},
        {100, 188, 1, -1, false},  // below the last row
        {100, 31.9, 1, -1, false}, // above the first
        {14, 246.5, 1, -1, true},  // (28, 493): the SEND button
        {174, 259.5, 1, -1, true},
        {174.1, 259.5, 1, -1, false},
        {16, 64, 2, 0, false},     // scale 2: (32, 128)
        {16, 88, 2, 1, false},     // (32, 176)
        {28, 493, 2, -1, true},    // (56, 986)
    };
    for (const Case& c : cases) {
        const double fx = c.x * 2.0, fy = c.y * 2.0;
        EXPECT_EQ(hoverRowAt(true, 800, false, fx, fy, c.scale), c.row) << c.x << "," << c.y << " s" << c.scale;
        EXPECT_EQ(sendHoverAt(true, 800, fx, fy, c.scale), c.send) << c.x << "," << c.y << " s" << c.scale;
    }
    // Only in an interactive viewer with a window, and not while typing.
    EXPECT_EQ(hoverRowAt(false, 800, false, 100, 100, 1), -1);
    EXPECT_EQ(hoverRowAt(true, 0, false, 100, 100, 1), -1);
    EXPECT_EQ(hoverRowAt(true, 800, true, 100, 100, 1), -1);
    EXPECT_FALSE(sendHoverAt(false, 800, 100, 500, 1));
}

} // namespace
