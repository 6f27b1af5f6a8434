// The frame: its CPU side (transition, clocks, camera, board instances,
// uniform values, exposure arithmetic; no GL call) for a full board, and the
// whole frame under the GL driver at two sizes, waiting for it to finish.
#include <benchmark/benchmark.h>

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <array>
#include <vector>

#include "game/game.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "gl_harness.h"
#include "renderer/background.h"
#include "renderer/frame.h"
#include "renderer/frame_decorations.h"
#include "renderer/post.h"
#include "renderer/renderer.h"

namespace {

// Every visible cell filled, a falling piece, hold and queue.
Game fullBoard() {
    Game game;
    game.reset(5);
    game.fillBoardForReview(5);
    for (int row = 2; row < BOARD_ROWS; ++row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            game.cells[row][column].piece = static_cast<int8_t>((row + column) % PIECE_TYPES);
        }
    }
    return game;
}

Scene benchScene(int palette, int blocks, int frame = frame_style::OUTLINE) {
    SceneCode code;
    code[FIELD_PALETTE] = palette;
    code[FIELD_HUE] = 7;
    code[FIELD_BACKGROUND] = 3;
    code[FIELD_PARTICLES] = 1;
    code[FIELD_BLOCKS] = blocks;
    code[FIELD_SHAPE] = 1;
    code[FIELD_FRAME] = frame;
    return expandScene(code);
}

// The CPU steps of renderFrame; range(0) = 1 keeps a wipe transition running,
// 2 the same wipe from the frame style VINES to WAVES (both styles built).
void frame_cpu_side(benchmark::State& state) {
    const bool wiping = state.range(0) != 0;
    const bool frames = state.range(0) == 2;
    const Game game = fullBoard();
    Renderer r;
    r.width = 1600;
    r.height = 900;
    r.setScene(benchScene(1, 1, frames ? frame_style::VINES : frame_style::OUTLINE), false, 0, 0.0f,
               0.0f);
    if (wiping) {
        r.setScene(benchScene(3, 11, frames ? frame_style::WAVES : frame_style::OUTLINE), true, 8,
                   1e9f, 0.5f);
        r.progress = 0.5f;  // a transition too long to end while measured
    }
    const MusicLevels levels;
    std::array<float, 12 * 7 * 4> readback{};
    readback.fill(0.3f);
    double time = 0.0;
    size_t instances = 0;
    for (auto _ : state) {
        time += 1.0 / 60.0;
        advanceFrame(r, game, levels, false, time, 1.0f / 60.0f);
        benchmark::DoNotOptimize(meshUpkeep(r.builtShape, r.builtExponent, r.blended.shape,
                                            r.blended.shapeExponent));
        r.frameSolid.clear();
        r.frameGhost.clear();
        r.framePlate.clear();
        r.buildBoardInstances(game, levels, r.frameSolid, r.frameGhost, r.framePlate, time);
        benchmark::DoNotOptimize(makeBlockUniforms(r, levels, time));
        benchmark::DoNotOptimize(makeBackgroundUniforms(r, levels, time));
        adaptToFrame(r, measureLuminance(readback.data(), 12, 7), 1.0f / 60.0f);
        benchmark::DoNotOptimize(makeCompositeUniforms(r, levels, time, 1.0f));
        instances = r.frameSolid.size() + r.frameGhost.size() + r.framePlate.size();
    }
    state.counters["instances"] = static_cast<double>(instances);
    state.SetLabel(frames ? "mid-wipe, VINES -> WAVES" : wiping ? "mid-wipe" : "idle");
}
BENCHMARK(frame_cpu_side)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A whole frame (renderFrame and the driver's work) at range(0) x range(1).
void frame_gl(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    if (!useGlContext()) {
        state.SkipWithError("no GL context (no display?)");
        return;
    }
    glfwSetWindowSize(glfwGetCurrentContext(), width, height);
    const Game game = fullBoard();
    Renderer r;
    r.init(width, height);
    r.setScene(benchScene(1, 1), false, 0, 0.0f, 0.0f);
    const MusicLevels levels;
    const std::vector<HudText> texts;
    double time = 0.0;
    // The driver compiles its shaders on first use: not part of a frame.
    for (int i = 0; i < 3; ++i) r.renderFrame(game, levels, false, texts, time, 0.0f, 1.0f);
    glFinish();
    for (auto _ : state) {
        time += 1.0 / 60.0;
        r.renderFrame(game, levels, false, texts, time, 1.0f / 60.0f, 1.0f);
        glFinish();
    }
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}
BENCHMARK(frame_gl)
    ->Args({320, 180})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
