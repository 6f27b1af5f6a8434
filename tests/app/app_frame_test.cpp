// The App's frames in process, on a hidden 160x90 window with the test's
// keyboard: time steps, commands, the song clock without a playback device,
// song hand-over and failed loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app_fixture.h"
#include "sound_files.h"

namespace {

namespace fs = std::filesystem;

// The songs every test here plays, written once per test program.
struct Songs {
    TempFolder folder;
    std::string longSong = (folder / "long.wav").string();      // 50 s
    std::string shortA = (folder / "short-a.wav").string();     // 3 s
    std::string shortB = (folder / "short-b.wav").string();     // 3 s
    std::vector<std::string> bad;                               // not audio at all

    Songs() {
        writeTestSong(longSong, 50.0);
        writeTestSong(shortA, 3.0);
        writeTestSong(shortB, 3.0);
        for (const char* name : {"bad-1.wav", "bad-2.wav", "bad-3.wav"}) {
            bad.push_back((folder / name).string());
            writeTextFile(bad.back(), "not a sound file\n");
        }
    }
};

const Songs& songs() {
    static const Songs instance;
    return instance;
}

// Holds keys for one frame, then releases them for one frame.
void press(App& app, std::initializer_list<int> keys, float dt = 0.02f) {
    holdKeys(keys);
    stepFrame(app, dt);
    releaseKeys();
    stepFrame(app, dt);
}

TEST(AppFrames, AStallAdvancesATenthOfASecond) {
    AppPtr app = startApp(testOptions({}));
    ASSERT_TRUE(app);
    app->previousTime = 100.0;
    ASSERT_TRUE(app->frame(100.5));
    EXPECT_FLOAT_EQ(app->totalTime, 0.1f);
    ASSERT_TRUE(app->frame(100.52));
    EXPECT_NEAR(app->totalTime, 0.12f, 1e-6f);
    // Without a song the energy rests low and there is no beat.
    EXPECT_EQ(app->levels[music_slot::ENERGY], 0.2f);
    EXPECT_EQ(app->levels[music_slot::ACCENT], 0.0f);
}

// One seed gives one first scene and one piece sequence; seed 0 draws a
// seed; capture modes are always muted.
TEST(AppFrames, RunSeed) {
    Options interactive = testOptions({});
    interactive.seed = 42;
    Options shots = interactive;
    shots.shotsPrefix = "unused";
    shots.shotCount = 1;
    AppPtr a = startApp(interactive);
    AppPtr b = startApp(shots);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->runSeed, 42u);
    EXPECT_EQ(a->baseScene.code, b->baseScene.code);
    EXPECT_EQ(a->renderer.current.code, a->baseScene.code);  // shown at once
    EXPECT_EQ(a->game.queue, b->game.queue);
    EXPECT_FALSE(a->audio.muted);
    EXPECT_TRUE(b->audio.muted);
    a.reset();
    b.reset();

    Options unseeded = testOptions({});
    unseeded.seed = 0;
    AppPtr d = startApp(unseeded);
    AppPtr e = startApp(unseeded);
    EXPECT_NE(d->runSeed, 0u);
    EXPECT_NE(d->runSeed, e->runSeed);
}

TEST(AppFrames, PauseQuitAndHelp) {
    AppPtr app = startApp(testOptions({songs().longSong}));
    ASSERT_TRUE(app);

    // The help shows for 14 s at start; a press hides it, a second shows it for good.
    EXPECT_TRUE(app->helpVisible);
    EXPECT_EQ(app->helpTime, 14.0f);
    press(*app, {GLFW_KEY_H});
    EXPECT_FALSE(app->helpVisible);
    EXPECT_EQ(app->helpTime, 0.0f);
    press(*app, {GLFW_KEY_H});
    EXPECT_TRUE(app->helpVisible);
    EXPECT_EQ(app->helpTime, 1e9f);

    // Quit only counts while paused.
    press(*app, {GLFW_KEY_Q});
    EXPECT_FALSE(app->quitRequested);

    ASSERT_TRUE(waitForSong(*app));
    press(*app, {GLFW_KEY_P});
    EXPECT_TRUE(app->paused);
    EXPECT_TRUE(app->audio.paused);
    const double pausedClock = app->songClock;
    stepFrame(*app, 0.05f);
    EXPECT_EQ(app->songClock, pausedClock);  // the song clock stands still
    press(*app, {GLFW_KEY_ESCAPE});
    EXPECT_FALSE(app->paused);
    EXPECT_FALSE(app->audio.paused);

    // No pause while the game is over.
    app->game.gameOver = true;
    press(*app, {GLFW_KEY_P});
    EXPECT_FALSE(app->paused);
    app->game.gameOver = false;

    press(*app, {GLFW_KEY_P});
    ASSERT_TRUE(app->paused);
    holdKeys({GLFW_KEY_Q});
    EXPECT_TRUE(stepFrame(*app, 0.02f));
    EXPECT_TRUE(app->quitRequested);
    EXPECT_FALSE(stepFrame(*app, 0.02f));  // the loop ends at the next stop test
    releaseKeys();
}

