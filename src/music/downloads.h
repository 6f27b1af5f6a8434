// Downloading video-site songs with yt-dlp into the song cache. One background
// worker fetches the next songs ahead; the task that loads a song downloads it
// itself, or waits when the worker is fetching it. A process-wide registry (a
// mutex, a condition variable, the ids being downloaded and the queue) is all
// they share.
#pragma once

#include <string>
#include <vector>

// The command that starts yt-dlp: its shell-quoted path (ORVALIS_YTDLP, else
// the search path, else ~/.local/bin/yt-dlp), with " --js-runtimes node" when
// node is on the search path and deno is not; "" when yt-dlp is not found.
// When `cannotRun` is given, it gets the line to write on standard error when
// the program found cannot be run ("[youtube] cannot run PATH
// (ORVALIS_YTDLP): REASON", the variable named when the path came from it),
// else "".
std::string findYtDlp(std::string* cannotRun = nullptr);

// Runs yt-dlp to make cacheRoot()/id.mp3 for a valid id; true when it did. The
// download goes to a fresh folder first (".download-XXXXXX", locked while in
// use), so a partial file never has the final name. None starts once the
// program is stopping, and a stop ends a running one quietly.
bool downloadAudio(const std::string& id, const std::string& title);

// Removes the download folders of the cache that no running game uses: those
// that a killed run left behind (their lock is free, or they have none and
// are older than a minute).
void removeLeftDownloads();

// Waits until no download runs, at most `seconds`: after endChildGroups, until
// every download's folder is removed. False when one still ran.
bool waitForDownloadsToEnd(double seconds);

// Queues the entries that still need a download for the background worker and
// starts the worker when none runs.
void queueDownloads(const std::vector<std::string>& entries);

// The cached mp3 of a video entry, downloading it (or waiting for the worker)
// when needed; "" when the entry is invalid or the download failed.
std::string ensureDownloaded(const std::string& entry);

// Body of the detached worker thread: downloads queued entries until the queue
// is empty or the program stops.
void downloadWorker();

// A copy of the download registry's state, for tests.
struct DownloadRegistryView {
    bool workerRunning = false;
    std::vector<std::string> inProgress;  // ids, in order
    std::vector<std::string> queue;       // entries, front first
};
DownloadRegistryView downloadRegistrySnapshot();
