// Keys typed into visible game windows with xdotool. Every test here uses the
// one display's keyboard focus, so they run alone (serially).
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "app_fixture.h"
#include "program_runner.h"
#include "sound_files.h"

namespace {

const std::string GAME = ORV_GAME_PROGRAM;
// Deadlines of the waits for the game's answers; they only end runs that hang.
constexpr double PATIENCE = 120.0;

// Focuses the visible game window (waiting for both), then types `keys` with
// xdotool into the focused window.
std::string intoGameWindow(const std::string& keys) {
    return "xdotool search --sync --onlyvisible --name '^Orvalis$' windowfocus --sync && xdotool " + keys;
}

Options visibleOptions(std::vector<std::string> songs) {
    Options o = testOptions(std::move(songs));
    o.hidden = false;
    o.width = 320;
    o.height = 180;
    o.sceneCode = CHEAP_SCENE;
    return o;
}

TEST(Window, LeftMovesThePiece) {
    TempFolder folder;
    writeTestSong(folder / "song.wav", 30.0);
    AppPtr app = startApp(visibleOptions({(folder / "song.wav").string()}));
    ASSERT_TRUE(app);
    app->input.readKey = glfwGetKey;  // the real keyboard
    ASSERT_TRUE(waitForSong(*app));
    ASSERT_TRUE(stepUntil(*app, 0.02f, 100, [&] { return app->game.pieceActive; }));
    const int column = app->game.piece.x;

    // Held until the game has seen it.
    std::string out, err;
    ASSERT_EQ(runProgram(intoGameWindow("keydown Left"), PATIENCE, out, err), 0) << err;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(PATIENCE);
    while (app->game.piece.x == column && std::chrono::steady_clock::now() < deadline)
        app->frame(glfwGetTime());
    runProgram("xdotool keyup Left", PATIENCE, out, err);
    EXPECT_LT(app->game.piece.x, column);
}

// Keys are held until the game shows it has seen them: a frame can take longer
// than any fixed tap on a loaded machine (or in a sanitizer build), and a key
// that is down and up again between two polls is never seen.
TEST(Window, NextSongThenPauseAndQuit) {
    TempFolder folder;
    writeTestSong(folder / "a.wav", 30.0);
    writeTestSong(folder / "b.wav", 30.0);
    RunningProgram game("ORV_FPS=1 SDL_AUDIODRIVER=none " + GAME + " --in-order --size 160x90 --scene " + CHEAP_SCENE +
                        " " + folder.path().string());
    ASSERT_TRUE(game.waitForOutput("[app] now playing: a\n", PATIENCE)) << game.err();
    ASSERT_TRUE(game.waitForOutput("[app] next song ready: b\n", PATIENCE));

    std::string out, err;
    ASSERT_EQ(runProgram(intoGameWindow("keydown n"), PATIENCE, out, err), 0) << err;
    EXPECT_TRUE(game.waitForOutput("[input] next song pressed (2 songs, next ready: b)\n", PATIENCE)) << game.out();
    runProgram("xdotool keyup n", PATIENCE, out, err);
    EXPECT_TRUE(game.waitForOutput("[app] now playing: b\n", PATIENCE));

    // Escape pauses: it is held until two more frame-rate lines, so that a
    // whole frame began with it down; then Q, which quits while paused.
    const int reports = countOf(game.out(), "[fps] ");
    ASSERT_EQ(runProgram(intoGameWindow("keydown Escape"), PATIENCE, out, err), 0) << err;
    EXPECT_TRUE(game.waitForOutput("[fps] ", PATIENCE, reports + 2)) << game.out();
    ASSERT_EQ(runProgram(intoGameWindow("keyup Escape keydown q"), PATIENCE, out, err), 0) << err;
    EXPECT_EQ(game.waitForExit(PATIENCE), 0) << game.out();
    runProgram("xdotool keyup q", PATIENCE, out, err);
}

// Fullscreen and back: the window returns to where it was, at its size.
TEST(Window, FullscreenTwiceRestoresTheWindow) {
    AppPtr app = startApp(visibleOptions({}));
    ASSERT_TRUE(app);
    // Frames until the window (and the renderer, which follows its size on the
    // next frame) got there; a frame at the screen's size is slow in software.
    const auto settle = [&](const std::function<bool()>& there) {
        for (int k = 0; k < 100 && !there(); ++k) app->frame(glfwGetTime());
    };
    const auto placedAt = [&](int wantedX, int wantedY) {
        int atX = 0, atY = 0;
        glfwGetWindowPos(app->window, &atX, &atY);
        return atX == wantedX && atY == wantedY;
    };
    glfwSetWindowPos(app->window, 40, 30);
    settle([&] { return placedAt(40, 30); });
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(app->window, &x, &y);
    glfwGetWindowSize(app->window, &width, &height);

    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);
    app->toggleFullscreen();
    settle([&] { return glfwGetWindowMonitor(app->window) != nullptr && app->framebufferWidth == mode->width; });
    ASSERT_NE(glfwGetWindowMonitor(app->window), nullptr);
    int fullWidth = 0, fullHeight = 0;
    glfwGetWindowSize(app->window, &fullWidth, &fullHeight);
    EXPECT_EQ(fullWidth, mode->width);
    EXPECT_EQ(fullHeight, mode->height);
    EXPECT_EQ(app->windowRect[0], x);
    EXPECT_EQ(app->windowRect[1], y);

    app->toggleFullscreen();
    settle([&] {
        return glfwGetWindowMonitor(app->window) == nullptr && app->framebufferWidth == width && placedAt(x, y);
    });
    EXPECT_EQ(glfwGetWindowMonitor(app->window), nullptr);
    int x2 = 0, y2 = 0, width2 = 0, height2 = 0;
    glfwGetWindowPos(app->window, &x2, &y2);
    glfwGetWindowSize(app->window, &width2, &height2);
    EXPECT_EQ(x2, x);
    EXPECT_EQ(y2, y);
    EXPECT_EQ(width2, width);
    EXPECT_EQ(height2, height);
    EXPECT_EQ(app->framebufferWidth, 320);  // the renderer follows the size
}

} // namespace
