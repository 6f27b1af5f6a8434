/*
 * Times the scene generator's three steps: makeScene with a fresh seed on each call, sceneForLevel
 * cycling through 64 prebuilt scenes at levels 0 and 2, and lerpScenes between two fixed scenes.
 */
#include <benchmark/benchmark.h>

#include "game/scene_generator.h"
#include "game/scene_levels.h"

namespace {

void scene_makeScene(benchmark::State& state) {
    SongTraits traits;
    traits.hash = 0x5eed;
    uint64_t seed = 0;
    for (auto _ : state) benchmark::DoNotOptimize(makeScene(traits, seed++));
}
BENCHMARK(scene_makeScene)->Unit(benchmark::kMicrosecond);

void scene_sceneForLevel(benchmark::State& state) {
    std::vector<Scene> bases;
    for (uint64_t seed = 0; seed < 64; ++seed) bases.push_back(makeScene(SongTraits{}, seed));
    size_t i = 0;
    for (auto _ : state) {
        const Scene& base = bases[i++ % bases.size()];
        benchmark::DoNotOptimize(sceneForLevel(base, i % 2 == 0 ? 0 : 2, 0.9f));
    }
}
BENCHMARK(scene_sceneForLevel)->Unit(benchmark::kMicrosecond);

void scene_lerpScenes(benchmark::State& state) {
    const Scene a = makeScene(SongTraits{}, 1), b = makeScene(SongTraits{}, 2);
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lerpScenes(a, b, t));
        // t climbs by 0.01 and drops back to 0 only once it passes 1, so the last value used may
        // be slightly above 1.
        t = t > 1.0f ? 0.0f : t + 0.01f;
    }
}
BENCHMARK(scene_lerpScenes)->Unit(benchmark::kMicrosecond);

} // namespace
