// Song analysis on a synthesised 4-minute song at 48 kHz, and its FFT.
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "demo/song_synth.h"
#include "music/analysis.h"
#include "music/fft.h"

namespace {

constexpr unsigned int RATE = 48000;

// 128 bars at 128 bpm: 240 s.
const std::vector<float>& fourMinuteSong() {
    // Built once on first call and shared by both analysis benchmarks, so synthesis stays out of
    // the timing.
    static const std::vector<float> song = synth::structuredSong(RATE, {18, 18, 18, 18, 18, 18, 20}).samples;
    return song;
}

void analyze(benchmark::State& state, int workers) {
    const std::vector<float>& song = fourMinuteSong();
    // Each iteration analyses the whole song; DoNotOptimize keeps the result from being discarded.
    for (auto _ : state) benchmark::DoNotOptimize(analyzeSong(song, RATE, workers));
    state.counters["workers"] = workers;
    // Song length in seconds: sample count over RATE.
    state.counters["song_s"] = static_cast<double>(song.size()) / RATE;
}

void analysis_song_4min_single_worker(benchmark::State& state) { analyze(state, 1); }
void analysis_song_4min_default_workers(benchmark::State& state) { analyze(state, defaultFrameWorkers()); }

void analysis_fft(benchmark::State& state) {
    // range(0) is the transform size, 2048 or 16384 from the registrations below.
    const FftPlan plan(static_cast<size_t>(state.range(0)));
    std::vector<std::complex<float>> buf(plan.size());
    // A repeating ramp of real values from -3 to 3, imaginary parts zero.
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = {static_cast<float>(i % 7) - 3.0f, 0.0f};
    for (auto _ : state) {
        plan.transform(buf);
        benchmark::DoNotOptimize(buf.data());
    }
}

} // namespace

// Wall-clock time, with at least 2 s of runs per benchmark.
BENCHMARK(analysis_song_4min_single_worker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(analysis_song_4min_default_workers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(analysis_fft)->Arg(2048)->Arg(16384)->Unit(benchmark::kMicrosecond);
