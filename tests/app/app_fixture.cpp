#include "app_fixture.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "demo/song_synth.h"
#include "sound_files.h"

namespace {

KeySet heldKeys;

int readHeldKey(GLFWwindow*, int key) {
    return key >= 0 && key <= GLFW_KEY_LAST && heldKeys.test(static_cast<size_t>(key)) ? GLFW_PRESS
                                                                                       : GLFW_RELEASE;
}

} // namespace

void writeTestSong(const std::filesystem::path& path, double seconds) {
    constexpr unsigned RATE = 48000;
    std::vector<float> samples = synth::clickTrack(120.0, seconds, RATE, synth::Click::Kick);
    synth::mix(samples, synth::sine(220.0, seconds, RATE, 0.1f));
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
    releaseKeys();
    app.input.readKey = readHeldKey;
}

void AppCloser::operator()(App* app) const {
    if (app->window != nullptr) app->shutDown();
    delete app;
}

AppPtr startApp(Options options, const char* audioDriver) {
    setenv("SDL_AUDIODRIVER", audioDriver, 1);
    AppPtr app(new App(std::move(options)));
    const int status = app->startUp();
    EXPECT_EQ(status, 0);
    if (status != 0) return nullptr;
    useTestKeyboard(*app);
    return app;
}

bool stepFrame(App& app, float dt) {
    return app.frame(app.previousTime + dt);
}

bool stepUntil(App& app, float dt, int frames, const std::function<bool()>& done) {
    for (int k = 0; k < frames; ++k) {
        if (done()) return true;
        if (!stepFrame(app, dt)) return done();
    }
    return done();
}

bool waitForSong(App& app) {
    // Loading runs on its own thread: give it real time, not only frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!app.currentTrack && std::chrono::steady_clock::now() < deadline) {
        stepFrame(app, 0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return app.currentTrack != nullptr;
}
