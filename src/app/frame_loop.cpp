// One pass of the game's frame loop: time, input, song hand-over, the song
// clock, the player's commands, the game step, music values, render, capture
// and present, in that fixed order.
#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/capture.h"
#include "app/music_values.h"
#include "music/ascii_title.h"
#include "music/queries.h"
#include "system/stop_signals.h"

namespace {

// Caps an interactive frame's step at 0.1 s, so after a long stall the game advances at most six
// capture steps' worth at once.
constexpr float MAX_FRAME_STEP = 0.1f;    // a stall never makes the game jump
constexpr int LINES_PER_LEVEL = 20;
// The level index is lines / 20 capped here: 385 lines gives 19, shown as level 20.
constexpr int TOP_LEVEL_INDEX = 19;       // level 20
constexpr float FPS_REPORT_SECONDS = 2.0f;
// How often a capture waiting for a load looks for a stop request.
constexpr std::chrono::milliseconds LOAD_WAIT_SLICE{50};

} // namespace

// The delay before the next load after `failures` loads have failed in a row: 0 for the first,
// then 1, 2, 4 and 8 seconds, staying at 8 (failures 2, 3, 4, 5 and above give 1 << 0..3).
float loadRetryDelay(int failures) {
    if (failures <= 1) return 0.0f;
    return std::min(static_cast<float>(1 << std::min(failures - 2, 3)), 8.0f);
}

// Returns false when the loop should end (window closed, quit, capture done or a stop request).
// Interactive runs take dt from the wall-clock `now` since the last frame; capture runs always use
// the fixed CAPTURE_STEP, so their output does not depend on how fast frames are produced.
bool App::frame(double now) {
    if (glfwWindowShouldClose(window) || quitRequested || captureFinished || stopRequested()) return false;

    const bool interactive = options.interactive();
    const float dt = interactive ? static_cast<float>(std::min(now - previousTime, double{MAX_FRAME_STEP}))
                                 : CAPTURE_STEP;
    totalTime += dt;

    glfwPollEvents();
    if (interactive) input.poll(dt);

    update(dt);

    int fbWidth = 0, fbHeight = 0;
    glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
    // A minimised window reports a zero size, which is never passed to the renderer; the last real
    // size is kept.
    if ((fbWidth != framebufferWidth || fbHeight != framebufferHeight) && fbWidth >= 1 && fbHeight >= 1) {
        renderer.resize(fbWidth, fbHeight);
        framebufferWidth = fbWidth;
        framebufferHeight = fbHeight;
    }

    // The fade-in reaches 1 after 1.25 s; capture frames are always drawn at full strength.
    fade = std::min(fade + 0.8f * dt, 1.0f);
    // A minimised window draws nothing, so the HUD's timers stand still too.
    if (fbWidth >= 1 && fbHeight >= 1) {
        const std::vector<HudText> texts = buildHud(dt);
        renderer.renderFrame(game, levels, paused || !currentTrack, texts, totalTime, dt,
                             interactive ? fade : 1.0f);
    }

    // The capture modes read the finished frame before it is shown.
    if (!interactive) captureStep(dt);

    glfwSwapBuffers(window);

    // fpsStart below zero means no report window has started. For example, 125 frames over 2.05 s
    // prints 61.0 fps and 16.40 ms/frame.
    if (fpsReport) {
        if (fpsStart < 0.0) fpsStart = now;
        ++fpsFrames;
        const double elapsed = now - fpsStart;
        if (elapsed > FPS_REPORT_SECONDS) {
            std::printf("[fps] %.1f fps (%.2f ms/frame)\n", fpsFrames / elapsed, elapsed * 1000.0 / fpsFrames);
            fpsFrames = 0;
            fpsStart = now;
        }
    }

    // Set last, so the next frame's dt spans exactly one pass.
    previousTime = now;
    return true;
}

// Songs are handed over before the clock advances, so a newly started track is stepped and
// rendered from its own clock in the same frame.
void App::update(float dt) {
    handOverSongs();
    advanceSongClock(dt);
    applyCommands(dt);
    if (!paused && currentTrack) stepGame(dt);

    if (currentTrack) {
        const int level = std::min(game.lines / LINES_PER_LEVEL, TOP_LEVEL_INDEX);
        updateMusicLevels(levels, pulseLevel, currentTrack->analysis, timeline, currentTrack->analysis.traits.bpm,
                          level, songClock, dt, songEnded());
        refreshOnSection();
        switchSceneLevel();
    } else {
        restMusicLevels(levels);
    }
}

