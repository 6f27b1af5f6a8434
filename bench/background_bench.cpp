// The background pass: its GPU time alone at 320x180 under the GL driver for
// a few styles (with and without a surface, idle and mid-wipe), the CPU side
// of drawBackground with its heap allocations, and the compile time of the
// background program, cold (a source the shader cache has not seen) and warm.
#include <benchmark/benchmark.h>

#include <glad/gl.h>

#include <chrono>
#include <string>

#include "allocation_counter.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "gl_harness.h"
#include "renderer/background.h"
#include "renderer/renderer.h"
#include "shaders.h"

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 180;
constexpr int SURFACE_SMOKE = 1;
constexpr int WIPE_WARPED_DISSOLVE = 24;  // the costliest wipe noise

Scene benchScene(int style, int surface, int hue) {
    SceneCode code;
    code[FIELD_PALETTE] = 1;
    code[FIELD_HUE] = hue;
    code[FIELD_PARTICLES] = 1;
    code[FIELD_BACKGROUND] = style;
    code[FIELD_SURFACE] = surface;
    return expandScene(code);
}

// A renderer at 320x180 showing the style, or wiping into it from the same
// style on other colours, halfway.
bool setUpRenderer(Renderer& r, int style, int surface, bool wiping) {
    if (!useGlContext()) return false;
    r.init(WIDTH, HEIGHT);
    r.setScene(benchScene(style, surface, 3), false, 0, 0.0f, 0.0f);
    if (wiping) {
        r.setScene(benchScene(style, surface, 15), true, WIPE_WARPED_DISSOLVE, 1e9f, 1.0f);
        r.progress = 0.5f;
        r.mix = 0.5f;
        r.wipeFront = 0.675f;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, r.msaaFbo);
    glViewport(0, 0, WIDTH, HEIGHT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    return true;
}

const char* styleName(int style) {
    switch (style) {
    case 0: return "GRADIENT";
    case 11: return "STARFIELD";
    case 25: return "RIDGELINES";
    case 26: return "CITY";
    default: return "?";
    }
}

// The pass alone, waiting for the driver: range(0) style, range(1) surface,
// range(2) 1 for mid-wipe.
void background_gpu(benchmark::State& state) {
    const int style = static_cast<int>(state.range(0));
    const int surface = static_cast<int>(state.range(1));
    const bool wiping = state.range(2) != 0;
    Renderer r;
    if (!setUpRenderer(r, style, surface, wiping)) {
        state.SkipWithError("no GL context (no display?)");
        return;
    }
    const MusicLevels levels;
    double time = 10.0;
    // The driver builds its code for the program on first use: not measured.
    drawBackground(r, levels, time);
    glFinish();
    for (auto _ : state) {
        time += 1.0 / 60.0;
        drawBackground(r, levels, time);
        glFinish();
    }
    std::string label = styleName(style);
    if (surface != 0) label += " + SMOKE";
    if (wiping) label += ", mid-wipe";
    state.SetLabel(label);
}
BENCHMARK(background_gpu)
    ->ArgsProduct({{0, 11, 25, 26}, {0, SURFACE_SMOKE}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The CPU side of drawBackground: the uniform values, every location looked up
// and set by name, the draw call. The pass covers a single pixel, and the
// driver's work waits outside the timing.
void background_cpu_side(benchmark::State& state) {
    Renderer r;
    if (!setUpRenderer(r, 26, SURFACE_SMOKE, true)) {
        state.SkipWithError("no GL context (no display?)");
        return;
    }
    glViewport(0, 0, 1, 1);
    const MusicLevels levels;
    double time = 10.0;
    for (int i = 0; i < 3; ++i) drawBackground(r, levels, time);  // warm-up
    glFinish();
    const long before = heapAllocations();
    for (auto _ : state) {
        time += 1.0 / 60.0;
        drawBackground(r, levels, time);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["allocs/frame"] = static_cast<double>(heapAllocations() - before) /
                                     static_cast<double>(state.iterations());
}
BENCHMARK(background_cpu_side)->Unit(benchmark::kMicrosecond);

// Compiling and linking the background program and drawing one pixel with it,
// which makes the driver build its code. Cold: each run's source differs by a
// comment, so no shader cache has seen it; warm: the same source every run.
void background_compile(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    if (!useGlContext()) {
        state.SkipWithError("no GL context (no display?)");
        return;
    }
    const std::string base =
        std::string(shaders::BG_FS_HEAD) + shaders::NOISE_GLSL + shaders::BG_FS_BODY;
    // A start that no earlier run of this benchmark has used.
    const long long stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    GLuint fbo = 0, texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 1, 1, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, 1, 1);
    glBindVertexArray(vao);
    long long run = 0;
    std::string source;
    if (!cold) {  // the cache sees the source once before the runs
        const GLuint program = compileProgram(shaders::FULLSCREEN_VS, base.c_str(), "background");
        glUseProgram(program);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFinish();
        glDeleteProgram(program);
    }
    for (auto _ : state) {
        source = base;
        if (cold)
            source += "\n// run " + std::to_string(stamp) + "-" + std::to_string(run++) + "\n";
        const GLuint program = compileProgram(shaders::FULLSCREEN_VS, source.c_str(), "background");
        glUseProgram(program);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFinish();
        state.PauseTiming();
        glUseProgram(0);
        glDeleteProgram(program);
        state.ResumeTiming();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    glDeleteVertexArrays(1, &vao);
    state.SetLabel(cold ? "cold" : "warm");
}
BENCHMARK(background_compile)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
