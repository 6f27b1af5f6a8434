// Video-site songs: reading a large cached list, finding an id's title across
// many cached lists, and queuing downloads that are already in the cache. Each
// benchmark works in a cache folder of its own (XDG_CACHE_HOME and HOME).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "music/downloads.h"
#include "music/video_site.h"
#include "sound_files.h"

namespace fs = std::filesystem;

namespace {

// Points the song cache (and the home folder) at a fresh temporary folder.
class BenchCache {
public:
    BenchCache() {
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        setenv("HOME", folder.path().c_str(), 1);
    }

private:
    TempFolder folder;
};

// A list file of `count` videos with titles of about 60 characters.
void writeList(const fs::path& path, int list, int count) {
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back("ytdl:L" + std::to_string(list) + "v" + std::to_string(i) + "xxxxxx\tArtist " +
                          std::to_string(i) + " - A song title of an ordinary length (Official Audio)");
    writeListFile(path, entries);
}

void video_readListFile_5000(benchmark::State& state) {
    BenchCache cache;
    const fs::path path = listsDir() / "list-big.tsv";
    writeList(path, 0, 5000);
    for (auto _ : state) {
        std::vector<std::string> entries = readListFile(path);
        benchmark::DoNotOptimize(entries.data());
    }
}

// The worst case: the id is in none of the 20 lists, so every line is read.
void video_videoEntryForId_20x500(benchmark::State& state) {
    BenchCache cache;
    for (int list = 0; list < 20; ++list) writeList(listsDir() / ("list-" + std::to_string(list) + ".tsv"), list, 500);
    for (auto _ : state) {
        std::string entry = videoEntryForId("notInAnyList");
        benchmark::DoNotOptimize(entry.data());
    }
}

// What every prefetch does once the next songs are in the cache.
void video_queueDownloads_3_downloaded(benchmark::State& state) {
    BenchCache cache;
    const std::vector<std::string> entries = {"ytdl:aaaaaaaaaaa\tA", "ytdl:bbbbbbbbbbb\tB", "ytdl:ccccccccccc\tC"};
    for (const std::string& entry : entries) {
        FILE* file = std::fopen((cacheRoot() / (videoEntryId(entry) + ".mp3")).c_str(), "wb");
        std::fputs("audio", file);
        std::fclose(file);
    }
    for (auto _ : state) queueDownloads(entries);
    if (downloadRegistrySnapshot().workerRunning) state.SkipWithError("a download worker was started");
}

} // namespace

BENCHMARK(video_readListFile_5000)->Unit(benchmark::kMillisecond);
BENCHMARK(video_videoEntryForId_20x500)->Unit(benchmark::kMillisecond);
BENCHMARK(video_queueDownloads_3_downloaded)->Unit(benchmark::kMicrosecond);
