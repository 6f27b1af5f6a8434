// Video-site addresses, list keys, the list files and the playlist listing,
// with the yt-dlp stand-in in a sandbox of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "music/library.h"
#include "music/video_site.h"
#include "sound_files.h"
#include "video_site_sandbox.h"

namespace fs = std::filesystem;

namespace {

const std::string PLAYLIST = "https://www.youtube.com/playlist?list=";

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The threads of this process: a detached list refresh is one while it runs.
size_t threadCount() {
    size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/self/task"); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

struct Captured {
    std::vector<std::string> entries;
    std::string out, err;
};

// What one of the process's streams prints while it is redirected to a file.
// Unlike gtest's capture, it flushes only its own stream: flushing every
// stream would wait for a list refresh that is reading its pipe.
class StreamCapture {
public:
    explicit StreamCapture(FILE* stream) : stream(stream), file(std::tmpfile()) {
        std::fflush(stream);
        saved = dup(fileno(stream));
        dup2(fileno(file), fileno(stream));
    }
    std::string finish() {
        std::fflush(stream);
        dup2(saved, fileno(stream));
        close(saved);
        std::string text;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
        std::fclose(file);
        return text;
    }

private:
    FILE* stream;
    FILE* file;
    int saved = -1;
};

Captured capturedPlaylistEntries(const std::string& address) {
    StreamCapture out(stdout), err(stderr);
    Captured c;
    c.entries = playlistEntries(address);
    c.out = out.finish();
    c.err = err.finish();
    return c;
}

// capturedPlaylistEntries in a child process, so that a call that never
// returns fails the test instead of hanging it: nothing when the child has not
// ended after a minute (it is killed then). The child leaves what it saw in
// `folder`.
std::optional<Captured> capturedPlaylistEntriesInChild(const std::string& address, const fs::path& folder) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        const Captured run = capturedPlaylistEntries(address);
        std::string entries;
        for (const std::string& entry : run.entries) entries += entry + "\n";
        writeTextFile(folder / "entries", entries);
        writeTextFile(folder / "out", run.out);
        writeTextFile(folder / "err", run.err);
        _exit(0);
    }
    if (child < 0) return std::nullopt;
    int status = 0;
    if (!waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 60)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    Captured run;
    std::istringstream entries(readFile(folder / "entries"));
    for (std::string entry; std::getline(entries, entry);) run.entries.push_back(entry);
    run.out = readFile(folder / "out");
    run.err = readFile(folder / "err");
    return run;
}

const std::string ID64 = std::string(64, 'a');
const std::string ID65 = std::string(65, 'a');

} // namespace