TEST(AppFrames, PauseDoesNothingBeforeTheFirstSong) {
    AppPtr app = startApp(testOptions({}));
    ASSERT_TRUE(app);
    press(*app, {GLFW_KEY_P});
    EXPECT_FALSE(app->paused);
    EXPECT_FALSE(app->audio.paused);
}

// Without a playback device the game keeps the song clock itself.
TEST(AppFrames, SeeksOnTheSongClock) {
    AppPtr app = startApp(testOptions({songs().longSong}));
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitForSong(*app));
    ASSERT_EQ(app->audio.device, 0u);
    const double duration = app->songDuration();
    ASSERT_NEAR(duration, 50.0, 0.2);

    app->simClock = 4.0;
    stepFrame(*app, 0.05f);
    EXPECT_NEAR(app->songClock, 4.05, 1e-6);
    const int pieceColumn = app->game.piece.x;
    holdKeys({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_LEFT});
    stepFrame(*app, 0.05f);
    releaseKeys();
    EXPECT_EQ(app->songClock, 0.0);
    EXPECT_EQ(app->simClock, 0.0);
    EXPECT_EQ(app->seekBannerTime, 1.5f);
    EXPECT_EQ(app->lastBeatPos, -1.0);
    EXPECT_EQ(app->musicSpeed, -1.0f);
    EXPECT_EQ(app->game.piece.x, pieceColumn);  // a seek is not a move
    stepFrame(*app, 0.05f);

    app->simClock = duration - 3.0;
    press(*app, {GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_RIGHT});
    EXPECT_NEAR(app->songClock, duration - 1.0 + 0.02, 1e-6);  // one frame after the seek

    // Holding: a seek on the press, again after 0.35 + 0.2 s, then every 0.2 s.
    app->simClock = 0.0;
    std::vector<float> seekTimes;
    holdKeys({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT});
    double before = app->simClock;
    for (int k = 0; k < 18; ++k) {
        stepFrame(*app, 0.05f);
        if (app->songClock - before > 5.0) seekTimes.push_back(0.05f * static_cast<float>(k));
        before = app->songClock;
    }
    releaseKeys();
    ASSERT_EQ(seekTimes.size(), 3u);
    EXPECT_NEAR(seekTimes[1] - seekTimes[0], 0.55f, 0.051f);
    EXPECT_NEAR(seekTimes[2] - seekTimes[1], 0.2f, 0.051f);

    // After the song has ended nothing seeks. Keep the next song away.
    ASSERT_TRUE(stepUntil(*app, 0.05f, 400, [&] { return app->nextTrack != nullptr; }));
    std::shared_ptr<Track> next = std::move(app->nextTrack);
    app->library.entries.clear();
    app->simClock = duration;
    stepFrame(*app, 0.05f);
    ASSERT_TRUE(app->songEnded());
    press(*app, {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_LEFT});
    EXPECT_EQ(app->songClock, duration);
}

