#include "music/downloads.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include "music/ascii_title.h"
#include "system/platform.h"
#include "system/stop_signals.h"
#include "music/video_site.h"

namespace fs = std::filesystem;

namespace {

struct DownloadRegistry {
    std::mutex mutex;                   // guards everything below
    std::condition_variable changed;    // notified whenever an id leaves inProgress
    bool workerRunning = false;         // a worker thread exists
    std::set<std::string> inProgress;   // ids being downloaded now
    std::deque<std::string> queue;      // entries waiting for the worker, front first
};

// Built before main and never destroyed: a worker or a loading task still
// downloading when the process ends never meets a destroyed mutex.
DownloadRegistry& registry = *new DownloadRegistry;

// Holds an id in inProgress; letting go erases it and wakes the waiters, on
// every path out, exceptions included. Made with the registry's mutex held.
class InProgressClaim {
public:
    explicit InProgressClaim(std::string claimed) : id(std::move(claimed)) { registry.inProgress.insert(id); }
    ~InProgressClaim() {
        {
            std::lock_guard<std::mutex> lock(registry.mutex);
            registry.inProgress.erase(id);
        }
        registry.changed.notify_all();
    }
    InProgressClaim(const InProgressClaim&) = delete;
    InProgressClaim& operator=(const InProgressClaim&) = delete;

    const std::string id;
};

constexpr std::string_view SCRATCH_PREFIX = ".download-";
// Held locked by the download that uses the folder; no video id has this name.
constexpr const char* LOCK_NAME = ".lock";
// A folder without its lock file is a leftover from this age on: a new one
// gets its lock at once (folders of older versions have none).
constexpr auto UNLOCKED_LEFTOVER_AGE = std::chrono::minutes(1);

// A fresh folder under the cache for one download, locked while it is in use
// so that another game's start-up leaves it alone, and removed with whatever
// yt-dlp left in it when the download ends.
class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& parent) {
        // Another game's start-up may take a folder between its making and its
        // lock: then another one is made.
        for (int attempt = 0; attempt < 3 && folder.empty(); ++attempt) make(parent);
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
        if (lock >= 0) ::close(lock);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    fs::path folder;  // empty when it could not be made

private:
    void make(const fs::path& parent) {
        std::string name = (parent / (std::string(SCRATCH_PREFIX) + "XXXXXX")).string();
        if (!mkdtemp(name.data())) return;
        const std::string lockName = name + "/" + LOCK_NAME;
        const int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            ::rmdir(name.c_str());
            return;
        }
        // Locked, and not removed by a start-up that held the lock a moment before.
        struct stat info {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            lock = fd;
            folder = name;
            return;
        }
        // The start-up that holds the lock removes the folder.
        ::close(fd);
    }

    int lock = -1;
};

bool olderThan(const fs::path& path, std::chrono::seconds age) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    return !ec && fs::file_time_type::clock::now() - written > age;
}

// yt-dlp's output template for `folder`: a '%' of the folder is written "%%"
// (a literal percent), so the folder cannot add fields to the template.
std::string outputTemplate(const fs::path& folder) {
    std::string text;
    for (char c : folder.string()) {
        if (c == '%') text += '%';
        text += c;
    }
    return text + "/%(id)s.%(ext)s";
}

bool fileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

// The id of an entry the queue holds (it only holds valid video entries).
bool sameId(const std::string& entry, const std::string& id) {
    return videoEntryId(entry) == id;
}

// The yt-dlp program, and whether ORVALIS_YTDLP named it: "" when none is found.
struct YtDlpProgram {
    std::string path;
    bool named = false;
};

YtDlpProgram findYtDlpProgram() {
    const char* named = std::getenv("ORVALIS_YTDLP");
    if (named && *named && fileExists(named)) return {named, true};
    std::string program = findOnPath("yt-dlp");
    if (program.empty()) {
        const fs::path local = homeDir() / ".local" / "bin" / "yt-dlp";
        if (fileExists(local)) program = local.string();
    }
    return {program, false};
}

} // namespace

std::string findYtDlp(std::string* cannotRun) {
    if (cannotRun) cannotRun->clear();
    const YtDlpProgram program = findYtDlpProgram();
    if (program.path.empty()) return std::string();
    if (const int problem = cannotRun ? programProblem(program.path) : 0; problem != 0)
        *cannotRun = "[youtube] cannot run " + terminalSafe(program.path) +
                     (program.named ? " (ORVALIS_YTDLP)" : "") + ": " + std::strerror(problem) + "\n";

    std::string prefix = shellQuote(program.path);
    if (findOnPath("deno").empty() && !findOnPath("node").empty()) prefix += " --js-runtimes node";
    return prefix;
}

