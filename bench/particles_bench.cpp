// Particle layers: one layer's GPU time alone at 320x180 under the GL driver
// for a few styles, the CPU side of the frame's particle step with four
// layers mid-transition, the heap allocations of whole frames that draw
// layers, and the compile time of the particle program, cold and warm.
#include <benchmark/benchmark.h>

#include <glad/gl.h>

#include <chrono>
#include <string>

#include "allocation_counter.h"
#include "game/game.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "gl_harness.h"
#include "renderer/frame.h"
#include "renderer/particles.h"
#include "renderer/renderer.h"
#include "shaders.h"

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 180;
constexpr int RAIN = 13;
constexpr int SNOWFALL = 50;
constexpr int FIREFLIES = 12;
constexpr int WIPE_DIAGONAL = 8;

ParticleLayer benchLayer(int kind, int sprite, float density) {
    ParticleLayer layer;
    layer.kind = kind;
    layer.sprite = sprite;
    layer.density = density;
    return layer;
}

Scene benchScene(int hue, const ParticleLayer& first, const ParticleLayer& second) {
    SceneCode code;
    code[FIELD_PALETTE] = 1;
    code[FIELD_HUE] = hue;
    code[FIELD_PARTICLES] = 1;
    Scene scene = expandScene(code);
    scene.layers = {first, second};
    scene.layerCount = 2;
    return scene;
}

// Two scenes of two layers each, halfway through a wipe that never ends.
void startWipe(Renderer& r) {
    r.setScene(benchScene(3, benchLayer(particle_kind::GALAXY, 0, 0.8f), benchLayer(SNOWFALL, 0, 0.3f)),
               false, 0, 0.0f, 0.0f);
    r.setScene(benchScene(15, benchLayer(particle_kind::SKYLINE, 3, 0.8f), benchLayer(FIREFLIES, 2, 0.3f)),
               true, WIPE_DIAGONAL, 1e9f, 0.7f);
    r.progress = 0.5f;
}

// A typical moment of music.
MusicLevels benchMusic() {
    MusicLevels m;
    for (int band = 0; band < music_slot::SPECTRUM_BANDS; ++band) {
        m[music_slot::SPECTRUM + band] = 0.6f - 0.02f * static_cast<float>(band);
    }
    m[music_slot::BASS] = 0.5f;
    m[music_slot::MID] = 0.4f;
    m[music_slot::HIGH] = 0.3f;
    m[music_slot::LOUD] = 0.5f;
    m[music_slot::KICK] = 0.2f;
    return m;
}

const char* layerName(int kind) {
    switch (kind) {
    case particle_kind::GALAXY: return "GALAXY";
    case particle_kind::OCEAN: return "OCEAN";
    case RAIN: return "RAIN streaks";
    case particle_kind::BOKEH: return "BOKEH";
    default: return "?";
    }
}

