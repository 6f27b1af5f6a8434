// Beat gravity, timer gravity and the computer player on hand-made songs, with an
// App that never opens a window.
#include "app/gravity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "app/app.h"
#include "game/autoplay.h"
#include "music/sections.h"
#include "song_fixture.h"

namespace {

// One frame at 60 Hz, the step of most loops here.
constexpr float FRAME = 1.0f / 60.0f;
// Piece kinds as spawnPiece takes them.
constexpr int T_PIECE = 2;
constexpr int O_PIECE = 1;

// With clip set, the options carry a clip path, which the autoplay cases use for clip mode's
// slower pace. game.reset(7) runs for every App, so all cases start the game from the same call.
std::unique_ptr<App> makeApp(bool clip = false) {
    Options options;
    if (clip) options.clipPath = "clip.mp4";
    auto app = std::make_unique<App>(std::move(options));
    app->game.reset(7);
    return app;
}

// Sections are {start second, section} pairs on a steady tempo; the track lasts `seconds`, so
// songs past their end can be tried.
void playSong(App& app, float bpm, const std::vector<SectionSpec>& sections, double seconds = 40.0) {
    app.currentTrack = trackWith(steadyAnalysis(bpm, seconds, sections), seconds);
}

// An O piece near the top of the empty board, with room to fall.
void dropInPiece(App& app) {
    // The asserts make every row count below start from y = 1.
    app.game.spawnPiece(O_PIECE);
    ASSERT_TRUE(app.game.pieceActive);
    ASSERT_EQ(app.game.piece.y, 1);
}

// Gravity as the frame loop runs it, from song time `from` for `seconds` in steps
// of dt (the first frame at `from` itself); the times (from the first frame) at
// which the piece fell a row, one entry per row. The piece goes back to the top
// after each frame, so it never lands.
std::vector<double> rowTimes(App& app, double from, double seconds, float dt = FRAME) {
    // Runs lround(seconds / dt) + 1 frames, counting the frame at `from`; for example 10 s at 1/60
    // gives 601 frames. playTime keeps growing across calls, and the 20-second rules read it.
    // Putting the piece back at y = 1 after each frame keeps it falling and never locking.
    std::vector<double> times;
    const long frames = std::lround(seconds / dt);
    for (long k = 0; k <= frames; ++k) {
        const double t = static_cast<double>(k) * dt;
        app.songClock = from + t;
        app.playTime += dt;
        const int y = app.game.piece.y;
        app.applyGravity(app.songClock, dt);
        // A frame that drops three rows adds its time three times, so size() is the number of rows
        // fallen.
        for (int row = y; row < app.game.piece.y; ++row) times.push_back(t);
        app.game.piece.y = 1;
    }
    return times;
}

double fallRows(App& app, double from, double seconds, float dt = FRAME) {
    return static_cast<double>(rowTimes(app, from, seconds, dt).size());
}

// tempoFold gives the factor that brings a tempo into 65 to 130; for example 140 * 0.5 = 70 and
// 64.9 * 2 = 129.8, while 65 and 130 themselves keep 1.
TEST(GravityTempoFold, FoldsEveryTempoInto65To130) {
    struct Case {
        float bpm;
        float m;
    };
    const Case cases[] = {{60.0f, 2.0f},  {140.0f, 0.5f}, {170.0f, 0.5f}, {50.0f, 2.0f},   {128.0f, 1.0f},
                          {65.0f, 1.0f},  {130.0f, 1.0f}, {130.5f, 0.5f}, {64.9f, 2.0f},   {261.0f, 0.25f},
                          {30.0f, 4.0f},  {1000.0f, 0.125f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(tempoFold(c.bpm), c.m) << c.bpm << " bpm";

    // Steps of 1% from 0.25 to 2000 bpm, about 900 tempos, check the range holds between the
    // listed cases too.
    for (float bpm = 0.25f; bpm < 2000.0f; bpm *= 1.01f) {
        const float m = tempoFold(bpm);
        EXPECT_GE(bpm * m, 65.0f) << bpm;
        EXPECT_LE(bpm * m, 130.0f) << bpm;
    }
}

TEST(GravityTempoFold, TempoThatIsNotFiniteAndPositiveCountsAs120) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float bpm : {0.0f, -0.0f, -1.0f, -200.0f, std::numeric_limits<float>::quiet_NaN(), inf, -inf})
        EXPECT_EQ(tempoFold(bpm), 1.0f) << bpm;
}

TEST(GravityBeat, RowsPerSecondOfMusicFollowTempoLevelAndSection) {
    struct Case {
        const char* name;
        float bpm;
        int section;
        int lines;
        float playTime;
        double rowsPerSecond;
    };
    // Each case samples 10 s from song time 5 and allows one row off. At 60 bpm folded to 120,
    // with one row a beat at level 1, that is 2 rows a second, or 20 in the sample. 190 lines is
    // level 10 and 380 is level 20, where the 10 rows a beat rise to 13 in a drop after 20 s of
    // play. At 130 bpm that would be 28.2 rows a second, capped at 28.
    const Case cases[] = {
        {"60 bpm folds to 120: 2 rows a second at level 1", 60.0f, BUILD, 0, 0.0f, 2.0},
        {"140 bpm folds to 70", 140.0f, BUILD, 0, 0.0f, 70.0 / 60.0},
        {"170 bpm folds to 85", 170.0f, BUILD, 0, 0.0f, 85.0 / 60.0},
        {"50 bpm folds to 100", 50.0f, BUILD, 0, 0.0f, 100.0 / 60.0},
        {"a break at 0.4", 120.0f, BREAK, 0, 30.0f, 0.8},
        {"a verse at level 10", 100.0f, VERSE, 190, 30.0f, (1.0 + 9.0 * 9.0 / 19.0) * 0.8 * 100.0 / 60.0},
        {"level 20 in a drop after 20 s: 13 rows a beat", 128.0f, DROP, 380, 20.0f, 13.0 * 128.0 / 60.0},
        {"level 20 in a drop in the first 20 s: 10 rows a beat", 128.0f, DROP, 380, 0.0f, 10.0 * 128.0 / 60.0},
        {"never more than 28 rows a second", 130.0f, DROP, 380, 20.0f, 28.0},
        {"a folded tempo is capped too", 260.0f, DROP, 400, 25.0f, 28.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = makeApp();
        playSong(*app, c.bpm, {{0.0, c.section}});
        app->game.lines = c.lines;
        // The cases starting at playTime 0 gain only the 10 s that rowTimes adds, so they stay
        // inside the first 20 s.
        app->playTime = c.playTime;
        dropInPiece(*app);
        EXPECT_NEAR(fallRows(*app, 5.0, 10.0), c.rowsPerSecond * 10.0, 1.0);
    }
}

TEST(GravityBeat, AtMostFourRowsFallInAFrameAndOneIsCarried) {
    auto app = makeApp();
    playSong(*app, 128.0f, {{0.0, DROP}});
    app->game.lines = 380;
    app->playTime = 30.0f;
    dropInPiece(*app);
    struct Frame {
        double songTime;
        float dt;
        int rows;
    };
    // Half a second at 128 bpm and 13 rows a beat owes almost 14 rows.
    const Frame frames[] = {{10.0, FRAME, 0}, {10.5, 0.5f, 4}, {10.5, 0.0f, 1}, {10.5, 0.0f, 0}};
    for (const Frame& f : frames) {
        app->songClock = f.songTime;
        const int y = app->game.piece.y;
        app->applyGravity(f.songTime, f.dt);
        EXPECT_EQ(app->game.piece.y - y, f.rows) << "at " << f.songTime;
        EXPECT_LE(app->gravityRows, 1.0);
    }
}

TEST(GravityBeat, SeeksAndJumpsDropTheOwedRows) {
    struct Case {
        const char* name;
        double lastBeatPos;
        int rows;
        double carried;
    };
    // 120 bpm at level 1 in a build: one row a beat; the frame is at beat 20.
    const Case cases[] = {
        {"after a seek or a new song", -1.0, 0, 0.0},
        {"a jump back", 20.5, 0, 0.0},
        {"a jump of more than 8 beats", 11.5, 0, 0.0},
        {"a jump of 8 beats is play", 12.0, 4, 1.0},
        {"half a beat", 19.5, 1, 0.25},
        {"no beat at all", 20.0, 0, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = makeApp();
        playSong(*app, 120.0f, {{0.0, BUILD}});
        dropInPiece(*app);
        app->gravityRows = 0.75;
        app->lastBeatPos = c.lastBeatPos;
        app->songClock = 10.0;
        app->applyGravity(10.0, FRAME);
        EXPECT_EQ(app->game.piece.y - 1, c.rows);
        EXPECT_NEAR(app->gravityRows, c.carried, 1e-9);
        // In every case, lastBeatPos ends on the frame's beat.
        EXPECT_DOUBLE_EQ(app->lastBeatPos, 20.0);
    }
}

TEST(GravityBeat, GravityRestartsAfterASeekWithoutABurst) {
    auto app = makeApp();
    playSong(*app, 120.0f, {{0.0, BUILD}});
    dropInPiece(*app);
    EXPECT_NEAR(fallRows(*app, 0.0, 5.0), 10.0, 1.0);
    // The seek as the frame loop does it: 25 s further on.
    app->musicSpeed = -1.0f;
    app->lastBeatPos = -1.0;
    const std::vector<double> times = rowTimes(*app, 30.0, 2.0);
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times.front(), 0.45);  // the first row half a beat or more after the seek
    EXPECT_NEAR(static_cast<double>(times.size()), 4.0, 1.0);
}

TEST(GravityBeat, SectionIntensityIsTakenAheadAndSmoothed) {
    struct Case {
        const char* name;
        float playTime;
        float chorus;
    };
    const Case cases[] = {{"after 20 s of play", 30.0f, 1.2f}, {"in the first 20 s of play", 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = makeApp();
        // A verse from 0 s runs at 0.8, and a chorus from 10 s runs at 1.2; in the first 20 s of
        // play it is held at 1.0, while the verse keeps 0.8.
        playSong(*app, 120.0f, {{0.0, VERSE}, {10.0, CHORUS}});
        app->playTime = c.playTime;
        dropInPiece(*app);
        // A seconds value of 0 runs a single frame at `from`.
        rowTimes(*app, 5.0, 0.0);
        EXPECT_FLOAT_EQ(app->musicSpeed, 0.8f);  // the first value is taken at once
        // Up to song time 9.74, the quarter-second look-ahead reaches only 9.99, still in the
        // verse.
        rowTimes(*app, 5.0, 9.74 - 5.0);
        EXPECT_FLOAT_EQ(app->musicSpeed, 0.8f);
        // At 9.76 the look-ahead reaches 10.01 in the chorus, but one frame of smoothing covers
        // less than a tenth of the gap; 1.2 s later the speed is within 0.01 of the target.
        rowTimes(*app, 9.76, 0.0);  // the chorus is a quarter second ahead
        EXPECT_GT(app->musicSpeed, 0.8f);
        EXPECT_LT(app->musicSpeed, 0.8f + 0.1f * (c.chorus - 0.8f));
        rowTimes(*app, 9.76, 1.2);
        EXPECT_NEAR(app->musicSpeed, c.chorus, 0.01f);
    }
}

// 120 bpm at level 1 in a build is 2 rows a second.
TEST(GravityBeat, SlowMotionBringsGravityToAQuarterWithinASecond) {
    auto app = makeApp();
    playSong(*app, 120.0f, {{0.0, BUILD}});
    dropInPiece(*app);
    app->game.slowMotion = true;
    // One second of slow motion takes slowFactor to between 0.25 and 0.30. Over the next 20 s, 2 *
    // 0.25 = 0.5 rows a second comes to about 10 rows.
    rowTimes(*app, 5.0, 1.0);
    EXPECT_GT(app->slowFactor, 0.25f);
    EXPECT_LT(app->slowFactor, 0.30f);
    // Two rows a second become half a row.
    EXPECT_NEAR(fallRows(*app, 6.0, 20.0), 10.0, 1.0);

    app->game.slowMotion = false;
    // Three seconds after slow motion ends, the factor is back to exactly 1, so 10 s brings 20
    // rows.
    rowTimes(*app, 26.0, 3.0);
    EXPECT_EQ(app->slowFactor, 1.0f);
    EXPECT_NEAR(fallRows(*app, 29.0, 10.0), 20.0, 1.0);
}

TEST(GravityTimer, WithoutPlayingMusicARowFallsOnATimer) {
    struct Case {
        const char* name;
        bool song;  // a song that has played to its end, else none at all
        int lines;
        double period;
    };
    // Expected periods: 0.9 s at level 1 and 0.495 s, which is 0.9 * 0.55, from level 20 up. Level
    // 10 lies 9/19 of the way between them. 19 lines is still level 1, and 999 lines is capped at
    // level 20. The 30 s song has ended by song time 30, so no music plays.
    const Case cases[] = {
        {"no song, level 1", false, 0, 0.9},
        {"no song, level 20", false, 380, 0.495},
        {"no song, level 10", false, 190, 0.9 * (1.0 - 0.45 * 9.0 / 19.0)},
        {"after the song, level 1", true, 19, 0.9},
        {"after the song, past level 20", true, 999, 0.495},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = makeApp();
        if (c.song) playSong(*app, 120.0f, {{0.0, BUILD}}, 30.0);
        app->game.lines = c.lines;
        dropInPiece(*app);
        constexpr float dt = 0.001f;
        // With 1 ms frames over 3.2 s, the rows land within 2 ms of each multiple of the period.
        // The first row comes one full period in, so floor(3.2 / 0.9) = 3 rows at level 1 and
        // floor(3.2 / 0.495) = 6 at level 20.
        const std::vector<double> times = rowTimes(*app, 30.0, 3.2, dt);
        ASSERT_GE(times.size(), 3u);
        EXPECT_NEAR(times[0], c.period, 2.0 * dt);
        for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], c.period, 2.0 * dt);
        EXPECT_EQ(static_cast<double>(times.size()), std::floor(3.2 / c.period));
    }
}

// The piece states the computer player went through and when (seconds from its
// first call), with frames of 1 ms and nothing else moving the piece.
struct Change {
    double time;
    Piece piece;
    bool active;
};

// Frames are numbered from 1, so a change gets the time at the end of its frame. Each recorded
// state is the one after the step; the step moves the piece and locks it.
std::vector<Change> autoplayChanges(App& app, double seconds) {
    constexpr float dt = 0.001f;
    std::vector<Change> changes;
    const long frames = std::lround(seconds / dt);
    for (long k = 1; k <= frames; ++k) {
        const Piece before = app.game.piece;
        const bool active = app.game.pieceActive;
        app.autoplayStep(dt);
        const Piece& p = app.game.piece;
        if (p.x != before.x || p.y != before.y || p.rotation != before.rotation || app.game.pieceActive != active)
            changes.push_back({static_cast<double>(k) * dt, p, app.game.pieceActive});
    }
    return changes;
}

TEST(Autoplay, ThinksThenStepsClockwiseToThePlanAndDrops) {
    struct Case {
        bool clip;
        double think;
        double step;
    };
    // Think pause and step gap: 0.25 s and 0.07 s in play, 0.45 s and 0.13 s in clip mode.
    const Case cases[] = {{false, 0.25, 0.07}, {true, 0.45, 0.13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip ? "clip mode" : "play");
        auto app = makeApp(c.clip);
        app->game.spawnPiece(T_PIECE);
        ASSERT_EQ(app->game.piece.x, 3);
        // Plan on the first call, then aim at three clockwise turns and the left wall.
        app->autoplayStep(0.001f);
        ASSERT_TRUE(app->autoplayPlanned);
        // Overriding the plan just made picks the path to check: three clockwise turns from x = 3,
        // then three moves to column 0.
        app->autoplayRotation = 3;
        app->autoplayColumn = 0;
        std::vector<Change> changes = autoplayChanges(*app, 4.0);
        // Gaps then count from the planning call, which took the first 1 ms.
        for (Change& ch : changes) ch.time += 0.001;  // the planning frame

        // The piece rests with its lowest cell on the floor at y = 19.
        struct Expected {
            int x, y, rotation;
            bool active;
            double gap;
        };
        // All three turns come before any move, each after a step gap. In play the last step drops
        // the piece to y = 19 and locks it there at once. In clip mode it falls one row every
        // 0.035 s and locks 0.035 s after reaching y = 19. Each gap may be 1.5 ms off.
        std::vector<Expected> expected = {{3, 1, 1, true, c.think}, {3, 1, 2, true, c.step},
                                          {3, 1, 3, true, c.step},  {2, 1, 3, true, c.step},
                                          {1, 1, 3, true, c.step},  {0, 1, 3, true, c.step}};
        if (c.clip) {
            for (int y = 2; y <= 19; ++y) expected.push_back({0, y, 3, true, y == 2 ? c.step : 0.035});
            expected.push_back({0, 19, 3, false, 0.035});
        } else {
            expected.push_back({0, 19, 3, false, c.step});
        }
        ASSERT_EQ(changes.size(), expected.size());
        double previous = 0.0;
        for (size_t i = 0; i < changes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(changes[i].piece.x, expected[i].x);
            EXPECT_EQ(changes[i].piece.y, expected[i].y);
            EXPECT_EQ(changes[i].piece.rotation, expected[i].rotation);
            EXPECT_EQ(changes[i].active, expected[i].active);
            EXPECT_NEAR(changes[i].time - previous, expected[i].gap, 0.0015);
            previous = changes[i].time;
        }
        // After the lock the plan is cleared, and the piece's kind is in the board's cells.
        EXPECT_FALSE(app->autoplayPlanned);
        EXPECT_EQ(app->game.cells[21][1].piece, T_PIECE);
    }
}

TEST(Autoplay, AFailedStepIsReplannedOnTheNextFrame) {
    struct Case {
        const char* name;
        int rotation;
        int column;
    };
    const Case cases[] = {{"a blocked rotation", 1, 3}, {"a blocked move", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = makeApp();
        // A T piece sunk into a slot of its own shape: it can neither turn nor move.
        Game& game = app->game;
        // Every cell from row 2 down is filled, and the T's own four cells are then emptied, so
        // any turn or move collides.
        for (int row = 2; row < BOARD_ROWS; ++row)
            for (int col = 0; col < BOARD_COLUMNS; ++col) game.cells[row][col].piece = 6;
        game.piece = {T_PIECE, 0, 3, 2};
        int cells[4][2];
        game.pieceCells(game.piece, cells);
        for (auto& cell : cells) game.cells[cell[1]][cell[0]].piece = -1;
        game.pieceActive = true;

        app->autoplayPlanned = true;
        app->autoplayRotation = c.rotation;
        app->autoplayColumn = c.column;
        // A timer of 0 makes this frame try the planned turn or move at once; the failure drops
        // the plan.
        app->autoplayTimer = 0.0f;
        app->autoplayStep(FRAME);
        EXPECT_FALSE(app->autoplayPlanned);

        app->autoplayStep(FRAME);
        int rotation = -1, column = -99;
        // The replan must agree with findBestPlacement on the same board, and it starts a new 0.25
        // s think pause that has already counted down one frame. The piece is still where it was
        // put.
        ASSERT_TRUE(findBestPlacement(game, rotation, column));
        EXPECT_TRUE(app->autoplayPlanned);
        EXPECT_EQ(app->autoplayRotation, rotation);
        EXPECT_EQ(app->autoplayColumn, column);
        EXPECT_NEAR(app->autoplayTimer, 0.25f - FRAME, 1e-6f);  // a new thinking pause
        EXPECT_EQ(game.piece.x, 3);
        EXPECT_EQ(game.piece.y, 2);
        EXPECT_EQ(game.piece.rotation, 0);
    }
}

TEST(Autoplay, StartsSlowMotionOnAFullMeter) {
    struct Case {
        const char* name;
        int meter;
        bool piece;
        bool over;
        bool starts;
    };
    // A full meter starts slow motion and empties the meter, with or without a piece; one short of
    // full, or in a game over, nothing changes.
    const Case cases[] = {
        {"full meter", SLOW_METER_FULL, true, false, true},
        {"full meter between pieces", SLOW_METER_FULL, false, false, true},
        {"meter one short", SLOW_METER_FULL - 1, true, false, false},
        {"game over", SLOW_METER_FULL, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = makeApp();
        if (c.piece) app->game.spawnPiece(T_PIECE);
        app->game.gameOver = c.over;
        app->game.slowMeter = c.meter;
        app->autoplayStep(FRAME);
        EXPECT_EQ(app->game.slowMotion, c.starts);
        EXPECT_EQ(app->game.slowMeter, c.starts ? 0 : c.meter);
    }
}

TEST(Autoplay, PlaysAMinuteOfMusicAndClearsLines) {
    struct Case {
        bool clip;
        int lines;  // at least; clip mode's slower pace places fewer pieces
    };
    for (const Case& c : {Case{false, 10}, Case{true, 8}}) {
        SCOPED_TRACE(c.clip ? "clip mode" : "play");
        auto app = makeApp(c.clip);
        playSong(*app, 128.0f,
                 {{0.0, INTRO}, {8.0, VERSE}, {24.0, BUILD}, {32.0, DROP}, {48.0, BREAK}, {56.0, OUTRO}}, 60.0);
        // The game step of the frame loop, song clock first.
        for (long k = 1; !app->songEnded(); ++k) {
            app->songClock = static_cast<double>(k) * FRAME;
            app->playTime += FRAME;
            app->autoplayStep(FRAME);
            if (!app->game.gameOver) app->applyGravity(app->songClock, FRAME);
            app->game.update(FRAME);
            app->game.events.clear();
        }
        EXPECT_FALSE(app->game.gameOver);
        EXPECT_GE(app->game.lines, c.lines);
    }
}

} // namespace
