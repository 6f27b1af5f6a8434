// Game-event effects: the CPU side of the worst effects frame and of a play
// frame (effect advance, board instances with lock effects, the meter, both
// burst lists; no GL call), the event of a four-row clear, heap allocations
// per frame, and the bursts pass with a full particle list at 320x180 under
// the GL driver.
#include <benchmark/benchmark.h>

#include <glad/gl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "allocation_counter.h"
#include "game/game.h"
#include "game/random.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "gl_harness.h"
#include "renderer/effects.h"
#include "renderer/frame.h"
#include "renderer/lock_effects.h"
#include "renderer/renderer.h"

namespace {

Scene benchScene(int lockEffect) {
    SceneCode code;
    code[FIELD_PALETTE] = 1;
    code[FIELD_HUE] = 7;
    code[FIELD_BACKGROUND] = 3;
    code[FIELD_PARTICLES] = 1;
    code[FIELD_BLOCKS] = 1;
    code[FIELD_SHAPE] = 1;
    Scene scene = expandScene(code);
    scene.lockEffect = lockEffect;
    return scene;
}

// Every visible cell filled; the top eight rows' pairs hold eight recent locks.
Game fullBoardWithLocks() {
    Game game;
    game.reset(5);
    game.pieceActive = false;
    for (int row = 2; row < BOARD_ROWS; ++row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            BoardCell& cell = game.cells[row][column];
            cell.piece = static_cast<int8_t>((row + column) % PIECE_TYPES);
            cell.lockGlow = 0.0f;
        }
    }
    for (int lock = 0; lock < 8; ++lock) {
        const float glow = 0.95f - 0.1f * static_cast<float>(lock);
        const int row = 10 + lock;
        const int column = (lock * 3) % 8;
        for (int dc = 0; dc < 2; ++dc) {
            for (int dr = 0; dr < 2; ++dr) game.cells[row + dr][column + dc].lockGlow = glow;
        }
    }
    return game;
}

std::vector<EventCell> rowCells(int first, int count) {
    std::vector<EventCell> cells;
    for (int r = first; r < first + count; ++r) {
        for (int c = 0; c < BOARD_COLUMNS; ++c) cells.push_back({c, r, (c + r) % PIECE_TYPES});
    }
    return cells;
}

// Standard output sent to /dev/null while alive: the events print their lines.
struct QuietStdout {
    int saved = -1;
    QuietStdout() {
        std::fflush(stdout);
        saved = dup(1);
        FILE* null = std::fopen("/dev/null", "w");
        if (null != nullptr) {
            dup2(fileno(null), 1);
            std::fclose(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, 1);
            close(saved);
        }
    }
};

// 9000 particles over the board, 400 sprites of the three kinds.
void fillLists(Renderer& r) {
    uint64_t seed = 17;
    while (r.bursts.size() < BURST_CAP) {
        BurstParticle p;
        p.pos = {20.0f * rng::uniform(seed) - 10.0f, 24.0f * rng::uniform(seed) - 12.0f, 0.3f};
        p.vel = {rng::uniform(seed) - 0.5f, rng::uniform(seed), 0.0f};
        p.color = {0.9f, 0.5f, 0.2f};
        p.maxLife = 60.0f;
        p.life = 30.0f + 30.0f * rng::uniform(seed);
        p.size = 0.12f;
        r.bursts.push_back(p);
    }
    for (int i = 0; r.sprites.size() < SPRITE_CAP; ++i) {
        r.spawnEffectSprite(i % 3, {0.0f, 5.0f, 0.7f}, {1.0f, 2.0f, 0.0f}, {0.8f, 0.3f, 0.6f}, 60.0f, 0.3f,
                            2.0f, 1.0f);
    }
}

// The renderer's effect state, to put a frame's starting point back.
struct EffectState {
    std::vector<BurstParticle> bursts;
    std::vector<EffectSprite> sprites;
    std::vector<ClearingCell> clearingCells;
    std::vector<QuadClearAnimation> quadClears;
    uint64_t rng = 0;
    float slowMotionFxTime = 0.0f;

