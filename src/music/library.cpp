/*
 * Turns arguments into a deduplicated list of files and video entries and deals them as a deck,
 * with the next entry last. prefetch takes the next entry and starts loadTrack on its own task,
 * which downloads if needed, decodes, trims silence and analyses a mono mix. takeReady hands the
 * finished Track over once. Failed loads arrive as null, never as exceptions.
 */
#include "music/library.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>
#include <unordered_set>

#include "game/random.h"
#include "music/ascii_title.h"
#include "music/decoder.h"
#include "music/downloads.h"
#include "system/platform.h"
#include "system/stop_signals.h"
#include "music/tempo.h"
#include "music/video_site.h"

namespace fs = std::filesystem;

namespace {

// Collects the supported audio files under `folder`. Symbolic links to folders
// are not followed; a folder or entry that cannot be read is skipped.
void collectAudioFiles(const fs::path& folder, std::vector<std::string>& found) {
    // An unreadable folder returns before the loop, and a failing increment stops the listing of
    // the rest of that folder.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        const fs::directory_entry& entry = *it;
        std::error_code statusError;
        // is_directory follows links while is_symlink looks at the entry itself, so a link to a
        // folder is neither descended into nor collected.
        if (entry.is_directory(statusError) && !entry.is_symlink(statusError)) {
            collectAudioFiles(entry.path(), found);
        } else if (entry.is_regular_file(statusError) && isSupportedAudioFile(entry.path())) {
            found.push_back(entry.path().string());
        }
    }
}

std::string titleOf(const std::string& entry) {
    if (isVideoEntry(entry)) return videoEntryTitle(entry);
    return fs::path(entry).stem().string();
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Cuts the silence at both ends of interleaved stereo `samples`, keeping 50 ms
// of it on each side, and reports what was cut; the seconds cut at the start.
double trimSilence(std::vector<float>& samples, uint32_t sampleRate) {
    const float threshold = 0.002f;
    const size_t frames = samples.size() / 2;
    // One twentieth of a second in frames: at 48000 Hz the margin is 2400 frames.
    const size_t margin = sampleRate / 20;
    auto loud = [&](size_t frame) {
        return std::fabs(samples[2 * frame]) >= threshold || std::fabs(samples[2 * frame + 1]) >= threshold;
    };
    size_t first = 0;
    while (first < frames && !loud(first)) ++first;
    size_t end = frames;  // silent throughout: only the last 50 ms remain
    if (first < frames)
        while (!loud(end - 1)) --end;
    const size_t keepStart = first > margin ? first - margin : 0;
    const size_t keepEnd = std::min(end + margin, frames);
    // Nothing is cut, and 0 is returned, when both kept bounds would be the buffer's own ends.
    if (keepEnd <= keepStart || (first <= margin && end + margin >= frames)) return 0.0;

    // The tail goes first so that the head erase moves fewer samples and keepEnd still counts from
    // the untouched start.
    samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(2 * keepEnd), samples.end());
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(2 * keepStart));
    std::printf("[library] trimmed %.2f s of silence at the start, %.2f s at the end\n",
                static_cast<double>(keepStart) / sampleRate,
                static_cast<double>(frames - keepEnd) / sampleRate);
    // For example, sound first at frame 48000 of 48000 Hz audio keeps from frame 45600 and returns
    // 0.95 s.
    return static_cast<double>(keepStart) / sampleRate;
}