TEST(QueryParam, FindsAWholeParameterWithAValidValue) {
    const struct {
        std::string address, name, value;
    } cases[] = {
        {"https://www.youtube.com/watch?v=vid_1-x&list=PL123", "list", "PL123"},
        {"https://www.youtube.com/watch?v=vid_1-x&list=PL123", "v", "vid_1-x"},
        {"list=PLstart&x=1", "list", "PLstart"},
        {"https://x.test/?list=PL1#list=other", "list", "PL1"},
        {"https://x.test/?v=abc&t=10", "v", "abc"},
        // A parameter named playlist is skipped, and the search goes on.
        {"https://x.test/watch?playlist=zz&list=PLreal", "list", "PLreal"},
        {"https://x.test/watch?playlist=zz", "list", ""},
        {"https://x.test/watch?vv=abc", "v", ""},
        {"https://x.test/#list=PL1", "list", ""},  // after '#' is no parameter
        {"https://x.test/?list=" + ID64, "list", ID64},
        {"https://x.test/?list=" + ID65, "list", ""},
        {"https://x.test/?list=PL.1", "list", ""},
        {"https://x.test/?list=", "list", ""},
        {"https://x.test/?list=PL 1", "list", ""},
        // The first whole parameter decides, even with a bad value.
        {"https://x.test/?list=a.b&list=ok", "list", ""},
        {"https://x.test/", "list", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(queryParam(c.address, c.name), c.value) << c.address << " " << c.name;
}

TEST(ListKey, NormalisedAddressesAndTheirKeys) {
    const struct {
        std::string address, normalized, key;
    } cases[] = {
        // A watch link inside a playlist and the playlist share one list.
        {"https://www.youtube.com/watch?v=vid1&list=PLabc&index=2", PLAYLIST + "PLabc", "list-PLabc"},
        {PLAYLIST + "PLabc", PLAYLIST + "PLabc", "list-PLabc"},
        {"https://music.youtube.com/watch?list=PLabc#x", PLAYLIST + "PLabc", "list-PLabc"},
        // The first "list=" is inside "playlist=": unchanged, yet keyed by the list.
        {"https://www.youtube.com/watch?playlist=zz&list=PLabc", "https://www.youtube.com/watch?playlist=zz&list=PLabc",
         "list-PLabc"},
        {"https://www.youtube.com/watch?v=vid1", "https://www.youtube.com/watch?v=vid1", "video-vid1"},
        // A list of 65 characters or with a dot counts as absent.
        {"https://www.youtube.com/watch?v=vid1&list=" + ID65, "https://www.youtube.com/watch?v=vid1&list=" + ID65,
         "video-vid1"},
        {"https://www.youtube.com/watch?v=vid1&list=PL.1", "https://www.youtube.com/watch?v=vid1&list=PL.1",
         "video-vid1"},
        // FNV-1a of "a", the published test value.
        {"a", "a", "url-af63dc4c8601ec8c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedPlaylistAddress(c.address), c.normalized) << c.address;
        EXPECT_EQ(listKey(c.normalized), c.key) << c.address;
    }
    const std::string other = listKey("https://youtu.be/vid1");
    EXPECT_EQ(other.size(), 4u + 16u) << other;
    EXPECT_EQ(other.find_first_not_of("0123456789abcdef", 4), std::string::npos) << other;
    EXPECT_NE(other, listKey("https://youtu.be/vid2"));
}

TEST(CacheFolders, AreMadeUnderTheCachesFolderOnEveryCall) {
    VideoSiteSandbox sandbox;
    const fs::path expected = fs::path(std::getenv("XDG_CACHE_HOME")) / "orvalis" / "youtube";
    EXPECT_EQ(cacheRoot(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    fs::remove_all(expected);
    EXPECT_EQ(listsDir(), expected / "lists");
    EXPECT_TRUE(fs::is_directory(expected / "lists"));
}

TEST(ListFile, WriteThenReadGivesTheEntriesBack) {
    TempFolder tmp;
    const fs::path path = tmp / "list-x.tsv";
    // "long": the longest line read whole, 2047 bytes before its newline.
    const std::vector<std::string> entries = {"ytdl:abc\tFirst song", "ytdl:-dash_id\tTabs\tin\ttitle",
                                              "ytdl:noTitle", "ytdl:long\t" + std::string(2042, 't'),
                                              "ytdl:empty\t"};
    EXPECT_TRUE(writeListFile(path, entries));
    EXPECT_EQ(readFile(path), "abc\tFirst song\n-dash_id\tTabs\tin\ttitle\nnoTitle\nlong\t" + std::string(2042, 't') +
                                  "\nempty\t\n");
    EXPECT_EQ(readListFile(path), entries);
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"list-x.tsv"}));  // no temporary file

    // A second write replaces the list.
    writeListFile(path, {"ytdl:new\tNew"});
    EXPECT_EQ(readListFile(path), (std::vector<std::string>{"ytdl:new\tNew"}));
}

TEST(ListFile, ReadingSkipsBadLinesAndCutLastLines) {
    TempFolder tmp;
    const std::string full = "b\t" + std::string(2045, 'x');  // one whole read, 2047 bytes
    const struct {
        std::string text;
        std::vector<std::string> entries;
    } cases[] = {
        {"crlf\tWindows line\r\n"
         "bad id\tskipped\n"
         "\n" +
             ID65 + "\tskipped\n" + ID64 + "\tLast\n",
         {"ytdl:crlf\tWindows line", "ytdl:" + ID64 + "\tLast"}},
        // A last line without its newline was cut short: its id may be wrong.
        {"a\tA\nlast\tno newline", {"ytdl:a\tA"}},
        {"a\tA\nlast", {"ytdl:a\tA"}},
        {"a\tA\n" + full, {"ytdl:a\tA"}},
        {"a\tA\n" + full + "\n", {"ytdl:a\tA", "ytdl:" + full}},
        // A longer line is read in pieces of 2047 bytes, each taken as a line:
        // here the piece "a" counts, the cut last piece "xy" does not.
        {full + "a\n" + full + "xy", {"ytdl:" + full, "ytdl:a", "ytdl:" + full}},
        {"", {}},
    };
    for (const auto& c : cases) {
        writeTextFile(tmp / "l.tsv", c.text);
        bool unreadable = true;
        EXPECT_EQ(readListFile(tmp / "l.tsv", unreadable), c.entries) << c.text.substr(0, 40);
        EXPECT_FALSE(unreadable);
    }
    bool unreadable = true;
    EXPECT_TRUE(readListFile(tmp / "missing.tsv", unreadable).empty());
    EXPECT_FALSE(unreadable);  // not cached yet, nothing wrong
    fs::create_directories(tmp / "folder.tsv");
    EXPECT_TRUE(readListFile(tmp / "folder.tsv", unreadable).empty());
    EXPECT_TRUE(unreadable);
}

// A line of megabytes without a break never comes in whole: every entry is one
// read at most, and the lines after it still count.
TEST(ListFile, AHugeLineIsReadInBoundedPieces) {
    TempFolder tmp;
    std::string text;
    for (int k = 0; k < 2'000'000; ++k) text += "a\t";  // pieces start "a" or tab, in turn
    text += "\nafter\tAfter\n";
    writeTextFile(tmp / "l.tsv", text);
    const std::vector<std::string> entries = readListFile(tmp / "l.tsv");
    ASSERT_GE(entries.size(), 900u);
    EXPECT_EQ(entries[0], "ytdl:" + text.substr(0, 2047));
    for (const std::string& entry : entries) ASSERT_LE(entry.size(), 5u + 2047u);
    EXPECT_EQ(entries.back(), "ytdl:after\tAfter");
}

TEST(ListFile, AFailedWriteKeepsTheOldListAndLeavesNoTemporaryFile) {
    TempFolder tmp;
    // The rename cannot replace a folder that holds something.
    fs::create_directories(tmp / "list.tsv" / "inside");
    EXPECT_FALSE(writeListFile(tmp / "list.tsv", {"ytdl:abc\tA"}));
    EXPECT_TRUE(fs::is_directory(tmp / "list.tsv" / "inside"));
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"list.tsv"}));
    // A folder that does not exist: nothing is written.
    EXPECT_FALSE(writeListFile(tmp / "missing" / "list.tsv", {"ytdl:abc\tA"}));
    EXPECT_FALSE(fs::exists(tmp / "missing"));
}