    void save(const Renderer& r) {
        bursts = r.bursts;
        sprites = r.sprites;
        clearingCells = r.clearingCells;
        quadClears = r.quadClears;
        rng = r.rng;
        slowMotionFxTime = r.slowMotionFxTime;
    }
    // Copies into the renderer's lists, which keep their storage.
    void restore(Renderer& r) const {
        r.bursts.assign(bursts.begin(), bursts.end());
        r.sprites.assign(sprites.begin(), sprites.end());
        r.clearingCells.assign(clearingCells.begin(), clearingCells.end());
        r.quadClears.assign(quadClears.begin(), quadClears.end());
        r.rng = rng;
        r.slowMotionFxTime = slowMotionFxTime;
    }
};

// The CPU steps of a frame that effects touch.
void effectsFrame(Renderer& r, const Game& game, const MusicLevels& levels, double time) {
    advanceFrame(r, game, levels, false, time, 1.0f / 60.0f);
    r.frameSolid.clear();
    r.frameGhost.clear();
    r.framePlate.clear();
    r.buildBoardInstances(game, levels, r.frameSolid, r.frameGhost, r.framePlate, time);
    r.drawSlowMotionMeter(game, time);
    buildBurstInstances(r, paleFactor(r.blended.pale), r.burstInstances, r.glowInstances);
}

void runFrames(benchmark::State& state, Renderer& r, const Game& game) {
    const MusicLevels levels;
    EffectState start;
    start.save(r);
    double time = 1.0;
    effectsFrame(r, game, levels, time);  // first use of every list
    const long before = heapAllocations();
    for (auto _ : state) {
        state.PauseTiming();
        start.restore(r);
        state.ResumeTiming();
        time += 1.0 / 60.0;
        effectsFrame(r, game, levels, time);
        benchmark::DoNotOptimize(r.glowInstances.data());
    }
    state.counters["allocs/frame"] = static_cast<double>(heapAllocations() - before) /
                                     static_cast<double>(state.iterations());
    state.counters["particles"] = static_cast<double>(r.burstInstances.size());
    state.counters["glow"] = static_cast<double>(r.glowInstances.size());
    state.counters["instances"] =
        static_cast<double>(r.frameSolid.size() + r.frameGhost.size() + r.framePlate.size());
}

// The worst frame: 9000 particles, 400 sprites, a four-row clear just begun,
// the slow-motion overlay's expanding outlines at their fullest, the meter,
// a full board under BLOOM with 8 recent locks.
void effects_worst_frame_cpu(benchmark::State& state) {
    const Game game = fullBoardWithLocks();
    Renderer r;
    r.width = 1600;
    r.height = 900;
    r.setScene(benchScene(lock_effect::BLOOM), false, 0, 0.0f, 0.0f);
    advanceFrame(r, game, MusicLevels{}, false, 1.0, 0.0f);
    {
        QuietStdout quiet;
        r.forcedClearFx = 0;
        GameEvent clear;
        clear.type = GameEventType::LineClear;
        clear.count = 4;
        clear.cells = rowCells(18, 4);
        r.onGameEvent(clear);
    }
    r.bursts.clear();
    fillLists(r);
    r.slowMotionFx = 2;
    r.slowMotionFxOn = true;
    r.slowMotionLevel = 1.0f;
    r.slowMotionFxTime = 8.6f;  // five outlines
    r.meterLevel = 0.7f;
    r.lockAge = 0.2f;
    r.lockCenter = {4.0f, 17.5f};
    runFrames(state, r, game);
    state.SetLabel("target < 2 ms");
}
BENCHMARK(effects_worst_frame_cpu)->Unit(benchmark::kMicrosecond);

// A play frame: a review board, one recent SPARKS lock and a two-row clear's
// few hundred particles.
void effects_play_frame_cpu(benchmark::State& state) {
    Game game;
    game.reset(5);
    game.fillBoardForReview(5);
    for (int c = 3; c < 6; ++c) game.cells[12][c].lockGlow = 0.9f;
    Renderer r;
    r.width = 1600;
    r.height = 900;
    r.setScene(benchScene(lock_effect::SPARKS), false, 0, 0.0f, 0.0f);
    advanceFrame(r, game, MusicLevels{}, false, 1.0, 0.0f);
    GameEvent lock;
    lock.type = GameEventType::Lock;
    lock.cells = {{3, 12, 2}, {4, 12, 2}, {5, 12, 2}, {4, 11, 2}};
    r.onGameEvent(lock);
    GameEvent clear;
    clear.type = GameEventType::LineClear;
    clear.count = 2;
    clear.cells = rowCells(20, 2);
    r.onGameEvent(clear);
    r.meterLevel = 0.4f;
    runFrames(state, r, game);
    state.SetLabel("target < 1 ms");
}
BENCHMARK(effects_play_frame_cpu)->Unit(benchmark::kMicrosecond);