// Returns null for a failed download, decode or empty result, and lets exceptions through for
// loadTrack to catch.
std::shared_ptr<Track> loadTrackOrThrow(const std::string& entry, uint32_t sampleRate) {
    const auto start = std::chrono::steady_clock::now();
    std::string path = entry;
    if (isVideoEntry(entry)) {
        // An empty path from ensureDownloaded means the video is not available as a file, so the
        // load fails.
        path = ensureDownloaded(entry);
        if (path.empty()) return nullptr;
    }

    auto track = std::make_shared<Track>();
    int problem = 0;
    if (!decodeAudioFile(path, sampleRate, track->samples, &problem)) {
        // A file that cannot be read says why; one that reads holds no audio the decoder takes.
        if (problem != 0)
            std::fprintf(stderr, "[library] cannot read %s: %s\n", terminalSafe(path).c_str(), std::strerror(problem));
        else
            std::fprintf(stderr, "[library] cannot decode %s\n", terminalSafe(path).c_str());
        return nullptr;
    }
    if (track->samples.empty()) return nullptr;
    track->path = path;
    track->title = titleOf(entry);
    track->sampleRate = sampleRate;

    // Trimming comes before analysis, so the analysis sees the trimmed audio, and leadTrimmed
    // tells how far its times lie from the file's start.
    track->leadTrimmed = trimSilence(track->samples, sampleRate);
    const double decodeMs = millisecondsSince(start);

    {
        const size_t frames = track->samples.size() / 2;
        // The analysis takes one channel: each mono sample is the mean of a left-right pair.
        std::vector<float> mono(frames);
        for (size_t i = 0; i < frames; ++i)
            mono[i] = (track->samples[2 * i] + track->samples[2 * i + 1]) * 0.5f;
        track->analysis = analyzeSong(mono, sampleRate);
    }
    const double totalMs = millisecondsSince(start);

    const SongTraits& traits = track->analysis.traits;
    std::printf("[library] %s  (decode %.0f ms, total %.0f ms)\n"
                "  bpm %.1f  key %s  bright %.2f  bass %.2f  air %.2f  dyn %.2f  dens %.2f  "
                "sections %zu  hash %016llx\n",
                terminalSafe(track->title).c_str(), decodeMs, totalMs, traits.bpm,
                keyName(traits.key, traits.minor).c_str(), traits.bright, traits.bass, traits.air,
                traits.dyn, traits.dens, traits.sectionStarts.size(),
                static_cast<unsigned long long>(traits.hash));
    std::fflush(stdout);
    return track;
}

// Starts loadTrack on a task of its own. When no thread can be had (out of
// memory or threads) the load is a failed one, as if the task had returned null.
std::future<std::shared_ptr<Track>> startLoading(const std::string& entry, uint32_t sampleRate) {
    try {
        // std::async throws std::system_error when it cannot start a thread; any std::exception
        // here becomes a ready future holding null.
        return std::async(std::launch::async, loadTrack, entry, sampleRate);
    } catch (const std::exception&) {
        std::promise<std::shared_ptr<Track>> failed;
        failed.set_value(nullptr);
        return failed.get_future();
    }
}

} // namespace

bool isSupportedAudioFile(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == ".mp3" || extension == ".wav" || extension == ".flac";
}

std::shared_ptr<Track> loadTrack(const std::string& entry, uint32_t sampleRate) {
    // A failed load is a null track: nothing may escape to the thread that waits for it.
    try {
        return loadTrackOrThrow(entry, sampleRate);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[library] could not load %s: %s\n", terminalSafe(titleOf(entry)).c_str(),
                     error.what());
    } catch (...) {
        std::fprintf(stderr, "[library] could not load %s: unknown error\n", terminalSafe(titleOf(entry)).c_str());
    }
    return nullptr;
}

