// Start-up of the game on the demo song: an App on a hidden 1600x900 window
// with SDL's dummy playback device, timed to its first presented frame and to
// the start of the song. The shader cache is warmed once first; run with
// MESA_SHADER_CACHE_DISABLE=true for cold figures.
#include <benchmark/benchmark.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>

#include "app/app.h"
#include "gl_harness.h"
#include "renderer/renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void warmShaderCache() {
    static bool warm = false;
    if (warm || !useGlContext()) return;
    Renderer throwaway;
    throwaway.init(160, 90);
    warm = true;
}

void startup_demoSong(benchmark::State& state) {
    warmShaderCache();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    double init = 0, firstFrame = 0, play = 0;
    for (auto _ : state) {
        Options options;
        options.songs = {ORV_DEMO_SONG};
        options.hidden = true;
        options.seed = 1;
        App* app = new App(std::move(options));
        const Clock::time_point start = Clock::now();
        if (app->startUp() != 0) {
            state.SkipWithError("start-up failed");
            break;
        }
        const Clock::time_point started = Clock::now();
        app->frame(glfwGetTime());
        const Clock::time_point presented = Clock::now();
        while (!app->currentTrack) app->frame(glfwGetTime());
        const Clock::time_point playing = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(playing - start).count());
        init += millisecondsBetween(start, started);
        firstFrame += millisecondsBetween(start, presented);
        play += millisecondsBetween(start, playing);
        app->shutDown();
        delete app;  // waits for the next song's load
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["startUp_ms"] = init / n;
    state.counters["firstFrame_ms"] = firstFrame / n;
    state.counters["playTrack_ms"] = play / n;
    state.counters["loadAfterStartUp_ms"] = (play - init) / n;
}
BENCHMARK(startup_demoSong)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
