// The game's HUD: building its texts with every row shown, laying them out
// into triangles (CPU), and the overlay pass under the GL driver at 320x180.
#include <benchmark/benchmark.h>

#include <glad/gl.h>

#include "allocation_counter.h"
#include "app/app.h"
#include "gl_harness.h"
#include "renderer/frame.h"
#include "renderer/overlay.h"

namespace {

// An App without a window whose HUD shows every row (pause and game over included).
std::unique_ptr<App> busyApp(int width, int height) {
    // The App gets an empty song list, and the fields below are then set directly so that each HUD
    // row has something to show.
    Options options;
    options.songs = {};
    auto app = std::make_unique<App>(std::move(options));
    app->renderer.width = width;
    app->renderer.height = height;
    // A current track with a title, a tempo and one section ending at 60 s gives the track rows
    // their data.
    auto track = std::make_shared<Track>();
    track->title = "A Song With A Title";
    track->analysis.traits.bpm = 128.0f;
    Section s;
    s.end = 60.0;
    track->analysis.sections = {s};
    app->currentTrack = track;
    app->library.entries = {"a.wav", "b.wav"};
    app->game.best = 12000;
    app->game.combo = 3;
    // Skip, a full slow meter, game over and pause each turn on a row; noticeTime is set far
    // beyond any time these benchmarks reach.
    app->skipRequested = true;
    app->game.slowMeter = SLOW_METER_FULL;
    app->game.gameOver = true;
    app->gameOverTime = 3.0f;
    app->paused = true;
    app->input.noticeTime = 1e9f;
    advanceFrame(app->renderer, app->game, app->levels, false, 0.0, 1.0f / 60.0f);
    return app;
}

// Sets every banner timer back to 1. The callers run it before each buildHud so the banners are
// shown in every build.
void refill(App& app) {
    app.seekBannerTime = app.couldNotLoadTime = app.slowMotionBannerTime = 1.0f;
    app.fourRowBannerTime = app.levelBannerTime = 1.0f;
}

void hud_build(benchmark::State& state) {
    auto app = busyApp(1600, 900);
    size_t texts = 0;
    for (auto _ : state) {
        refill(*app);
        // The list is a new vector on each iteration, so its allocation is part of the measured
        // time.
        const std::vector<HudText> list = app->buildHud(0.0f);
        texts = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["texts"] = static_cast<double>(texts);
}
BENCHMARK(hud_build)->Unit(benchmark::kMicrosecond);

void hud_layout(benchmark::State& state) {
    auto app = busyApp(1600, 900);
    refill(*app);
    const std::vector<HudText> texts = app->buildHud(0.0f);
    layoutOverlay(app->renderer, texts);  // warm-up: the lists reach their sizes
    const long before = heapAllocations();
    for (auto _ : state) {
        layoutOverlay(app->renderer, texts);
        benchmark::DoNotOptimize(app->renderer.overlayVertices.data());
    }
    // This is a total over all iterations, not a per-frame count: after the warm-up, any layout
    // that still allocates shows up here.
    state.counters["allocs"] = static_cast<double>(heapAllocations() - before);
    state.counters["vertices"] = static_cast<double>(app->renderer.overlayVertices.size() / 2);
}
BENCHMARK(hud_layout)->Unit(benchmark::kMicrosecond);

void hud_gpu320x180(benchmark::State& state) {
    if (!useGlContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    auto app = busyApp(320, 180);
    // busyApp only sets the renderer's size. init creates its GL objects at 320x180, and the frame
    // is advanced again after that.
    app->renderer.init(320, 180);
    advanceFrame(app->renderer, app->game, app->levels, false, 0.0, 1.0f / 60.0f);
    refill(*app);
    const std::vector<HudText> texts = app->buildHud(0.0f);
    // Draws onto the default framebuffer with straight alpha blending. The glFinish inside the
    // loop puts the driver's work into the measured time.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 320, 180);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (auto _ : state) {
        drawHud(app->renderer, texts);
        glFinish();
    }
    glDisable(GL_BLEND);
}
BENCHMARK(hud_gpu320x180)->Unit(benchmark::kMillisecond);

} // namespace