void App::handOverSongs() {
    // After a stop request nothing new plays or loads: the loop ends at its next turn.
    if (stopRequested()) return;
    if (!options.interactive()) {
        // A capture blocks only when it has nothing left to play and nothing queued, so simulated
        // time never runs past a missing song.
        if ((!currentTrack || songEnded()) && !nextTrack) waitForPendingLoad();
        // A capture with nothing it can load ends instead of waiting forever.
        const bool nothingLoads = library.entries.empty() ||
                                  loadFailures >= static_cast<int>(library.entries.size());
        if (!currentTrack && !nextTrack && nothingLoads) {
            std::fprintf(stderr, "[capture] no song could be loaded\n");
            exitStatus = 1;
            captureFinished = true;
            return;
        }
    }
    collectLoadedSong();

    // The first song starts as soon as it is ready; later ones replace the current song only when
    // it ends or a skip was asked for.
    if (!currentTrack && nextTrack) {
        playTrack(std::move(nextTrack));
    } else if (currentTrack && nextTrack && (songEnded() || skipRequested)) {
        skipRequested = false;
        skipBannerTime = 0.0f;
        playTrack(std::move(nextTrack));
    }
}

void App::collectLoadedSong() {
    if (nextTrack) return;
    // Read before takeReady: a load that was running, produced no track and is no longer pending
    // is counted as failed.
    const bool wasLoading = library.pending.valid();
    nextTrack = library.takeReady();
    if (nextTrack) {
        std::printf("[app] next song ready: %s\n", terminalSafe(nextTrack->title).c_str());
        loadFailures = 0;
    } else if (wasLoading && !library.pending.valid() && !stopRequested()) {
        // nextTitle still names the song that failed. A load that a stop ended
        // (its download ended with it) did not fail.
        std::printf("[app] could not load %s, trying another song\n", terminalSafe(library.nextTitle).c_str());
        couldNotLoadTitle = library.nextTitle;
        couldNotLoadTime = 4.0f;
        // The first retry is at once; a list of bad files is not hammered.
        ++loadFailures;
        nextLoadTime = totalTime + loadRetryDelay(loadFailures);
    }
    // A new load starts only when nothing is queued or loading and the retry delay has passed; the
    // seed mixes in the run time in milliseconds, so each attempt gets a different value.
    if (!nextTrack && !library.pending.valid() && !library.entries.empty() && totalTime >= nextLoadTime)
        library.prefetch(runSeed + static_cast<unsigned>(totalTime * 1000.0f));
}

// Waits in 50 ms slices rather than in one call, so a stop request is noticed within a slice.
void App::waitForPendingLoad() {
    if (nextTrack || !library.pending.valid()) return;
    // A stop request ends the wait: the frame loop ends at its next turn.
    while (library.pending.wait_for(LOAD_WAIT_SLICE) != std::future_status::ready)
        if (stopRequested()) return;
    collectLoadedSong();
}

double App::songDuration() const {
    if (!currentTrack || currentTrack->sampleRate == 0) return 0.0;
    // Half the stored sample count over the rate: 10,584,000 values at 44100 Hz give 120 s.
    return static_cast<double>(currentTrack->samples.size() / 2) / currentTrack->sampleRate;
}

bool App::songEnded() const {
    if (!currentTrack) return false;
    // With a playback device, the device decides; otherwise the clock is compared with the
    // duration, which the clamp in advanceSongClock lets it reach.
    if (options.interactive() && audio.device != 0) return audio.isFinished();
    return songClock >= songDuration();
}

void App::advanceSongClock(float dt) {
    if (currentTrack && !options.interactive()) {
        // Capture modes run on a simulated clock, 1/60 s per frame, placed
        // first for the clip's start and the shots' moments.
        placeCaptureClock();
        simClock += dt;
        songClock = simClock;
    } else if (currentTrack && audio.device == 0) {
        // No playback device: the game keeps time by its own clock, which
        // stops at the song's end as the device's would.
        if (!paused) simClock = std::min(simClock + dt, songDuration());
        songClock = simClock;
    } else {
        songClock = audio.positionSeconds();
    }
}

