// The sections step and the music timeline of an analysed 4-minute song, and the
// per-frame time queries on it.
#include <benchmark/benchmark.h>

#include <vector>

#include "demo/song_synth.h"
#include "music/analysis.h"
#include "music/queries.h"
#include "music/sections.h"
#include "music/tempo.h"
#include "music/timeline.h"

namespace {

constexpr unsigned int RATE = 48000;

// 128 bars at 128 bpm: 240 s, analysed once.
const SongAnalysis& fourMinuteAnalysis() {
    // A function-local static, so the song is synthesised and analysed on the first call only, and
    // all three benchmarks share that one analysis.
    static const SongAnalysis analysis =
        analyzeSong(synth::structuredSong(RATE, {18, 18, 18, 18, 18, 18, 20}).samples, RATE);
    return analysis;
}

void analysis_sections_4min(benchmark::State& state) {
    // A copy, so that analyzeSections can rewrite sections without changing the shared analysis
    // the other benchmarks read.
    SongAnalysis a = fourMinuteAnalysis();
    // Found once outside the loop and set again before each run, so only analyzeSections is timed
    // and every iteration starts from the same phase.
    const int firstPhase = firstDownbeatPhase(a.beats, a.frames, a.hopSeconds);
    for (auto _ : state) {
        a.downbeatPhase = firstPhase;
        analyzeSections(a);
        benchmark::DoNotOptimize(a.sections.data());
    }
    // The section count of the last iteration.
    state.counters["sections"] = static_cast<double>(a.sections.size());
}

void analysis_timeline_4min(benchmark::State& state) {
    const SongAnalysis& a = fourMinuteAnalysis();
    for (auto _ : state) benchmark::DoNotOptimize(computeSceneTimeline(a));
}

// One frame's questions at a moving song position.
void analysis_queries_per_frame(benchmark::State& state) {
    const SongAnalysis& a = fourMinuteAnalysis();
    const SceneTimeline timeline = computeSceneTimeline(a);
    double t = 0.0;
    for (auto _ : state) {
        // One 60 fps frame per iteration; past the duration it wraps to 0, so a 240 s song takes
        // 14400 iterations per pass.
        t += 1.0 / 60.0;
        if (t > a.traits.duration) t = 0.0;
        benchmark::DoNotOptimize(frameAt(a, t));
        benchmark::DoNotOptimize(energyAt(a, t));
        benchmark::DoNotOptimize(sectionIndexAt(a, t));
        benchmark::DoNotOptimize(beatPositionAt(a, t));
        benchmark::DoNotOptimize(phaseIndexAt(timeline, t));
        benchmark::DoNotOptimize(pulseAmountAt(timeline, t));
        // The mood is asked 1.2 s ahead, so near the end this time runs past the song's duration.
        benchmark::DoNotOptimize(sectionMoodAt(a, t + 1.2));
        benchmark::DoNotOptimize(sectionIntensityAt(a, t));
    }
}

} // namespace

BENCHMARK(analysis_sections_4min)->Unit(benchmark::kMillisecond);
BENCHMARK(analysis_timeline_4min)->Unit(benchmark::kMicrosecond);
BENCHMARK(analysis_queries_per_frame)->Unit(benchmark::kNanosecond);