// One layer alone at density 1 into the scene target, waiting for the driver:
// range(0) kind, range(1) sprite.
void particles_gpu(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int sprite = static_cast<int>(state.range(1));
    if (!useGlContext()) {
        state.SkipWithError("no GL context (no display?)");
        return;
    }
    Renderer r;
    r.init(WIDTH, HEIGHT);
    const ParticleLayer layer = benchLayer(kind, sprite, 1.0f);
    r.setScene(benchScene(3, layer, layer), false, 0, 0.0f, 0.0f);
    const MusicLevels levels = benchMusic();
    advanceFrame(r, Game{}, levels, false, 1.0, 0.0f);
    r.particleClock = 5.0f;
    glBindFramebuffer(GL_FRAMEBUFFER, r.msaaFbo);
    glViewport(0, 0, WIDTH, HEIGHT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The driver builds its code for the program on first use: not measured.
    drawParticleLayer(r, layer, r.current, 1.0f, true, levels);
    glFinish();
    for (auto _ : state) {
        r.particleClock += 1.0f / 60.0f;
        drawParticleLayer(r, layer, r.current, 1.0f, true, levels);
        glFinish();
    }
    state.counters["instances"] = particleInstanceCount(kind, 1.0f);
    state.SetLabel(layerName(kind));
}
BENCHMARK(particles_gpu)
    ->Args({particle_kind::GALAXY, 0})
    ->Args({particle_kind::OCEAN, 0})
    ->Args({RAIN, PARTICLE_SPRITE_STREAK})
    ->Args({particle_kind::BOKEH, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The CPU side of the particle step without GL: the list of draws and the
// uniform values of the four layers of a wipe.
void particles_cpu_side(benchmark::State& state) {
    Renderer r;
    r.width = 1600;
    r.height = 900;
    startWipe(r);
    const MusicLevels levels = benchMusic();
    advanceFrame(r, Game{}, levels, false, 1.0, 0.0f);
    float sink = 0.0f;
    const long before = heapAllocations();
    for (auto _ : state) {
        const ParticleDrawList list = particleDraws(r);
        for (int i = 0; i < list.count; ++i) {
            const ParticleDraw& d = list.draws[static_cast<size_t>(i)];
            if (!particleLayerDrawn(r, d.weight)) continue;
            const ParticleUniforms u = makeParticleUniforms(r, *d.layer, *d.owner, d.weight, d.newSide, levels);
            sink += u.count + u.bright;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.counters["allocs/frame"] = static_cast<double>(heapAllocations() - before) /
                                     static_cast<double>(state.iterations());
}
BENCHMARK(particles_cpu_side)->Unit(benchmark::kMicrosecond);

// The particle step on a real context (every uniform looked up and set by
// name, four instanced draws); the driver's work waits outside the timing.
void particles_step_gl(benchmark::State& state) {
    if (!useGlContext()) {
        state.SkipWithError("no GL context (no display?)");
        return;
    }
    Renderer r;
    r.init(WIDTH, HEIGHT);
    startWipe(r);
    const MusicLevels levels = benchMusic();
    advanceFrame(r, Game{}, levels, false, 1.0, 0.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, r.msaaFbo);
    drawParticleLayers(r, levels);
    glFinish();
    const long before = heapAllocations();
    for (auto _ : state) {
        drawParticleLayers(r, levels);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["allocs/frame"] = static_cast<double>(heapAllocations() - before) /
                                     static_cast<double>(state.iterations());
    state.SetLabel("4 layers mid-wipe; llvmpipe shades the vertices within the draw call");
}
BENCHMARK(particles_step_gl)->Unit(benchmark::kMicrosecond);

// Whole frames whose scene draws two layers, after warm-up: range(0) 1 keeps
// a wipe of two scenes running (the blended scene's strings are copied then).
void particles_frame_allocs(benchmark::State& state) {
    const bool wiping = state.range(0) != 0;
    if (!useGlContext()) {
        state.SkipWithError("no GL context (no display?)");
        return;
    }
    Renderer r;
    r.init(WIDTH, HEIGHT);
    if (wiping) {
        startWipe(r);
    } else {
        r.setScene(benchScene(3, benchLayer(particle_kind::GALAXY, 0, 0.8f), benchLayer(SNOWFALL, 0, 0.3f)),
                   false, 0, 0.0f, 0.0f);
    }
    Game game;
    game.reset(5);
    game.fillBoardForReview(5);
    const MusicLevels levels = benchMusic();
    const std::vector<HudText> texts;
    double time = 0.0;
    for (int i = 0; i < 3; ++i) r.renderFrame(game, levels, false, texts, time, 0.0f, 1.0f);
    glFinish();
    const long before = heapAllocations();
    for (auto _ : state) {
        time += 1.0 / 60.0;
        r.renderFrame(game, levels, false, texts, time, wiping ? 0.0f : 1.0f / 60.0f, 1.0f);
        glFinish();
    }
    state.counters["allocs/frame"] = static_cast<double>(heapAllocations() - before) /
                                     static_cast<double>(state.iterations());
    state.SetLabel(wiping ? "mid-wipe, 4 layers" : "idle, 2 layers");
}
BENCHMARK(particles_frame_allocs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Compiling and linking the particle program and drawing one particle with
// it, which makes the driver build its code. Cold: each run's source differs
// by a comment, so no shader cache has seen it; warm: the same source every run.
void particles_compile(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    if (!useGlContext()) {
        state.SkipWithError("no GL context (no display?)");
        return;
    }
    Renderer r;
    r.init(WIDTH, HEIGHT);
    r.setScene(benchScene(3, benchLayer(particle_kind::BOKEH, 5, 0.1f), benchLayer(0, 0, 0.1f)), false, 0,
               0.0f, 0.0f);
    advanceFrame(r, Game{}, MusicLevels{}, false, 1.0, 0.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, r.msaaFbo);
    const GLuint builtIn = r.particleProgram;
    // A start that no earlier run of this benchmark has used.
    const long long stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    long long run = 0;
    std::string source;
    auto buildAndDraw = [&](const char* vertex) {
        r.particleProgram = compileProgram(vertex, shaders::PARTICLE_FS, "particles");
        drawParticleLayer(r, r.current.layers[0], r.current, 1.0f, true, MusicLevels{});
        glFinish();
    };
    if (!cold) {  // the cache sees the source once before the runs
        buildAndDraw(shaders::PARTICLE_VS);
        glDeleteProgram(r.particleProgram);
    }
    for (auto _ : state) {
        source = shaders::PARTICLE_VS;
        if (cold) source += "\n// run " + std::to_string(stamp) + "-" + std::to_string(run++) + "\n";
        buildAndDraw(source.c_str());
        state.PauseTiming();
        glUseProgram(0);
        glDeleteProgram(r.particleProgram);
        state.ResumeTiming();
    }
    r.particleProgram = builtIn;
    state.SetLabel(cold ? "cold" : "warm");
}
BENCHMARK(particles_compile)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