// The event of a four-row clear (back-to-back: two animations), from empty
// lists each time.
void effects_quad_clear_event(benchmark::State& state) {
    Renderer r;
    r.setScene(benchScene(0), false, 0, 0.0f, 0.0f);
    GameEvent clear;
    clear.type = GameEventType::LineClear;
    clear.count = 4;
    clear.backToBack = true;
    clear.cells = rowCells(18, 4);
    QuietStdout quiet;
    size_t particles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.bursts.clear();
        r.clearingCells.clear();
        r.quadClears.clear();
        state.ResumeTiming();
        r.onGameEvent(clear);
        particles = r.bursts.size();
    }
    state.counters["particles"] = static_cast<double>(particles);
    state.SetLabel("target < 0.3 ms");
}
BENCHMARK(effects_quad_clear_event)->Unit(benchmark::kMicrosecond);

// The bursts pass alone into the scene target at 320x180 with 9000 particles
// and the worst frame's glow dots, waiting for the driver.
void effects_bursts_gpu(benchmark::State& state) {
    if (!useGlContext()) {
        state.SkipWithError("no GL context (no display?)");
        return;
    }
    const Game game = fullBoardWithLocks();
    Renderer r;
    r.init(320, 180);
    r.setScene(benchScene(lock_effect::BLOOM), false, 0, 0.0f, 0.0f);
    fillLists(r);
    r.slowMotionFx = 2;
    r.slowMotionFxOn = true;
    r.slowMotionLevel = 1.0f;
    r.slowMotionFxTime = 8.6f;
    r.meterLevel = 0.7f;
    advanceFrame(r, game, MusicLevels{}, false, 1.0, 0.0f);
    r.buildBoardInstances(game, MusicLevels{}, r.frameSolid, r.frameGhost, r.framePlate, 1.0);
    r.drawSlowMotionMeter(game, 1.0);
    glBindFramebuffer(GL_FRAMEBUFFER, r.msaaFbo);
    glViewport(0, 0, 320, 180);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    drawBursts(r);  // the driver builds its code on first use: not measured
    glFinish();
    for (auto _ : state) {
        drawBursts(r);
        glFinish();
    }
    state.counters["particles"] = static_cast<double>(r.burstInstances.size());
    state.counters["glow"] = static_cast<double>(r.glowInstances.size());
    state.SetLabel("320x180, both lists (instance building included)");
}
BENCHMARK(effects_bursts_gpu)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole frames of a game with running effects on a real context, after
// warm-up: heap allocations per frame in steady state.
void effects_frame_allocs(benchmark::State& state) {
    if (!useGlContext()) {
        state.SkipWithError("no GL context (no display?)");
        return;
    }
    const Game game = fullBoardWithLocks();
    Renderer r;
    r.init(320, 180);
    r.setScene(benchScene(lock_effect::CONFETTI), false, 0, 0.0f, 0.0f);
    fillLists(r);
    r.slowMotionFx = 4;
    r.slowMotionFxOn = true;
    r.slowMotionLevel = 1.0f;
    const MusicLevels levels;
    const std::vector<HudText> texts;
    double time = 1.0;
    for (int i = 0; i < 3; ++i) r.renderFrame(game, levels, false, texts, time, 0.0f, 1.0f);
    glFinish();
    const long before = heapAllocations();
    for (auto _ : state) {
        time += 1.0 / 60.0;
        r.renderFrame(game, levels, false, texts, time, 1.0f / 60.0f, 1.0f);
        glFinish();
    }
    state.counters["allocs/frame"] = static_cast<double>(heapAllocations() - before) /
                                     static_cast<double>(state.iterations());
    state.SetLabel("320x180, 9000 particles, 400 sprites, fireflies overlay");
}
BENCHMARK(effects_frame_allocs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
