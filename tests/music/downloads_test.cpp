// Finding yt-dlp, the download command and its outcomes, the download queue
// shared by the worker and the loading tasks, with the yt-dlp stand-in, a
// download that a stop ends, and the download folders that killed runs left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "hostile_title.h"
#include "music/downloads.h"
#include "system/platform.h"
#include "system/stop_signals.h"
#include "music/video_site.h"
#include "process_deadline.h"
#include "sound_files.h"
#include "video_site_sandbox.h"

namespace fs = std::filesystem;

namespace {

using Calls = std::vector<std::vector<std::string>>;

// A test that starts the stand-in or another process ends within this, or
// fails: each takes moments.
constexpr double DEADLINE = 20.0;
// A death test's process ends after this, sooner than the test's deadline.
constexpr unsigned PROCESS_DEADLINE_SECONDS = 10;

const std::vector<std::string> DOWNLOAD_OPTIONS = {"-q", "--no-warnings", "--no-playlist", "-f", "bestaudio", "-x",
                                                   "--audio-format", "mp3", "--audio-quality", "2", "-o"};

// The ids that the logged download calls asked for, in the order they ended.
std::vector<std::string> downloadedIds(const Calls& calls) {
    std::vector<std::string> ids;
    for (const auto& call : calls)
        if (call.size() >= 2 && call[call.size() - 2] == "--") ids.push_back(call.back());
    return ids;
}

// What is left in the cache folder besides the lists: mp3s and scratch folders.
std::vector<std::string> cacheContent() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(cacheRoot()))
        if (entry.path().filename() != "lists") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool downloading(const std::string& id) {
    const auto ids = downloadRegistrySnapshot().inProgress;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string mp3Of(const std::string& id) {
    return (cacheRoot() / (id + ".mp3")).string();
}

// Keeps the download messages off the test log until end(), which gives them back.
class Quiet {
public:
    Quiet() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~Quiet() { end(); }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    void end() {
        if (ended) return;
        ended = true;
        std::fflush(stdout);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }
    std::string out, err;

private:
    bool ended = false;
};

// Holds the lock of a download folder from a process of its own, as another
// game's download does, until it goes (or the test's deadline ends it).
class LockHolder {
public:
    explicit LockHolder(const fs::path& lockFile) {
        int ready[2], hold[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(hold) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        holder = ::fork();
        if (holder == 0) {
            const int fd = ::open(lockFile.c_str(), O_RDWR);
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::write(ready[1], "", 1) == 1) {
                // Until the test lets go: the end of its pipe.
                char byte;
                ::close(hold[1]);
                while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        letGo = hold[1];
        char byte;
        locked = holder > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() {
        if (letGo >= 0) ::close(letGo);
        if (holder > 0) ::waitpid(holder, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool locked = false;

private:
    pid_t holder = -1;
    int letGo = -1;
};

} // namespace

TEST(FindYtDlp, OrderOfPlacesAndTheJavaScriptRuntime) {
    const struct {
        const char* name;
        bool onPath, inHome, named, namedMissing, node, deno;
        const char* expected;  // "path", "home", "named" or "" for none
        bool runtime;
    } cases[] = {
        {"search path", true, true, false, false, false, false, "path", false},
        {"named first", true, true, true, false, false, false, "named", false},
        {"named but missing", true, false, false, true, false, false, "path", false},
        {"home", false, true, false, false, false, false, "home", false},
        {"nowhere", false, false, false, true, true, false, "", false},
        {"node alone", true, false, false, false, true, false, "path", true},
        {"node and deno", true, false, false, false, true, true, "path", false},
        {"deno alone", true, false, false, false, false, true, "path", false},
    };
    for (const auto& c : cases) {
        VideoSiteSandbox sandbox(c.onPath);
        const fs::path home = sandbox.root() / "home" / ".local" / "bin" / "yt-dlp";
        const fs::path named = sandbox.root() / "my tools" / "it's yt-dlp";
        if (c.inHome) sandbox.copyStandIn(home);
        if (c.named) sandbox.copyStandIn(named);
        if (c.named || c.namedMissing) sandbox.env.set("ORVALIS_YTDLP", named.string());
        if (c.node) sandbox.addTool("node");
        if (c.deno) sandbox.addTool("deno");
        std::string expected;
        if (std::string(c.expected) == "path") expected = shellQuote((sandbox.bin() / "yt-dlp").string());
        if (std::string(c.expected) == "home") expected = shellQuote(home.string());
        if (std::string(c.expected) == "named") expected = shellQuote(named.string());
        if (c.runtime) expected += " --js-runtimes node";
        EXPECT_EQ(findYtDlp(), expected) << c.name;
    }
    VideoSiteSandbox empty(true);
    empty.env.set("ORVALIS_YTDLP", "");
    EXPECT_EQ(findYtDlp(), shellQuote((empty.bin() / "yt-dlp").string()));
}

TEST(DownloadAudio, TheCommandWordByWord) {
    const struct {
        const char* name;
        std::string id, ffmpeg, cacheFolder;
        bool node, deno;
    } cases[] = {
        {"plain", "abc", "", "cache", false, false},
        {"ffmpeg with spaces", "abc", "/opt/my tools/ff mpeg", "cache", false, false},
        {"node alone", "abc", "", "cache", true, false},
        {"node and deno", "abc", "", "cache", true, true},
        {"id that looks like an option", "-rf_x", "", "cache", false, false},
        {"cache path with % and a space", "abc", "", "100% cache %(id)s", false, false},
    };
    for (const auto& c : cases) {
        VideoSiteSandbox sandbox;
        sandbox.env.set("XDG_CACHE_HOME", (sandbox.root() / c.cacheFolder).string());
        if (!c.ffmpeg.empty()) sandbox.env.set("ORVALIS_FFMPEG", c.ffmpeg);
        if (c.node) sandbox.addTool("node");
        if (c.deno) sandbox.addTool("deno");
        Quiet quiet;
        const bool done = downloadAudio(c.id, "Title");
        quiet.end();
        EXPECT_TRUE(done) << c.name << quiet.err;
        EXPECT_EQ(quiet.out, "[youtube] downloading Title ...\n") << c.name;
        EXPECT_EQ(cacheContent(), (std::vector<std::string>{c.id + ".mp3"})) << c.name;

        const Calls calls = sandbox.calls();
        ASSERT_EQ(calls.size(), 1u) << c.name;
        std::vector<std::string> expected;
        if (c.node && !c.deno) expected = {"--js-runtimes", "node"};
        expected.insert(expected.end(), DOWNLOAD_OPTIONS.begin(), DOWNLOAD_OPTIONS.end());
        // The scratch folder's name is made fresh; its '%' is doubled.
        const std::string& outputTemplate = calls[0].at(expected.size());
        std::string root = cacheRoot().string(), escaped;
        for (char ch : root) escaped += ch == '%' ? std::string("%%") : std::string(1, ch);
        EXPECT_TRUE(outputTemplate.starts_with(escaped + "/.download-")) << outputTemplate;
        EXPECT_TRUE(outputTemplate.ends_with("/%(id)s.%(ext)s")) << outputTemplate;
        expected.push_back(outputTemplate);
        if (!c.ffmpeg.empty()) expected.insert(expected.end(), {"--ffmpeg-location", c.ffmpeg});
        expected.insert(expected.end(), {"--", c.id});
        EXPECT_EQ(calls[0], expected) << c.name;
    }
}

TEST(DownloadAudio, FailuresLeaveNoFileAndNoScratchFolder) {
    const struct {
        const char* file;
        int status;
    } cases[] = {{"partial", 1}, {"full", 1}, {"none", 0}, {"empty", 0}};
    for (const auto& c : cases) {
        VideoSiteSandbox sandbox;
        sandbox.env.set("STANDIN_FILE", c.file);
        sandbox.env.set("STANDIN_STATUS", std::to_string(c.status));
        Quiet quiet;
        EXPECT_FALSE(downloadAudio("abc", "A Title")) << c.file;
        quiet.end();
        EXPECT_EQ(quiet.out, "[youtube] downloading A Title ...\n");
        EXPECT_EQ(quiet.err, "[youtube] could not download A Title (abc)\n");
        EXPECT_TRUE(cacheContent().empty()) << c.file;
        EXPECT_EQ(sandbox.calls().size(), 1u);
    }
}

// The title prints with its UTF-8 and without what would act on a terminal.
TEST(DownloadAudio, TitlesPrintSafely) {
    VideoSiteSandbox sandbox;
    Quiet done;
    EXPECT_TRUE(downloadAudio("abc", HOSTILE_TITLE));
    done.end();
    EXPECT_EQ(done.out, "[youtube] downloading " + HOSTILE_TITLE_PRINTED + " ...\n");
    sandbox.env.set("STANDIN_STATUS", "1");
    Quiet failed;
    EXPECT_FALSE(downloadAudio("def", HOSTILE_TITLE));
    failed.end();
    EXPECT_EQ(failed.err, "[youtube] could not download " + HOSTILE_TITLE_PRINTED + " (def)\n");
}

TEST(DownloadAudio, RefusesWithoutRunningAnything) {
    VideoSiteSandbox sandbox;
    for (const std::string& id : std::vector<std::string>{"a;b", "", "$(touch x)", "a b", std::string(65, 'a')}) {
        Quiet quiet;
        EXPECT_FALSE(downloadAudio(id, "T")) << id;
        quiet.end();
        EXPECT_EQ(quiet.out + quiet.err, "") << id;
    }
    EXPECT_TRUE(sandbox.calls().empty());

    VideoSiteSandbox noYtDlp(false);
    Quiet quiet;
    EXPECT_FALSE(downloadAudio("abc", "T"));
    quiet.end();
    EXPECT_EQ(quiet.out + quiet.err, "");  // the listing has told the user already
}

// ORVALIS_YTDLP naming what cannot be run (a folder, a file without leave to
// run it) says why, as ORVALIS_FFMPEG does, when a listing or a download
// needs yt-dlp; nothing runs, and the search path's yt-dlp is not taken.
TEST(DownloadAudio, AYtDlpThatCannotRunSaysWhy) {
    const std::string address = "https://www.youtube.com/playlist?list=PL1";
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "a file that may not be run");
        VideoSiteSandbox sandbox;
        const fs::path named = sandbox.root() / "named";
        if (folder) {
            fs::create_directories(named);
        } else {
            writeTextFile(named, "#!/bin/sh\n");
            fs::permissions(named, fs::perms::owner_read | fs::perms::owner_write);
        }
        sandbox.env.set("ORVALIS_YTDLP", named.string());
        const std::string why = "[youtube] cannot run " + named.string() + " (ORVALIS_YTDLP): " +
                                std::strerror(folder ? EISDIR : EACCES) + "\n";
        Quiet listing;
        bool listed = true;
        EXPECT_TRUE(listPlaylist(address, false, listed).empty());
        listing.end();
        EXPECT_FALSE(listed);
        EXPECT_EQ(listing.out, "");
        EXPECT_EQ(listing.err, why);
        Quiet download;
        EXPECT_FALSE(downloadAudio("abc", "A Title"));
        download.end();
        EXPECT_EQ(download.err, why + "[youtube] could not download A Title (abc)\n");
        EXPECT_TRUE(sandbox.calls().empty());
        EXPECT_TRUE(cacheContent().empty());
    }
}

TEST(EnsureDownloaded, DownloadsOnceThenFindsTheFile) {
    VideoSiteSandbox sandbox;
    Quiet quiet;
    EXPECT_EQ(ensureDownloaded("ytdl:abc\tA"), mp3Of("abc"));
    EXPECT_TRUE(isDownloaded("ytdl:abc\tA"));
    EXPECT_EQ(ensureDownloaded("ytdl:abc\tA"), mp3Of("abc"));
    EXPECT_EQ(ensureDownloaded("ytdl:bad id\tB"), "");
    EXPECT_EQ(ensureDownloaded("not a video"), "");
    sandbox.env.set("STANDIN_FILE", "none");
    EXPECT_EQ(ensureDownloaded("ytdl:gone\tG"), "");
    quiet.end();
    EXPECT_EQ(downloadedIds(sandbox.calls()), (std::vector<std::string>{"abc", "gone"}));
    EXPECT_TRUE(downloadRegistrySnapshot().inProgress.empty());
}

TEST(DownloadQueue, TheSameEntriesTwiceAreQueuedOnce) {
    VideoSiteSandbox sandbox;
    sandbox.hold();
    Quiet quiet;
    queueDownloads({"ytdl:a\tA", "ytdl:b\tB", "ytdl:c\tC"});
    queueDownloads({"ytdl:a\tA", "ytdl:b\tB", "ytdl:c\tC again"});  // the same id with another title
    const DownloadRegistryView view = downloadRegistrySnapshot();
    EXPECT_TRUE(view.workerRunning);
    std::vector<std::string> ids = view.inProgress;
    for (const std::string& entry : view.queue) ids.push_back(videoEntryId(entry));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
    // One worker: one download at a time.
    sandbox.release();
    size_t most = 0;
    waitUntil([&] {
        const DownloadRegistryView now = downloadRegistrySnapshot();
        most = std::max(most, now.inProgress.size());
        return !now.workerRunning;
    }, 60);
    EXPECT_EQ(most, 1u);
    ASSERT_TRUE(waitForDownloadsIdle());
    quiet.end();
    EXPECT_EQ(downloadedIds(sandbox.calls()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(cacheContent(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
}

TEST(DownloadQueue, NothingToFetchStartsNoWorker) {
    VideoSiteSandbox sandbox;
    writeTextFile(cacheRoot() / "have.mp3", "audio");
    queueDownloads({"ytdl:have\tHave", "ytdl:bad;id\tX", "song.mp3", "ytdl"});
    const DownloadRegistryView view = downloadRegistrySnapshot();
    EXPECT_FALSE(view.workerRunning);
    EXPECT_TRUE(view.queue.empty());
    EXPECT_TRUE(sandbox.calls().empty());
}

TEST(DownloadQueue, ATaskWaitsForTheWorkersDownload) {
    VideoSiteSandbox sandbox;
    sandbox.hold();
    Quiet quiet;
    queueDownloads({"ytdl:a\tA"});
    ASSERT_TRUE(waitUntil([] { return downloading("a"); }, 60));
    // A loading task meets the worker's download of its song.
    std::string path;
    std::thread task([&] { path = ensureDownloaded("ytdl:a\tA"); });
    sandbox.release();
    task.join();
    EXPECT_EQ(path, mp3Of("a"));
    quiet.end();
    EXPECT_EQ(downloadedIds(sandbox.calls()), (std::vector<std::string>{"a"}));
}

TEST(DownloadQueue, ATaskTakesItsSongOffTheQueue) {
    VideoSiteSandbox sandbox;
    sandbox.hold();
    // The task's own attempt fails at once, while the worker still fetches a:
    // had the worker kept b queued, it would fetch b next.
    sandbox.env.set("STANDIN_FAIL_ID", "b");
    Quiet quiet;
    queueDownloads({"ytdl:a\tA", "ytdl:b\tB"});
    ASSERT_TRUE(waitUntil([] { return downloading("a"); }, 60));
    EXPECT_EQ(downloadRegistrySnapshot().queue, (std::vector<std::string>{"ytdl:b\tB"}));
    EXPECT_EQ(ensureDownloaded("ytdl:b\tanother title"), "");
    sandbox.release();
    ASSERT_TRUE(waitForDownloadsIdle());
    quiet.end();
    std::vector<std::string> ids = downloadedIds(sandbox.calls());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(cacheContent(), (std::vector<std::string>{"a.mp3"}));
}

TEST(DownloadQueue, TheWorkerEndsAndALaterCallStartsAnother) {
    VideoSiteSandbox sandbox;
    Quiet quiet;
    queueDownloads({"ytdl:a\tA"});
    ASSERT_TRUE(waitForDownloadsIdle());
    EXPECT_TRUE(isDownloaded("ytdl:a\tA"));
    sandbox.hold();  // no worker runs: the environment may change
    queueDownloads({"ytdl:a\tA", "ytdl:b\tB"});
    const DownloadRegistryView view = downloadRegistrySnapshot();
    EXPECT_TRUE(view.workerRunning);
    EXPECT_EQ(view.queue.size() + view.inProgress.size(), 1u);
    sandbox.release();
    ASSERT_TRUE(waitForDownloadsIdle());
    quiet.end();
    EXPECT_EQ(downloadedIds(sandbox.calls()), (std::vector<std::string>{"a", "b"}));
}

// A download that a stop ends is no failure: nothing says it could not be
// downloaded, and its folder goes. In a process of its own, as a stop is for
// good.
TEST(DownloadAudioDeathTest, ADownloadAStopEndsIsNoFailure) {
    DeathTestDeadline deadline(DEADLINE);
    VideoSiteSandbox sandbox;
    const fs::path pids = sandbox.root() / "pids";
    const fs::path said = sandbox.root() / "said";
    sandbox.env.set("STANDIN_STALL", "abc");
    sandbox.env.set("STANDIN_PIDS", pids.string());
    EXPECT_EXIT(
        {
            startDeathTestDeadline(PROCESS_DEADLINE_SECONDS, endChildGroups);
            // What the download says goes to a file, read back below.
            const int file = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const int err = ::dup(2);
            ::dup2(file, 1);
            ::dup2(file, 2);
            bool done = true;
            std::thread download([&] { done = downloadAudio("abc", "Stopped"); });
            // Once the stand-in runs, a stop comes.
            if (!waitUntil([&] { return !readFile(pids).empty(); }, PROCESS_DEADLINE_SECONDS / 2.0)) {
                std::fprintf(stderr, "failed: the stand-in did not start\n");
                std::_Exit(100);
            }
            requestStop(SIGINT);
            download.join();
            ::dup2(err, 2);
            const std::string text = readFile(said);
            const bool quiet = text == "[youtube] downloading Stopped ...\n";
            if (done || !quiet || !cacheContent().empty())
                std::fprintf(stderr, "failed: %s, saying \"%s\", leaving %zu\n", done ? "done" : "not done",
                             text.c_str(), cacheContent().size());
            std::_Exit(!done && quiet && cacheContent().empty() ? 0 : 100);
        },
        testing::ExitedWithCode(0), "");
}

// yt-dlp killed from outside (a user's kill, the OOM killer) while it
// downloads or lists is named with the signal; the call then fails as any
// failed one does.
TEST(DownloadAudio, AYtDlpKilledFromOutsideIsNamed) {
    const std::string address = "https://www.youtube.com/playlist?list=PL1";
    const struct {
        const char* stall;  // what the stand-in waits in
        std::string said;
    } cases[] = {
        {"abc", "[youtube] yt-dlp was killed by SIGKILL\n[youtube] could not download A Title (abc)\n"},
        {"listing", "[youtube] yt-dlp was killed by SIGKILL while listing " + address + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stall);
        VideoSiteSandbox sandbox;
        const fs::path pids = sandbox.root() / "pids";
        sandbox.env.set("STANDIN_STALL", c.stall);
        sandbox.env.set("STANDIN_PIDS", pids.string());
        Quiet quiet;
        bool done = true;
        std::thread call([&] {
            bool listed = false;
            if (c.stall == std::string("listing")) done = (listPlaylist(address, true, listed), listed);
            else done = downloadAudio("abc", "A Title");
        });
        // The stand-in writes its process id as it starts.
        if (waitUntil([&] { return readFile(pids).ends_with('\n'); }, DEADLINE))
            ::kill(processIdsIn(pids).front(), SIGKILL);
        call.join();
        quiet.end();
        EXPECT_FALSE(done);
        EXPECT_EQ(quiet.err, c.said);
        EXPECT_TRUE(cacheContent().empty());
    }
}

// Folders that killed runs left are removed: a free lock, or no lock file and
// older than a minute. A folder locked by a running download, one made a
// moment ago and not yet locked, and whatever is no folder of a download (the
// list folder too, however old) stay; a link is not followed.
TEST(LeftDownloads, OnlyFoldersNoGameUsesAreRemoved) {
    ProcessDeadline deadline(DEADLINE);
    VideoSiteSandbox sandbox;
    TempFolder outside;
    const fs::path root = cacheRoot();
    for (const char* name : {".download-freeLk", ".download-heldLk", ".download-young1", ".download-olden1", "keep",
                             "lists"}) {
        fs::create_directories(root / name);
        writeTextFile(root / name / "abc.mp3.part", "partial");
    }
    writeTextFile(root / ".download-freeLk" / ".lock", "");
    writeTextFile(root / ".download-heldLk" / ".lock", "");
    for (const char* name : {".download-olden1", "keep", "lists"})
        fs::last_write_time(root / name, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    writeTextFile(root / ".download-file", "a file");
    fs::create_directory_symlink(outside.path(), root / ".download-link");
    // The lock of a download that another game runs: a sweep that waited for
    // it would wait until the deadline ends its holder.
    {
        LockHolder held(root / ".download-heldLk" / ".lock");
        ASSERT_TRUE(held.locked);
        removeLeftDownloads();
    }
    EXPECT_EQ(cacheContent(), (std::vector<std::string>{".download-file", ".download-heldLk", ".download-link",
                                                         ".download-young1", "keep"}));
    EXPECT_EQ(readFile(root / ".download-heldLk" / "abc.mp3.part"), "partial");
    EXPECT_EQ(readFile(root / "lists" / "abc.mp3.part"), "partial");
    EXPECT_TRUE(fs::exists(outside.path()));
}

// A running download holds the lock of its folder, so that another game's
// start-up leaves it alone; the download then ends well. However the test
// goes, the download is let go and waited for before it ends.
TEST(LeftDownloads, ARunningDownloadHoldsItsFolder) {
    ProcessDeadline deadline(DEADLINE);
    VideoSiteSandbox sandbox;
    sandbox.hold();
    // The stand-in starts only once the folder is locked: a lock file seen
    // before may not be locked yet.
    const fs::path pids = sandbox.root() / "pids";
    sandbox.env.set("STANDIN_PIDS", pids.string());
    Quiet quiet;
    bool done = false;
    std::thread download([&] { done = downloadAudio("abc", "Held"); });
    fs::path folder;
    const bool running = waitUntil([&] {
        if (readFile(pids).empty()) return false;
        for (const std::string& name : cacheContent())
            if (name.starts_with(".download-")) folder = cacheRoot() / name;
        return !folder.empty() && fs::exists(folder / ".lock");
    }, DEADLINE);
    EXPECT_TRUE(running);
    if (running) {
        const int lock = ::open((folder / ".lock").c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(lock, 0);
        EXPECT_NE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        ::close(lock);
        // A sweep that waited for the lock would wait until the deadline ends the download.
        removeLeftDownloads();
        EXPECT_TRUE(fs::exists(folder));
    }
    sandbox.release();
    download.join();
    quiet.end();
    EXPECT_TRUE(done) << quiet.err;
    EXPECT_EQ(cacheContent(), (std::vector<std::string>{"abc.mp3"}));
}