TEST(ListPlaylist, RunsTheListingCommand) {
    VideoSiteSandbox sandbox;
    const std::string address = PLAYLIST + "PL1&x='quoted' $HOME";
    sandbox.env.set("STANDIN_LIST", "abc\tA\n");
    testing::internal::CaptureStdout();
    bool ok = false;
    const auto entries = listPlaylist(address, false, ok);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    EXPECT_EQ(entries, (std::vector<std::string>{"ytdl:abc\tA"}));
    EXPECT_EQ(out, "[youtube] listing " + address + " ...\n");
    const std::vector<std::vector<std::string>> expected = {
        {"--flat-playlist", "--yes-playlist", "--no-warnings", "--print", "%(id)s\t%(title)s", address}};
    EXPECT_EQ(sandbox.calls(), expected);
}

TEST(ListPlaylist, LineRulesAndStatus) {
    // A line longer than one read comes in pieces: here "next" starts the second.
    const std::string title = std::string(2042, 'y') + "next\tPiece";
    const std::string full = "full\t" + std::string(2042, 'z');  // 2047 bytes
    const struct {
        std::string listing;
        int status;
        std::vector<std::string> entries;
        bool ok;
    } cases[] = {
        {"abc\tA song\n"
         "noTab\n"
         "priv\t[Private video]\n"
         "del\t[Deleted video]\n"
         "live\t[Private video] live\n"
         "bad id\tx\n" +
             ID65 + "\tx\n"
                    "\n"
                    "crlf\tWindows\r\n"
                    "tabs\ta\tb\n"
                    "long\t" +
             title + "\n" + "last\tEnd",
         0,
         {"ytdl:abc\tA song", "ytdl:noTab\tnoTab", "ytdl:live\t[Private video] live", "ytdl:crlf\tWindows",
          "ytdl:tabs\ta\tb", "ytdl:long\t" + std::string(2042, 'y'), "ytdl:next\tPiece", "ytdl:last\tEnd"},
         true},
        // Unlike a list file's, yt-dlp's last line counts without its newline.
        {"abc\tA\n" + full, 0, {"ytdl:abc\tA", "ytdl:" + full}, true},
        // The entries are returned, but a failed run is not ok.
        {"abc\tA\n", 1, {"ytdl:abc\tA"}, false},
        {"priv\t[Private video]\nbad id\n", 0, {}, false},
        {"", 0, {}, false},
    };
    for (const auto& c : cases) {
        VideoSiteSandbox sandbox;
        sandbox.env.set("STANDIN_LIST", c.listing);
        sandbox.env.set("STANDIN_STATUS", std::to_string(c.status));
        testing::internal::CaptureStdout();
        bool ok = !c.ok;
        const auto entries = listPlaylist(PLAYLIST + "PL1", true, ok);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // quiet
        EXPECT_EQ(entries, c.entries) << c.listing.substr(0, 40);
        EXPECT_EQ(ok, c.ok) << c.listing.substr(0, 40);
    }
}

