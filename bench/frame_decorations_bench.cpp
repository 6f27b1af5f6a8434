// Well-frame decorations: the CPU time of every FRAME style's boxes, of the
// two styles of a transition with the heap allocations of the frame's
// instance build around them, and the GPU time of the plate draw of WAVES at
// 320x180 under the GL driver.
#include <benchmark/benchmark.h>

#include <glad/gl.h>

#include <vector>

#include "allocation_counter.h"
#include "game/game.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "gl_harness.h"
#include "renderer/frame.h"
#include "renderer/frame_decorations.h"
#include "renderer/gl_uniforms.h"
#include "renderer/renderer.h"

namespace {

constexpr Vec3 FRAME_COLOR{0.1f, 0.9f, 0.8f};
constexpr double TIME = 12.5;

Scene sceneWithFrame(int frame) {
    SceneCode code;
    code[FIELD_PALETTE] = 1;
    code[FIELD_HUE] = 7;
    code[FIELD_BACKGROUND] = 4;
    code[FIELD_BLOCKS] = 1;
    code[FIELD_SHAPE] = 4;
    code[FIELD_FRAME] = frame;
    return expandScene(code);
}

// One style at full weight into a list that keeps its capacity: range(0) is the FRAME value.
void frame_decoration(benchmark::State& state) {
    const int style = static_cast<int>(state.range(0));
    const Scene scene = sceneWithFrame(style);
    std::vector<BlockInstance> plate;
    double time = TIME;
    for (auto _ : state) {
        plate.clear();
        time += 1.0 / 60.0;
        buildFrameDecoration({{plate, {}}, FRAME_COLOR, scene, time}, style, 1.0f);
        benchmark::DoNotOptimize(plate.data());
    }
    state.counters["instances"] = static_cast<double>(plate.size());
    state.SetLabel(sceneValueName(FIELD_FRAME, style));
}
BENCHMARK(frame_decoration)->DenseRange(0, frame_style::COUNT - 1)->Unit(benchmark::kMicrosecond);

// Half-way from VINES to WAVES: the old style at 1 - mix, the new one at mix.
void frame_decoration_transition(benchmark::State& state) {
    const Scene scene = sceneWithFrame(frame_style::WAVES);
    std::vector<BlockInstance> plate;
    double time = TIME;
    for (auto _ : state) {
        plate.clear();
        time += 1.0 / 60.0;
        const DecorationContext context{{plate, {}}, FRAME_COLOR, scene, time};
        buildFrameDecoration(context, frame_style::VINES, 0.6f * 0.5f);
        buildFrameDecoration(context, frame_style::WAVES, 0.6f * 0.5f);
        benchmark::DoNotOptimize(plate.data());
    }
    state.counters["instances"] = static_cast<double>(plate.size());
    state.SetLabel("VINES -> WAVES");
}
BENCHMARK(frame_decoration_transition)->Unit(benchmark::kMicrosecond);

// The frame's instance build (board, previews, backplate and both frame
// styles) mid-transition from VINES to WAVES, into the renderer's own lists,
// after one warm-up frame: heap allocations per frame.
void frame_decoration_allocs(benchmark::State& state) {
    Game game;
    game.reset(5);
    game.fillBoardForReview(5);
    Renderer r;
    r.width = 1600;
    r.height = 900;
    r.setScene(sceneWithFrame(frame_style::VINES), false, 0, 0.0f, 0.0f);
    r.setScene(sceneWithFrame(frame_style::WAVES), false, 0, 1e9f, 0.0f);
    r.progress = 0.5f;  // a transition too long to end while measured
    const MusicLevels levels;
    double time = TIME;
    const auto frame = [&] {
        time += 1.0 / 60.0;
        r.frameSolid.clear();
        r.frameGhost.clear();
        r.framePlate.clear();
        r.buildBoardInstances(game, levels, r.frameSolid, r.frameGhost, r.framePlate, time);
    };
    advanceFrame(r, game, levels, false, time, 0.0f);
    frame();
    const long before = heapAllocations();
    for (auto _ : state) frame();
    state.counters["allocs/frame"] = static_cast<double>(heapAllocations() - before) /
                                     static_cast<double>(state.iterations());
    state.counters["plate"] = static_cast<double>(r.framePlate.size());
}
BENCHMARK(frame_decoration_allocs)->Unit(benchmark::kMicrosecond);

// WAVES alone at the scene's brightness drawn as the frame draws the plate
// list (cube mesh, premultiplied, no depth writes) into the 320x180 scene
// target, upload included, waiting for the driver.
void frame_decoration_gpu(benchmark::State& state) {
    constexpr int WIDTH = 320, HEIGHT = 180;
    if (!useGlContext()) {
        state.SkipWithError("no GL context (no display?)");
        return;
    }
    Renderer r;
    r.init(WIDTH, HEIGHT);
    const Scene scene = sceneWithFrame(frame_style::WAVES);
    r.setScene(scene, false, 0, 0.0f, 0.0f);
    advanceFrame(r, Game{}, MusicLevels{}, false, TIME, 0.0f);
    std::vector<BlockInstance> plate;
    buildFrameDecoration({{plate, {}}, FRAME_COLOR, r.blended, TIME}, frame_style::WAVES,
                         scene.frameBrightness);

    glBindFramebuffer(GL_FRAMEBUFFER, r.msaaFbo);
    glViewport(0, 0, WIDTH, HEIGHT);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glUseProgram(r.blockProgram);
    // What the emissive path of the block program reads.
    setUniform(r.blockProgram, "uVP", r.viewProj);
    setUniform(r.blockProgram, "uDepth", r.blended.blockDepth);
    setUniform(r.blockProgram, "uPale", 0.0f);
    glBindVertexArray(r.cubeMesh.vao);
    const auto draw = [&] {
        glBindBuffer(GL_ARRAY_BUFFER, r.instanceVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(plate.size() * sizeof(BlockInstance)),
                     plate.data(), GL_STREAM_DRAW);
        glDrawElementsInstanced(GL_TRIANGLES, r.cubeMesh.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(plate.size()));
        glFinish();
    };
    draw();  // the driver builds its code for the program on first use
    for (auto _ : state) draw();
    glBindVertexArray(0);
    state.counters["instances"] = static_cast<double>(plate.size());
    state.SetLabel("WAVES 320x180");
}
BENCHMARK(frame_decoration_gpu)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