void App::applyCommands(float dt) {
    if (input.pressed(InputAction::Pause) && !game.gameOver && currentTrack) {
        paused = !paused;
        audio.paused = paused;
    }
    // Quit is accepted only while paused, so a single stray key cannot end a game.
    if (input.pressed(InputAction::Quit) && paused) quitRequested = true;
    if (input.pressed(InputAction::Fullscreen)) toggleFullscreen();

    bool nextSong = false;
    // Fires on the one frame in each testSkipSeconds period where the running time has just passed
    // a multiple of it; `totalTime > dt` keeps it from firing on the very first frame.
    if (testSkipSeconds > 0.0f && std::fmod(totalTime, testSkipSeconds) < dt && totalTime > dt) {
        std::printf("[test] skip pressed (next ready: %s)\n", nextTrack ? "yes" : "no");
        nextSong = true;
    }
    if (input.pressed(InputAction::NextSong)) {
        if (nextTrack)
            std::printf("[input] next song pressed (%zu songs, next ready: %s)\n", library.entries.size(),
                        terminalSafe(nextTrack->title).c_str());
        else
            std::printf("[input] next song pressed (%zu songs, next loading: %s)\n", library.entries.size(),
                        terminalSafe(library.nextTitle).c_str());
        nextSong = true;
    }
    // With fewer than two songs there is nothing to skip to, so the request is dropped.
    if (nextSong && library.entries.size() >= 2) {
        skipRequested = true;
        skipBannerTime = 2.5f;
    }

    if (input.pressed(InputAction::NewScene)) newScene(2.5f);

    const int seekSteps = input.counted(InputAction::SeekForward) - input.counted(InputAction::SeekBack);
    if (seekSteps != 0 && currentTrack && !songEnded()) {
        // The target stays in [0, duration − 1]: at 115 s in a 120 s song, one step forward gives
        // 119 s. The clock, speed and beat trackers and the section index are then reset from the
        // target, because the jump breaks continuity with earlier frames.
        const double target = std::clamp(songClock + 10.0 * seekSteps, 0.0, std::max(songDuration() - 1.0, 0.0));
        audio.seek(target);
        songClock = simClock = target;
        musicSpeed = -1.0f;
        lastBeatPos = -1.0;
        sectionIndex = sectionIndexAt(currentTrack->analysis, target);
        seekBannerTime = 1.5f;
    }

    // Jumps to the next multiple of 20 lines (47 becomes 60). The `<= 379` limit makes 380, the
    // top level, the highest it can reach.
    if (input.pressed(InputAction::DebugLines) && !game.gameOver && game.lines <= 379)
        game.lines = game.lines / LINES_PER_LEVEL * LINES_PER_LEVEL + LINES_PER_LEVEL;
    if (input.pressed(InputAction::DebugChargeSlowMotion)) game.chargeSlowMotion();
    if (input.pressed(InputAction::Help)) {
        helpVisible = !helpVisible;
        // While help is visible its timer is set far out, so it stays up until toggled off.
        helpTime = helpVisible ? 1e9f : 0.0f;
    }
}

void App::stepGame(float dt) {
    playTime += dt;
    const bool computerPlays = options.autoplay || !options.interactive();
    if (computerPlays) {
        // Once the review board is filled, autoplay stops moving pieces, but the game itself keeps
        // updating.
        if (!reviewBoardFilled) autoplayStep(dt);
    } else {
        for (int k = 0; k < input.counted(InputAction::MoveLeft); ++k) game.movePiece(-1);
        for (int k = 0; k < input.counted(InputAction::MoveRight); ++k) game.movePiece(1);
        for (int k = 0; k < input.counted(InputAction::SoftDrop); ++k) game.softDrop();
        if (input.pressed(InputAction::RotateCw)) game.rotatePiece(1);
        if (input.pressed(InputAction::RotateCcw)) game.rotatePiece(-1);
        if (input.pressed(InputAction::Hold)) game.holdPiece();
        if (input.pressed(InputAction::HardDrop)) game.hardDrop();
        if (input.pressed(InputAction::SlowMotion)) game.startSlowMotion();
    }

    if (game.gameOver) {
        gameEnded = true;
        gameOverTime += dt;
        constexpr InputAction restartKeys[] = {
            InputAction::MoveLeft, InputAction::MoveRight, InputAction::SoftDrop, InputAction::HardDrop,
            InputAction::RotateCw, InputAction::RotateCcw, InputAction::Hold,     InputAction::Pause,
        };
        bool restartPressed = false;
        for (InputAction a : restartKeys) restartPressed = restartPressed || input.pressed(a);
        // A player can restart after 2.5 s of game over; computer play restarts by itself after 4
        // s.
        if ((restartPressed && gameOverTime > 2.5f) || (computerPlays && gameOverTime > 4.0f)) {
            game.restart();
            gameOverTime = 0.0f;
        }
    } else {
        applyGravity(songClock, dt);
    }

    game.update(dt);

    for (const GameEvent& event : game.events) {
        renderer.onGameEvent(event);
        if (event.type == GameEventType::LineClear && event.count >= 4) {
            fourRowBannerTime = 2.4f;
            fourRowBannerScore = event.points;
            fourRowBackToBack = event.backToBack;
        } else if (event.type == GameEventType::SlowMotionStart) {
            slowMotionBannerTime = 2.0f;
        }
    }
    game.clearEvents();

    const int level = std::min(game.lines / LINES_PER_LEVEL, TOP_LEVEL_INDEX);
    // shownLevel holds one more than the last announced level: at 40 lines (level 2) with
    // shownLevel 2 the banner shows and shownLevel becomes 3. During game over it is advanced
    // silently.
    if (level >= shownLevel) {
        if (!game.gameOver) {
            levelBannerTime = 2.5f;
            refreshTransition(0.35f);
            renderer.levelUpBurst();
            std::printf("[app] level %d\n", level + 1);
        }
        shownLevel = level + 1;
    }

    renderer.gameOverDim = game.gameOver && gameOverTime > 1.2f;

    // Acts only on a change, so the audio wobble and the renderer switch happen once per start or
    // end of slow motion.
    if (game.slowMotion != slowMotionShown) {
        slowMotionShown = game.slowMotion;
        audio.wobble(-0.15f, 0.9f);
        renderer.setSlowMotion(slowMotionShown);
    }
}