// A read error part way through yt-dlp's output fails the listing, so that
// the lines before it are neither cached nor taken for the whole playlist.
// Here the reads are a pipe's that may not wait: once the lines are read, the
// next read fails (EAGAIN) while the writing end is open.
TEST(ReadListing, AReadErrorFailsTheListing) {
    for (bool readError : {false, true}) {
        SCOPED_TRACE(readError ? "read error" : "whole listing");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const std::string listing = "one\tOne\ntwo\tTwo\n";
        ASSERT_EQ(write(ends[1], listing.data(), listing.size()), static_cast<ssize_t>(listing.size()));
        if (readError) {
            ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
        } else {
            close(ends[1]);
        }
        FILE* output = fdopen(ends[0], "rb");
        ASSERT_NE(output, nullptr);
        bool ok = readError;
        const std::vector<std::string> entries = readListing(output, ok);
        EXPECT_EQ(entries, (std::vector<std::string>{"ytdl:one\tOne", "ytdl:two\tTwo"}));
        EXPECT_EQ(ok, !readError);
        std::fclose(output);
        if (readError) close(ends[1]);
    }
}

namespace {

// Whether the thread `thread` of this process sleeps in the system call
// `call` now. A thread that lines written a moment ago woke may still show
// the call it sleeps in until it runs again.
bool sleepsIn(pid_t thread, long call) {
    const std::string task = "/proc/self/task/" + std::to_string(thread);
    const std::string state = readFile(task + "/stat");
    const size_t name = state.rfind(") ");
    if (name == std::string::npos || state.compare(name + 2, 1, "S") != 0) return false;
    std::ifstream syscall(task + "/syscall");
    std::string number;
    return static_cast<bool>(syscall >> number) && number == std::to_string(call);
}

} // namespace