TEST(AppFrames, DebugLinesJumpToTheNextLevel) {
    AppPtr app = startApp(testOptions({songs().longSong}));
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitForSong(*app));
    testing::internal::CaptureStdout();
    press(*app, {GLFW_KEY_L});
    EXPECT_EQ(app->game.lines, 20);
    EXPECT_EQ(app->shownLevel, 2);
    EXPECT_EQ(app->levelBannerTime, 2.5f);
    app->game.lines = 379;
    press(*app, {GLFW_KEY_L});
    EXPECT_EQ(app->game.lines, 380);
    press(*app, {GLFW_KEY_L});
    EXPECT_EQ(app->game.lines, 380);
    EXPECT_EQ(app->shownLevel, 20);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[app] level 2\n"), std::string::npos);
    EXPECT_NE(out.find("[app] level 20\n"), std::string::npos);
}

TEST(AppFrames, TestSkipPressesOnItsPeriod) {
    setenv("ORV_TEST_SKIP", "0.25", 1);
    AppPtr app = startApp(testOptions({songs().shortA, songs().shortB}));
    unsetenv("ORV_TEST_SKIP");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->testSkipSeconds, 0.25f);
    // Steps of 1/16 s from 0 are exact: a press every fourth frame.
    app->previousTime = 0.0;
    app->totalTime = 0.0f;
    std::vector<int> pressFrames;
    for (int k = 1; k <= 16; ++k) {
        testing::internal::CaptureStdout();
        ASSERT_TRUE(app->frame(k / 16.0));
        const std::string out = testing::internal::GetCapturedStdout();
        if (out.find("[test] skip pressed (next ready: ") != std::string::npos) pressFrames.push_back(k);
    }
    EXPECT_EQ(pressFrames, (std::vector<int>{4, 8, 12, 16}));
    EXPECT_TRUE(app->skipRequested || app->currentTrack->title == "short-b");
}

TEST(AppFrames, TestSkipValues) {
    struct Case {
        const char* text;
        float seconds;
    };
    const Case cases[] = {{"3", 3.0f}, {"0.5s", 0.5f}, {"0", 0.0f}, {"-2", 0.0f},
                          {"abc", 0.0f}, {"inf", 0.0f}, {"nan", 0.0f}, {"", 0.0f}};
    for (const Case& c : cases) EXPECT_EQ(readTestSkipSeconds(c.text), c.seconds) << c.text;
}

// Without a playback device a song ends on the game's own clock and the next begins.
TEST(AppFrames, SongsFollowEachOtherWithoutADevice) {
    AppPtr app = startApp(testOptions({songs().shortA, songs().shortB}));
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitForSong(*app));
    EXPECT_EQ(app->currentTrack->title, "short-a");
    const float start = app->totalTime;
    ASSERT_TRUE(stepUntil(*app, 0.1f, 100, [&] { return app->currentTrack->title == "short-b"; }));
    const float played = app->totalTime - start;
    EXPECT_GE(played, app->songDuration() - 0.05);
    EXPECT_LE(played, app->songDuration() + 0.35);
    EXPECT_LT(app->songClock, 0.2);
}

// Bad files are retried at once, then after 1, 2, 4 and 8 s, and 8 s from then on.
TEST(AppFrames, FailedLoadsBackOff) {
    AppPtr app = startApp(testOptions(songs().bad));
    ASSERT_TRUE(app);
    std::vector<float> failures;
    int seen = 0;
    testing::internal::CaptureStdout();
    stepUntil(*app, 0.1f, 400, [&] {
        if (app->loadFailures > seen) {
            seen = app->loadFailures;
            failures.push_back(app->totalTime);
        }
        return failures.size() >= 7;
    });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(failures.size(), 7u);
    const float waits[] = {0, 1, 2, 4, 8, 8};
    for (size_t k = 0; k + 1 < failures.size(); ++k) {
        const float gap = failures[k + 1] - failures[k];
        EXPECT_GE(gap, waits[k]) << k;
        EXPECT_LE(gap, waits[k] + 0.5f) << k;
    }
    EXPECT_NE(out.find("[app] could not load bad-1, trying another song\n"), std::string::npos);
    EXPECT_EQ(app->couldNotLoadTitle.substr(0, 4), "bad-");
    EXPECT_FALSE(app->currentTrack);
}

TEST(AppFrames, RetryDelays) {
    const float expected[] = {0, 0, 1, 2, 4, 8, 8, 8};
    for (int failures = 0; failures < 8; ++failures)
        EXPECT_EQ(loadRetryDelay(failures), expected[failures]) << failures;
}

} // namespace
