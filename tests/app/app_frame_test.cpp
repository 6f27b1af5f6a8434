// The App's frames in process, on a hidden 160x90 window with the test's
// keyboard: the time step, the run seed, the commands around the stop test,
// and what a finished clip leaves to a hard stop.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app_fixture.h"
#include "system/stop_signals.h"
#include "sound_files.h"
#include "test_frames.h"

namespace {

// A short song, written once per test program.
const std::string& shortSong() {
    static TempFolder folder;
    static const std::string path = [] {
        const std::string p = (folder / "short.wav").string();
        writeTestSong(p, 3.0);
        return p;
    }();
    return path;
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
    AppPtr app = startApp(testOptions({shortSong()}));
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

// Whole frames with the HUD while playing, paused and after a game, for a
// reviewer (test-frames/hud-*.png).
TEST(AppFrames, FramesWithTheHud) {
    Options options = testOptions({shortSong()});
    options.width = 320;
    options.height = 180;
    AppPtr app = startApp(options);
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitForSong(*app));
    for (int k = 0; k < 30; ++k) stepFrame(*app, 1.0f / 30.0f);
    const auto shoot = [&](const std::string& name) {
        const std::vector<HudText> texts = app->buildHud(0.0f);
        EXPECT_GT(texts.size(), 10u);
        app->renderer.renderFrame(app->game, app->levels, app->paused, texts, app->totalTime, 0.0f, 1.0f);
        EXPECT_TRUE(app->renderer.saveScreenshot(testFramePath(name)));
    };
    shoot("hud-playing");
    app->paused = true;
    shoot("hud-paused");
    app->paused = false;
    app->game.gameOver = true;
    app->gameOverTime = 3.0f;
    shoot("hud-game-over");
}

// Once the clip is finished, a later hard stop (a second stop request) has
// nothing of it to clean up: it removes nothing at the name the clip was
// written under, now another program's, and ends no process of the encoder's
// group (a stand-in that leaves one behind).
TEST(AppFrames, AFinishedClipLeavesNothingForTheHardStop) {
    namespace fs = std::filesystem;
    TempFolder out;
    const fs::path encoder = out / "encoder";
    writeTextFile(encoder, "#!/bin/sh\nsleep 600 & echo $! > \"$0.member\"\nfor last; do :; done\n"
                           "cat >/dev/null\nprintf clip > \"${last#file:}\"\n");
    fs::permissions(encoder, fs::perms::owner_all);
    setenv("ORVALIS_FFMPEG", encoder.c_str(), 1);
    Options options = testOptions({shortSong()});
    options.clipPath = (out / "clip.mkv").string();
    options.clipBefore = 0.1f;
    options.clipAfter = 0.1f;
    options.sceneCode = CHEAP_SCENE;
    AppPtr app = startApp(options);
    ASSERT_TRUE(app);
    std::string temporary;
    const bool finished = stepUntil(*app, 0.02f, 3000, [&] {
        if (!app->clipFile.temporary.empty()) temporary = app->clipFile.temporary;
        return app->captureFinished;
    });
    unsetenv("ORVALIS_FFMPEG");
    ASSERT_TRUE(finished);
    EXPECT_EQ(readFile(out / "clip.mkv"), "clip");
    ASSERT_FALSE(temporary.empty());
    writeTextFile(temporary, "another program's file");
    const pid_t member = std::stoi(readFile(encoder.string() + ".member"));

    // The hard stop, in a copy of this process: SIGTERM, then another signal.
    const pid_t child = fork();
    if (child == 0) {
        catchStopSignals();
        ::raise(SIGTERM);
        ::raise(SIGINT);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(readFile(temporary), "another program's file");
    EXPECT_EQ(::kill(member, 0), 0);
    ::kill(member, SIGKILL);
}

} // namespace