void Library::buildSongList(const std::vector<std::string>& arguments) {
    // The flag limits removeLeftDownloads to a single call, made only when an argument will need
    // downloads.
    bool leftDownloadsRemoved = false;
    for (const std::string& argument : arguments) {
        // A stop during a listing ends the list there.
        if (stopRequested()) break;
        if ((isUrl(argument) || isVideoEntry(argument)) && !leftDownloadsRemoved) {
            removeLeftDownloads();
            leftDownloadsRemoved = true;
        }
        if (isUrl(argument)) {
            for (std::string& entry : playlistEntries(argument)) entries.push_back(std::move(entry));
            continue;
        }
        if (argument.starts_with("ytdl:")) {
            std::string entry = videoEntryForId(videoEntryId(argument));
            if (!entry.empty()) entries.push_back(std::move(entry));
            continue;
        }
        std::error_code ec;
        fs::file_status status = fs::status(argument, ec);
        // An argument that does not exist or cannot be examined is skipped without a message.
        if (ec) continue;
        if (fs::is_directory(status)) {
            std::vector<std::string> found;
            collectAudioFiles(argument, found);
            // Sorted so that a folder's songs come in path order, whatever order the directory
            // lists them in.
            std::sort(found.begin(), found.end());
            for (std::string& path : found) entries.push_back(std::move(path));
        } else if (fs::is_regular_file(status) && isSupportedAudioFile(argument)) {
            entries.push_back(argument);
        }
    }

    std::unordered_set<std::string> seen;
    std::vector<std::string> unique;
    unique.reserve(entries.size());
    // Keeps the first occurrence of each exact string across the whole list, including entries
    // from earlier calls.
    for (std::string& entry : entries)
        if (seen.insert(entry).second) unique.push_back(std::move(entry));
    entries = std::move(unique);
}

std::string Library::takeNext(uint64_t seed) {
    if (entries.empty()) return std::string();
    if (order.empty()) {
        // Filled in reverse so the back holds index 0: without shuffle, songs play in list order.
        for (size_t i = entries.size(); i-- > 0;) order.push_back(i);
        if (shuffle && order.size() >= 2) {
            uint64_t state = splitmix64(seed);
            // A Fisher-Yates shuffle driven by a generator seeded through splitmix64, so the seed
            // decides the order.
            for (size_t i = order.size(); i >= 2; --i) {
                uint64_t r = rng::next(state);
                std::swap(order[i - 1], order[r % i]);
            }
        }
        // A new pass never starts with the song just played.
        if (order.back() == lastIndex) std::swap(order.back(), order.front());
    }
    if (shuffle) {
        // Prefer a song that can start without a download among the next six.
        const size_t look = std::min<size_t>(6, order.size());
        // Scans from the back and moves the first file or downloaded video found to the back; if
        // none of the six qualifies, the order stays.
        for (size_t k = 0; k < look; ++k) {
            size_t position = order.size() - 1 - k;
            const std::string& entry = entries[order[position]];
            if (!isVideoEntry(entry) || isDownloaded(entry)) {
                std::swap(order[position], order.back());
                break;
            }
        }
    }
    lastIndex = order.back();
    order.pop_back();
    return entries[lastIndex];
}

void Library::prefetch(uint64_t seed) {
    // A valid pending future is a load whose result takeReady has not yet taken, so only one load
    // runs at a time.
    if (pending.valid() || entries.empty() || stopRequested()) return;
    std::string entry = takeNext(seed);
    nextTitle = titleOf(entry);
    const bool downloading = isVideoEntry(entry) && !isDownloaded(entry);
    std::printf("[library] preparing next song: %s%s\n", terminalSafe(nextTitle).c_str(),
                downloading ? " (downloading)" : "");
    std::fflush(stdout);
    pending = startLoading(entry, sampleRate);
    // Called after takeNext removed the chosen entry, so the queued downloads are for the songs
    // after it.
    queueUpcomingDownloads();
}

void Library::queueUpcomingDownloads() {
    std::vector<std::string> upcoming;
    // Walks from the back of the deck, skipping files, until three video entries are found or the
    // deck runs out.
    for (size_t k = order.size(); k-- > 0 && upcoming.size() < 3;) {
        const std::string& entry = entries[order[k]];
        if (isVideoEntry(entry)) upcoming.push_back(entry);
    }
    if (!upcoming.empty()) queueDownloads(upcoming);
}

std::shared_ptr<Track> Library::takeReady() {
    if (!pending.valid()) return nullptr;
    // A zero wait only looks at the state: it never blocks.
    if (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
    // Moving out leaves pending invalid, so a second call returns null and prefetch may start the
    // next load.
    std::future<std::shared_ptr<Track>> finished = std::move(pending);
    return finished.get();
}