// listPlaylist takes readListing's verdict: a read error part way through the
// listing fails it although yt-dlp ends with 0. Here the read is interrupted
// by a signal whose handler does not restart it, while yt-dlp, its first line
// printed, holds its output open.
TEST(ListPlaylist, AReadErrorFailsTheListing) {
    VideoSiteSandbox sandbox;
    const std::string ytDlp = (sandbox.root() / "held-yt-dlp").string();
    // The sandbox's search path holds the stand-ins alone: sleep is found here.
    writeTextFile(ytDlp, "#!/bin/sh\n"
                         "PATH=/usr/bin:/bin\n"
                         "printf 'one\\tOne\\n'\n"
                         ": >\"$0.printed\"\n"
                         "n=0\n"
                         "while [ ! -e \"$0.released\" ] && [ $n -lt 6000 ]; do sleep 0.01; n=$((n + 1)); done\n");
    fs::permissions(ytDlp, fs::perms::owner_all);
    sandbox.env.set("ORVALIS_YTDLP", ytDlp);
    struct sigaction interrupting {}, saved {};
    interrupting.sa_handler = [](int) {};  // no SA_RESTART: a waiting read fails with EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &interrupting, &saved), 0);
    const pid_t reader = gettid();
    const pthread_t readerThread = pthread_self();
    std::thread interrupter([&] {
        // Once the first line is out, every read the reader sleeps in is
        // interrupted (the one the line woke may not have returned yet), until
        // the listing stops reading and waits for yt-dlp to end.
        const bool stoppedReading = waitUntil([&] {
            if (!fs::exists(ytDlp + ".printed")) return false;
            if (sleepsIn(reader, SYS_waitid)) return true;
            if (sleepsIn(reader, SYS_read)) pthread_kill(readerThread, SIGUSR1);
            return false;
        }, 60);
        if (!stoppedReading) ADD_FAILURE() << "the listing never stopped reading";
        writeTextFile(ytDlp + ".released", "");
    });
    bool ok = true;
    const std::vector<std::string> entries = listPlaylist(PLAYLIST + "PL1", true, ok);
    interrupter.join();
    sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_EQ(entries, (std::vector<std::string>{"ytdl:one\tOne"}));
    EXPECT_FALSE(ok);
}

TEST(PlaylistEntries, ListsAnUncachedAddressAndCachesTheList) {
    const struct {
        std::string address, normalized, listing, key;
        bool tip;
    } cases[] = {
        {"https://www.youtube.com/watch?v=one&list=PLtwo", PLAYLIST + "PLtwo", "one\tOne\ntwo\tTwo\n", "list-PLtwo",
         false},
        {"https://www.youtube.com/watch?v=one", "https://www.youtube.com/watch?v=one", "one\tOne\n", "video-one",
         true},
        // One video, but the link names a list: no tip.
        {PLAYLIST + "PLone", PLAYLIST + "PLone", "one\tOne\n", "list-PLone", false},
    };
    const std::string tip =
        "[youtube] tip: this link is a single video. For a playlist, pass its list= link and put the URL\n"
        "          in quotes: an unquoted '&' cuts the URL in the shell.\n";
    for (const auto& c : cases) {
        VideoSiteSandbox sandbox;
        sandbox.env.set("STANDIN_LIST", c.listing);
        const Captured run = capturedPlaylistEntries(c.address);
        const auto entries = readListFile(listsDir() / (c.key + ".tsv"));
        EXPECT_EQ(run.entries, entries) << c.address;
        EXPECT_EQ(run.err, "") << c.address;  // a list not cached yet is no fault
        EXPECT_EQ(readFile(listsDir() / (c.key + ".tsv")), c.listing) << c.address;
        EXPECT_EQ(run.out, "[youtube] listing " + c.normalized + " ...\n[youtube] " + std::to_string(entries.size()) +
                               " songs\n" + (c.tip ? tip : ""));
        ASSERT_EQ(sandbox.calls().size(), 1u);
        EXPECT_EQ(sandbox.calls()[0].back(), c.normalized);
    }
}

// A listing that fails caches nothing: yt-dlp missing or failing, or ending
// with 0 without naming a video (the listing's own verdict).
TEST(PlaylistEntries, AFailedListingWritesNothing) {
    const std::string listing = "[youtube] listing " + PLAYLIST + "PLx ...\n";
    const struct {
        const char* what;
        bool ytDlpThere;
        std::string list;
        int status;
        std::string out, err;
    } cases[] = {
        {"yt-dlp missing", false, "abc\tA\n", 2, "[youtube] 0 songs\n",
         "[youtube] yt-dlp not found: install it (Debian's `yt-dlp` package, or `ORVALIS_YTDLP` naming it) to play " +
             PLAYLIST + "PLx\n"},
        {"yt-dlp failing", true, "abc\tA\n", 2, listing + "[youtube] 1 songs\n", ""},
        {"no video listed", true, "priv\t[Private video]\nbad id\n", 0, listing + "[youtube] 0 songs\n", ""},
    };
    for (const auto& c : cases) {
        VideoSiteSandbox sandbox(c.ytDlpThere);
        sandbox.env.set("STANDIN_LIST", c.list);
        sandbox.env.set("STANDIN_STATUS", std::to_string(c.status));
        const Captured run = capturedPlaylistEntries(PLAYLIST + "PLx");
        EXPECT_TRUE(namesIn(listsDir()).empty()) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
    }
}

// What cannot serve as the list file where it belongs is not read: a folder
// cannot be, a FIFO would wait for a writer, a device may never end, a link to
// itself does not open and /proc/self/mem, a regular file, fails to read. One
// line names it with what became of it: a listing that works replaces it with
// the new list (never writing into it, so a FIFO makes nothing wait) unless it
// is a folder; a failed one leaves it. Each call runs in a child process, so
// that one that never returns fails.
TEST(PlaylistEntries, AnUnusableListCacheIsNamedOnce) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool replaceable;
    } kinds[] = {
        {"a folder", [](const fs::path& path) { fs::create_directories(path / "inside"); }, false},
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, true},
        {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }, true},
        {"a link to itself", [](const fs::path& path) { fs::create_symlink(path.filename(), path); }, true},
        {"a link to /proc/self/mem", [](const fs::path& path) { fs::create_symlink("/proc/self/mem", path); }, true},
    };
    const std::string cache = "[youtube] cannot use the list cache ";
    for (const auto& kind : kinds) {
        for (int status : {0, 1}) {
            SCOPED_TRACE(std::string(kind.what) + ", listing status " + std::to_string(status));
            VideoSiteSandbox sandbox;
            const fs::path path = listsDir() / "list-PLf.tsv";
            kind.make(path);
            const fs::file_type type = fs::symlink_status(path).type();
            sandbox.env.set("STANDIN_LIST", "one\tOne\n");
            sandbox.env.set("STANDIN_STATUS", std::to_string(status));
            const std::optional<Captured> run = capturedPlaylistEntriesInChild(PLAYLIST + "PLf", sandbox.root());
            if (!run) {
                ADD_FAILURE() << "the call did not return";
                continue;
            }
            const bool replaced = status == 0 && kind.replaceable;
            const char* outcome = status != 0 ? "not replaced, as the listing failed"
                                  : replaced  ? "replaced it with the new list"
                                              : "listing it every time";
            EXPECT_EQ(run->err, cache + path.string() + ": " + outcome + "\n");
            EXPECT_EQ(run->entries, (std::vector<std::string>{"ytdl:one\tOne"}));
            EXPECT_EQ(run->out, "[youtube] listing " + PLAYLIST + "PLf ...\n[youtube] 1 songs\n");
            if (replaced) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
                EXPECT_EQ(readFile(path), "one\tOne\n");
            } else {
                EXPECT_EQ(fs::symlink_status(path).type(), type);
            }
            if (kind.what == std::string("a folder")) {
                EXPECT_TRUE(fs::is_directory(path / "inside"));
            }
            EXPECT_EQ(namesIn(listsDir()), (std::vector<std::string>{"list-PLf.tsv"}));
        }
    }
}

TEST(PlaylistEntries, ACachedListIsUsedAtOnceAndRefreshedLater) {
    VideoSiteSandbox sandbox;
    const fs::path path = listsDir() / "list-PLc.tsv";
    writeTextFile(path, "old1\tOld one\nold2\tOld two\n");
    sandbox.hold();
    sandbox.env.set("STANDIN_LIST", "new1\tNew one\n");

    // The call returns while the listing is held: it did not wait for it.
    const size_t threads = threadCount();
    const Captured run = capturedPlaylistEntries("https://www.youtube.com/watch?v=old1&list=PLc");
    EXPECT_TRUE(sandbox.calls().empty());
    EXPECT_EQ(readFile(path), "old1\tOld one\nold2\tOld two\n");
    EXPECT_EQ(run.entries, (std::vector<std::string>{"ytdl:old1\tOld one", "ytdl:old2\tOld two"}));
    EXPECT_EQ(run.out, "[youtube] 2 songs (cached list of " + PLAYLIST + "PLc, refreshing it for next time)\n");

    sandbox.release();
    ASSERT_TRUE(waitUntil([&] { return threadCount() <= threads; }, 60));
    EXPECT_EQ(readFile(path), "new1\tNew one\n");
    EXPECT_EQ(sandbox.calls().at(0).back(), PLAYLIST + "PLc");
    EXPECT_EQ(namesIn(listsDir()), (std::vector<std::string>{"list-PLc.tsv"}));
}

