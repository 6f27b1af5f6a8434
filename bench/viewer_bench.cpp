// One viewer frame: its CPU side without GL (game step, simulated music, the
// game's events, the hidden menu) over a simulated minute, with heap
// allocations counted; and a whole frame at 320x180 under the GL driver.
#include <benchmark/benchmark.h>

#include "allocation_counter.h"

#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "gl_harness.h"
#include "viewer/viewer.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;

std::unique_ptr<ViewerState> benchViewer() {
    ViewerOptions options;
    options.section = 4;  // DROP
    auto v = std::make_unique<ViewerState>(options, "/nowhere");
    v->rng.seed(1);
    v->section = 4;
    v->level = 2;
    v->framebufferWidth = 1600;
    v->framebufferHeight = 900;
    v->game.reset(v->rng());
    v->game.fillBoardForReview(v->rng());
    v->newScene();
    return v;
}

void cpuFrame(ViewerState& v) {
    v.clock += FRAME;
    v.gameStep(FRAME);
    v.game.update(FRAME);
    for (const GameEvent& event : v.game.events) v.renderer.onGameEvent(event);
    v.game.clearEvents();
    v.simulateMusic(FRAME);
    benchmark::DoNotOptimize(v.buildMenu());
}

void viewer_frameCpu(benchmark::State& state) {
    auto v = benchViewer();
    double worst = 0.0, total = 0.0;
    long frames = 0, lateAllocations = 0;
    for (auto _ : state) {
        for (int k = 0; k < 60 * 60; ++k) {
            const long before = heapAllocations();
            const auto start = std::chrono::steady_clock::now();
            cpuFrame(*v);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            worst = std::max(worst, seconds);
            total += seconds;
            ++frames;
            if (k >= 60) lateAllocations += heapAllocations() - before;
        }
    }
    state.counters["mean_us"] = total / frames * 1e6;
    state.counters["worst_us"] = worst * 1e6;
    state.counters["allocs_after_1s_per_frame"] = static_cast<double>(lateAllocations) / frames;
}
BENCHMARK(viewer_frameCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

void viewer_wholeFrame320x180(benchmark::State& state) {
    if (!useGlContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    auto v = benchViewer();
    v->renderer.init(320, 180);
    v->framebufferHeight = 180;
    v->newScene();
    for (auto _ : state) {
        cpuFrame(*v);
        v->renderer.renderFrame(v->game, v->levels, false, v->buildMenu(), v->clock, FRAME, 1.0f);
        glFinish();
    }
}
BENCHMARK(viewer_wholeFrame320x180)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace



