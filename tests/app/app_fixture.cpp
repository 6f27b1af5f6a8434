/*
 * Runs the game's App inside the test process in one of two ways. startApp opens a window, and
 * stepFrame and stepUntil call app.frame at times the test picks. windowlessApp only prepares a
 * run, and tick and tickUntil advance time, input and update without drawing. Both read keys from
 * one file-level KeySet that holdKeys and releaseKeys change, reached through readHeldKey once
 * useTestKeyboard plugs it in, so every App in the process shares the held keys.
 */
#include "app_fixture.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>

#include "demo/song_synth.h"
#include "sound_files.h"

namespace {

KeySet heldKeys;

// Keys outside 0 to GLFW_KEY_LAST, such as GLFW_KEY_UNKNOWN (-1), read as released instead of
// indexing outside the set.
int readHeldKey(GLFWwindow*, int key) {
    return key >= 0 && key <= GLFW_KEY_LAST && heldKeys.test(static_cast<size_t>(key)) ? GLFW_PRESS
                                                                                       : GLFW_RELEASE;
}

} // namespace

void writeTestSong(const std::filesystem::path& path, double seconds) {
    constexpr unsigned RATE = 48000;
    std::vector<float> samples = synth::clickTrack(120.0, seconds, RATE, synth::Click::Kick);
    synth::mix(samples, synth::sine(220.0, seconds, RATE, 0.1f));
    // Makes the song exactly seconds × RATE samples whatever lengths the click track and tone
    // have: 3 s gives 144000 samples.
    samples.resize(static_cast<size_t>(seconds * RATE));
    ASSERT_TRUE(writeSoundFile(path, samples, 1, RATE, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
}

Options testOptions(std::vector<std::string> songs) {
    Options o;
    o.songs = std::move(songs);
    o.hidden = true;
    o.width = 160;
    o.height = 90;
    o.seed = 7;
    o.shuffle = false;
    return o;
}

void holdKeys(std::initializer_list<int> keys) {
    for (int key : keys) heldKeys.set(static_cast<size_t>(key));
}

void releaseKeys() {
    heldKeys.reset();
}

void useTestKeyboard(App& app) {
    // Releases first so that keys left held by an earlier test do not reach the new App's first
    // frame.
    releaseKeys();
    app.input.readKey = readHeldKey;
}

void AppCloser::operator()(App* app) const {
    // A windowless App, or one whose start failed before a window opened, is deleted without
    // shutDown.
    if (app->window != nullptr) app->shutDown();
    delete app;
}

AppPtr startApp(Options options, const char* audioDriver) {
    setenv("SDL_AUDIODRIVER", audioDriver, 1);
    AppPtr app(new App(std::move(options)));
    const int status = app->startUp();
    EXPECT_EQ(status, 0);
    // The failed App is released at once through AppCloser.
    if (status != 0) return nullptr;
    useTestKeyboard(*app);
    return app;
}

bool stepFrame(App& app, float dt) {
    // The clock is the App's own: the next frame is dt after previousTime, not after real time.
    return app.frame(app.previousTime + dt);
}

bool stepUntil(App& app, float dt, int frames, const std::function<bool()>& done) {
    for (int k = 0; k < frames; ++k) {
        if (done()) return true;
        // When the loop ends, done() is still asked once more, so a condition met by that last
        // frame counts.
        if (!stepFrame(app, dt)) return done();
    }
    return done();
}

bool waitForSong(App& app) {
    // At most 100 frames of 0.01 s, each after waiting for any pending load.
    for (int k = 0; k < 100 && !app.currentTrack; ++k) {
        waitForLoad(app);
        stepFrame(app, 0.01f);
    }
    return app.currentTrack != nullptr;
}

AppPtr windowlessApp(Options options, uint64_t runSeed, const char* audioDriver) {
    setenv("SDL_AUDIODRIVER", audioDriver, 1);
    AppPtr app(new App(std::move(options)));
    app->runSeed = runSeed;
    app->prepareRun();
    app->input.letterKeys = mapLetterKeys(nullptr);  // each letter on its own key
    useTestKeyboard(*app);
    return app;
}

void tick(App& app, float dt) {
    app.totalTime += dt;
    app.input.step(heldKeys, nullptr, dt);
    app.update(dt);
}

bool tickUntil(App& app, float dt, int frames, const std::function<bool()>& done) {
    for (int k = 0; k < frames && !done(); ++k) tick(app, dt);
    return done();
}

void waitForLoad(App& app) {
    // valid() guards against waiting on an empty future; the 300 s limit keeps a hung load from
    // blocking the test for ever, and the call does not report whether the load finished.
    if (app.library.pending.valid()) app.library.pending.wait_for(std::chrono::seconds(300));
}

bool tickUntilSong(App& app) {
    for (int k = 0; k < 100 && !app.currentTrack; ++k) {
        waitForLoad(app);
        tick(app, 0.01f);
    }
    return app.currentTrack != nullptr;
}
