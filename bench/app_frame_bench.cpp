// The game side of a frame on a 4-minute analysed song, without drawing: the
// input step, song hand-over, the song clock, gravity, the computer player,
// music values and the scene's switching. Counts heap allocations per frame
// (only scene changes allocate: a scene variant is a new value with its texts).
#include <benchmark/benchmark.h>

#include "allocation_counter.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "app/app.h"
#include "app/music_values.h"
#include "demo/song_synth.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;

// About four minutes: 128 bars at 128 bpm.
const std::shared_ptr<Track>& benchSong() {
    static const std::shared_ptr<Track> track = [] {
        const synth::StructuredSong song = synth::structuredSong(48000, {16, 16, 16, 24, 16, 24, 16});
        auto t = std::make_shared<Track>();
        t->title = "bench";
        t->path = "bench.wav";
        t->analysis = analyzeSong(song.samples, 48000);
        t->samples.resize(2 * song.samples.size());
        return t;
    }();
    return track;
}

std::unique_ptr<App> playingApp() {
    Options options;
    options.autoplay = true;
    auto app = std::make_unique<App>(std::move(options));
    app->runSeed = 42;
    app->prepareRun();
    app->playTrack(benchSong());
    return app;
}

void app_frameSteps(benchmark::State& state) {
    auto app = playingApp();
    const KeySet noKeys;
    // Warm up: the lists reach their working sizes.
    for (int k = 0; k < 600; ++k) {
        app->input.step(noKeys, nullptr, FRAME);
        app->update(FRAME);
    }
    long frames = 0, planFrames = 0;
    double planSeconds = 0.0, worstPlanSeconds = 0.0;
    const long before = heapAllocations();
    for (auto _ : state) {
        const bool planned = app->autoplayPlanned;
        const auto start = std::chrono::steady_clock::now();
        app->input.step(noKeys, nullptr, FRAME);
        app->update(FRAME);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!planned && app->autoplayPlanned) {
            ++planFrames;
            planSeconds += seconds;
            worstPlanSeconds = std::max(worstPlanSeconds, seconds);
        }
        ++frames;
        if (app->songEnded()) app->simClock = 0.0;  // replay the song
        if (app->game.gameOver) app->game.restart();
    }
    state.counters["allocs_per_frame"] = static_cast<double>(heapAllocations() - before) / frames;
    state.counters["plan_frame_us"] = planFrames > 0 ? planSeconds / planFrames * 1e6 : 0.0;
    state.counters["worst_plan_frame_us"] = worstPlanSeconds * 1e6;
    state.counters["lines"] = app->game.lines;
}

void app_musicValues(benchmark::State& state) {
    const std::shared_ptr<Track>& track = benchSong();
    const SceneTimeline timeline = computeSceneTimeline(track->analysis);
    MusicLevels levels;
    float pulse = 0.0f;
    double clock = 0.0;
    const long before = heapAllocations();
    for (auto _ : state) {
        updateMusicLevels(levels, pulse, track->analysis, timeline, track->analysis.traits.bpm, 5, clock, FRAME,
                          false);
        clock += FRAME;
        if (clock > 230.0) clock = 0.0;
        benchmark::DoNotOptimize(levels);
    }
    state.counters["allocs"] = static_cast<double>(heapAllocations() - before);
}

const int registered = [] {
    benchmark::RegisterBenchmark("app/frame_steps", app_frameSteps)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("app/music_values", app_musicValues)->Unit(benchmark::kMicrosecond);
    return 0;
}();

} // namespace



