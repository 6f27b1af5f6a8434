// One viewer frame: its CPU side without GL (game step, simulated music, the
// game's events, the menu) over a simulated minute, with heap
// allocations counted; and a whole frame at 320x180 under the GL driver.
// The option menu: building it with everything shown, and its overlay pass
// at 384x576 under the GL driver.
#include <benchmark/benchmark.h>

#include "allocation_counter.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "gl_harness.h"
#include "renderer/overlay.h"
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

// The menu at its fullest: typing a 300-character comment (8 lines), a
// notice, a switched-off value, the pin and ON box under the cursor.
std::unique_ptr<ViewerState> busyMenu(int height) {
    auto v = benchViewer();
    v->framebufferHeight = height;
    v->options.disabled = true;
    v->typing = true;
    v->comment.clear();
    for (int k = 0; v->comment.size() < 300; ++k) v->comment += k % 7 == 6 ? "caf\xC3\xA9 " : "word ";
    v->comment.resize(300);
    v->notice = "SAVED: REBUILD THE GAME TO USE IT";
    v->noticeSeconds = 2.0f;
    v->code[FIELD_MOOD] = 1;  // switched off in the compiled list
    v->pins[FIELD_MOOD] = true;
    v->hoverRow = 3;
    v->cursorX = 306;
    v->cursorY = menuRowTop(3, 1.0f) + 5;
    return v;
}

void menu_build(benchmark::State& state) {
    auto v = busyMenu(900);
    v->buildMenu();  // warm-up: the lists and strings reach their sizes
    v->buildMenu();
    const long before = heapAllocations();
    long frames = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v->buildMenu().data());
        ++frames;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(heapAllocations() - before) / frames;
    state.counters["texts"] = static_cast<double>(v->menu.texts.size());
    state.counters["panels"] = static_cast<double>(v->renderer.panels.size());
}
BENCHMARK(menu_build)->Unit(benchmark::kMicrosecond);

void menu_overlay384x576(benchmark::State& state) {
    if (!useGlContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    // The harness's window grows to the frame, so that nothing is clipped.
    GLFWwindow* window = glfwGetCurrentContext();
    glfwSetWindowSize(window, 384, 576);
    glfwWaitEventsTimeout(0.2);
    glfwSwapBuffers(window);
    auto v = busyMenu(576);
    v->renderer.init(384, 576);
    const std::vector<HudText>& texts = v->buildMenu();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 384, 576);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (auto _ : state) {
        drawHud(v->renderer, texts);
        glFinish();
    }
    glDisable(GL_BLEND);
    state.counters["texts"] = static_cast<double>(texts.size());
    state.counters["panels"] = static_cast<double>(v->renderer.panels.size());
}
BENCHMARK(menu_overlay384x576)->Unit(benchmark::kMillisecond);

} // namespace