bool downloadAudio(const std::string& id, const std::string& title) {
    // The id goes into the command unquoted: only a valid id may.
    if (!isValidVideoId(id) || childGroupsEnded()) return false;
    std::string cannotRun;
    const std::string ytdlp = findYtDlp(&cannotRun);
    if (ytdlp.empty()) return false;  // the listing has told the user already
    std::printf("[youtube] downloading %s ...\n", terminalSafe(title).c_str());
    std::fflush(stdout);

    const fs::path root = cacheRoot();
    bool done = false;
    if (!cannotRun.empty()) {
        std::fputs(cannotRun.c_str(), stderr);
    } else {
        ScratchFolder scratch(root);
        if (!scratch.folder.empty()) {
            std::string command = ytdlp +
                                  " -q --no-warnings --no-playlist -f bestaudio -x --audio-format mp3 "
                                  "--audio-quality 2 -o " +
                                  shellQuote(outputTemplate(scratch.folder));
            const char* ffmpeg = std::getenv("ORVALIS_FFMPEG");
            if (ffmpeg && *ffmpeg) command += " --ffmpeg-location " + shellQuote(ffmpeg);
            // "--" keeps an id that starts with '-' from being read as an option.
            command += " -- " + id;

            const int status = runQuiet("exec " + command);
            const std::string killed = signalEnding(status);
            if (!killed.empty() && !childGroupsEnded())
                std::fprintf(stderr, "[youtube] yt-dlp was %s\n", killed.c_str());
            const fs::path made = scratch.folder / (id + ".mp3");
            std::error_code ec;
            const auto size = fs::file_size(made, ec);
            if (status == 0 && !ec && size > 0) {
                fs::rename(made, root / (id + ".mp3"), ec);
                done = !ec;
            }
        }
    }
    // A download that a stop ended is no failure to report.
    if (!done && !childGroupsEnded())
        std::fprintf(stderr, "[youtube] could not download %s (%s)\n", terminalSafe(title).c_str(), id.c_str());
    return done;
}

void removeLeftDownloads() {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(cacheRoot(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->path().filename().string().starts_with(SCRATCH_PREFIX) && !it->is_symlink(typeError) &&
            it->is_directory(typeError))
            folders.push_back(it->path());
    }
    for (const fs::path& folder : folders) {
        const int fd = ::open((folder / LOCK_NAME).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd >= 0) {
            // Held while the folder is removed, so that no download takes it meanwhile.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(folder, ec);
            ::close(fd);
        } else if (errno == ENOENT && olderThan(folder, UNLOCKED_LEFTOVER_AGE)) {
            fs::remove_all(folder, ec);
        }
    }
}

bool waitForDownloadsToEnd(double seconds) {
    std::unique_lock<std::mutex> lock(registry.mutex);
    return registry.changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                     [] { return registry.inProgress.empty(); });
}

void queueDownloads(const std::vector<std::string>& entries) {
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const std::string& entry : entries) {
        if (!isVideoEntry(entry)) continue;
        const std::string id = videoEntryId(entry);
        if (!isValidVideoId(id) || isDownloaded(entry) || registry.inProgress.contains(id)) continue;
        if (std::any_of(registry.queue.begin(), registry.queue.end(),
                        [&](const std::string& queued) { return sameId(queued, id); }))
            continue;
        registry.queue.push_back(entry);
    }
    if (registry.workerRunning || registry.queue.empty()) return;
    try {
        // The worker waits for the mutex held here, and so finds the flag set.
        std::thread(downloadWorker).detach();
        registry.workerRunning = true;
    } catch (const std::exception&) {
        // No thread: the entries stay queued for the next call, and the
        // loading task downloads its own song.
    }
}

void downloadWorker() {
    try {
        for (;;) {
            std::optional<InProgressClaim> claim;  // outlives the lock below
            std::string entry;
            {
                std::lock_guard<std::mutex> lock(registry.mutex);
                // A stopping program starts no further download.
                if (childGroupsEnded()) registry.queue.clear();
                // Skip what is in the cache already or being fetched by a loading task.
                while (!registry.queue.empty() && (isDownloaded(registry.queue.front()) ||
                                                   registry.inProgress.contains(videoEntryId(registry.queue.front()))))
                    registry.queue.pop_front();
                if (registry.queue.empty()) {
                    registry.workerRunning = false;
                    return;
                }
                entry = std::move(registry.queue.front());
                registry.queue.pop_front();
                claim.emplace(videoEntryId(entry));
            }
            // A failed download is not retried here; the loading task tries once more.
            try {
                downloadAudio(claim->id, videoEntryTitle(entry));
            } catch (...) {
            }
        }
    } catch (...) {
        // Whatever went wrong, the next queueDownloads may start a new worker.
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.workerRunning = false;
    }
}

std::string ensureDownloaded(const std::string& entry) {
    if (!isVideoEntry(entry)) return std::string();
    const std::string id = videoEntryId(entry);
    if (!isValidVideoId(id)) return std::string();
    const std::string path = (cacheRoot() / (id + ".mp3")).string();

    std::optional<InProgressClaim> claim;  // outlives the lock below
    {
        std::unique_lock<std::mutex> lock(registry.mutex);
        registry.changed.wait(lock, [&] { return !registry.inProgress.contains(id); });
        if (isDownloaded(entry)) return path;
        if (childGroupsEnded()) return std::string();
        claim.emplace(id);
        // This task fetches it: the worker must not fetch it again.
        std::erase_if(registry.queue, [&](const std::string& queued) { return sameId(queued, id); });
    }
    return downloadAudio(id, videoEntryTitle(entry)) ? path : std::string();
}

DownloadRegistryView downloadRegistrySnapshot() {
    std::lock_guard<std::mutex> lock(registry.mutex);
    DownloadRegistryView view;
    view.workerRunning = registry.workerRunning;
    view.inProgress.assign(registry.inProgress.begin(), registry.inProgress.end());
    view.queue.assign(registry.queue.begin(), registry.queue.end());
    return view;
}