TEST(PlaylistEntries, AFailedRefreshKeepsTheCachedList) {
    VideoSiteSandbox sandbox;
    const fs::path path = listsDir() / "list-PLc.tsv";
    writeTextFile(path, "old1\tOld one\n");
    sandbox.env.set("STANDIN_LIST", "new1\tNew one\n");
    sandbox.env.set("STANDIN_STATUS", "1");
    const size_t threads = threadCount();
    const Captured run = capturedPlaylistEntries(PLAYLIST + "PLc");
    EXPECT_EQ(run.entries.size(), 1u);
    // Once the refresh thread has ended.
    ASSERT_TRUE(waitUntil([&] { return threadCount() <= threads; }, 60));
    EXPECT_EQ(sandbox.calls().size(), 1u);
    EXPECT_EQ(readFile(path), "old1\tOld one\n");
    EXPECT_EQ(namesIn(listsDir()), (std::vector<std::string>{"list-PLc.tsv"}));
}

TEST(PlaylistEntries, FillTheSongListWithIdsTitledFromTheCache) {
    VideoSiteSandbox sandbox;
    sandbox.env.set("STANDIN_LIST", "one\tOne\ntwo\tTwo\n");
    Library library;
    testing::internal::CaptureStdout();
    library.buildSongList({PLAYLIST + "PLx", "ytdl:two", "ytdl:three\tignored", "ytdl:bad id"});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(library.entries, (std::vector<std::string>{"ytdl:one\tOne", "ytdl:two\tTwo", "ytdl:three\tthree"}));
}

TEST(VideoEntryForId, TakesTheTitleFromTheFirstListInNameOrder) {
    VideoSiteSandbox sandbox;
    // Written in reverse name order, so directory order alone would not do.
    writeTextFile(listsDir() / "list-b.tsv", "abc\tFrom b\nshared\tB\n");
    writeTextFile(listsDir() / "list-a.tsv", "abcd\tLonger id\nshared\tA\n");
    writeTextFile(listsDir() / "other.txt", "abc\tNot a list\n");
    // A list being written, under its temporary name, is not read.
    writeTextFile(listsDir() / ".orv-k2x9q7m1b4z8.tmp.tsv", "abc\tNot a list yet\nshared\tNot yet\n");
    const struct {
        std::string id, entry;
    } cases[] = {
        {"shared", "ytdl:shared\tA"},
        {"abc", "ytdl:abc\tFrom b"},
        {"unknown", "ytdl:unknown\tunknown"},
        {"not valid", ""},
        {ID65, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(videoEntryForId(c.id), c.entry) << c.id;
}

TEST(IsDownloaded, NeedsANonEmptyMp3OfAValidId) {
    VideoSiteSandbox sandbox;
    writeTextFile(cacheRoot() / "full.mp3", "audio");
    writeTextFile(cacheRoot() / "empty.mp3", "");  // left by an interrupted download
    fs::create_directories(cacheRoot() / "folder.mp3");
    const struct {
        std::string entry;
        bool downloaded;
    } cases[] = {
        {"ytdl:full\tFull", true},      {"ytdl:full", true},    {"ytdl:empty\tEmpty", false},
        {"ytdl:missing\tMissing", false}, {"ytdl:folder", false}, {"ytdl:../youtube/full", false},
        {"full.mp3", false},            {"ytdl", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isDownloaded(c.entry), c.downloaded) << c.entry;
}
