// Loading a song: decoding, resampling, trimming and analysing a 4-minute
// 44.1 kHz MP3, and polling the loading task.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "demo/song_synth.h"
#include "music/decoder.h"
#include "music/library.h"
#include "sound_files.h"

namespace {

// A 4-minute structured song (128 bars at 128 bpm), written once as a stereo MP3.
const std::string& fourMinuteMp3() {
    // The folder is static, so the file stays for every benchmark in the process. The lambda
    // writes the song only on the first call.
    static TempFolder folder;
    static const std::string path = [] {
        const unsigned int rate = 44100;
        // The section lengths sum to 16+20+16+20+16+20+20 = 128 bars.
        const auto song = synth::structuredSong(rate, {16, 20, 16, 20, 16, 20, 20});
        std::vector<float> stereo(song.samples.size() * 2);
        // The mono song is copied into both channels of an interleaved stereo buffer, left at 2i
        // and right at 2i+1.
        for (size_t i = 0; i < song.samples.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = song.samples[i];
        const auto file = folder / "four minutes.mp3";
        // Every benchmark here needs the file, so a failed write ends the process.
        if (!writeSoundFile(file, stereo, 2, rate, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)) std::abort();
        return file.string();
    }();
    return path;
}

// Resets the process's peak resident size, so the next reading covers only what follows.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMemoryMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

// Runs `work` with standard output sent to /dev/null (the loader prints its summary).
template <typename Work>
void quietly(Work work) {
    // Flushing before the swap sends earlier output to the real stdout. The second flush sends the
    // work's buffered output to /dev/null before fd 1 is restored from the duplicate.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    work();
    std::fflush(stdout);
    dup2(saved, 1);
    ::close(null);
    ::close(saved);
}

void load_track_mp3_4min(benchmark::State& state) {
    const std::string& path = fourMinuteMp3();
    double peak = 0.0;
    for (auto _ : state) {
        // Each run's peak starts from its own reset, and peak keeps the largest of the three runs.
        resetPeakMemory();
        std::shared_ptr<Track> track;
        quietly([&] { track = loadTrack(path, 48000); });
        if (!track) state.SkipWithError("the song did not load");
        peak = std::max(peak, peakMemoryMB());
        benchmark::DoNotOptimize(track);
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(load_track_mp3_4min)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void load_decode_mp3_4min(benchmark::State& state) {
    const std::string& path = fourMinuteMp3();
    std::vector<float> samples;
    for (auto _ : state) {
        if (!decodeAudioFile(path, 48000, samples)) state.SkipWithError("the song did not decode");
        benchmark::DoNotOptimize(samples.data());
    }
    // Counts two samples per frame, as for interleaved stereo.
    state.counters["frames"] = static_cast<double>(samples.size() / 2);
}
BENCHMARK(load_decode_mp3_4min)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void load_take_ready_running(benchmark::State& state) {
    Library library;
    std::promise<std::shared_ptr<Track>> running;
    library.pending = running.get_future();
    // The promise has no value yet, so each call sees a task that is still running.
    for (auto _ : state) benchmark::DoNotOptimize(library.takeReady());
    // Gives the future a value before the promise is destroyed, so the shared state is not left
    // abandoned.
    running.set_value(nullptr);
}
BENCHMARK(load_take_ready_running);

void load_take_ready_finished(benchmark::State& state) {
    Library library;
    auto track = std::make_shared<Track>();
    for (auto _ : state) {
        // Only takeReady is timed. Building a future that is already ready happens while timing is
        // paused.
        state.PauseTiming();
        std::promise<std::shared_ptr<Track>> done;
        done.set_value(track);
        library.pending = done.get_future();
        state.ResumeTiming();
        benchmark::DoNotOptimize(library.takeReady());
    }
}
BENCHMARK(load_take_ready_finished);

} // namespace
