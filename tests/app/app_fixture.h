// Running the game's App in the test process: fixture songs, an App on a
// hidden small window or without one, a keyboard the test holds keys on, and frames stepped
// at chosen times.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"

// A mono 48 kHz WAV of `seconds`: a kick every half second over a quiet tone.
void writeTestSong(const std::filesystem::path& path, double seconds);

// A scene code that software GL draws quickly, for the game's runs whose test
// is not about scenes: night, a gradient sky, no particle layers, glass
// ziggurat blocks (a profile of few vertices; the block meshes cost most in
// small frames).
inline constexpr const char* CHEAP_SCENE = "0000040000000000170004";

// The options of a test run: hidden, 160x90, seed 7, songs in order.
Options testOptions(std::vector<std::string> songs);

// The keys the test holds; an App's input reads them once the test's keyboard
// is plugged in.
void holdKeys(std::initializer_list<int> keys);
void releaseKeys();
void useTestKeyboard(App& app);

// Shuts the App down (when its window is still open) before deleting it.
struct AppCloser {
    void operator()(App* app) const;
};
using AppPtr = std::unique_ptr<App, AppCloser>;

// An App that has started up (with the playback device named by
// SDL_AUDIODRIVER, set before the start), or null with a failure recorded.
AppPtr startApp(Options options, const char* audioDriver = "none");

// An App started without a window (no display needed): the playback device
// named by SDL_AUDIODRIVER, the song list, the game and the first scene; the
// test's keyboard is plugged in.
AppPtr windowlessApp(Options options, uint64_t runSeed = 42, const char* audioDriver = "none");
// One frame of a windowless App: the time step, the input step with the keys
// the test holds, and everything up to drawing.
void tick(App& app, float dt);
// Ticks until done() holds, at most `frames` times; false when it never did.
bool tickUntil(App& app, float dt, int frames, const std::function<bool()>& done);
// Waits (in real time) for a load the library is running to finish.
void waitForLoad(App& app);
// Ticks until the first song plays, waiting for the loads.
bool tickUntilSong(App& app);

// Steps frames of dt seconds of the App's clock, at most `frames` of them,
// until done() holds; false when it never did.
bool stepUntil(App& app, float dt, int frames, const std::function<bool()>& done);
// One frame dt after the previous one; false when the loop has ended.
bool stepFrame(App& app, float dt);
// Steps until the first song plays (loads run in the background).
bool waitForSong(App& app);
