// Threads meeting in the video-site code, for the ThreadSanitizer run: loading
// tasks and the download worker sharing the registry, and list writers racing
// a reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "music/downloads.h"
#include "music/video_site.h"
#include "sound_files.h"
#include "video_site_sandbox.h"

namespace fs = std::filesystem;

// Four tasks call ensureDownloaded on all six songs while this thread keeps queueing them for the
// download worker. Each task must get the cache path of every song, and the sandbox must record
// exactly one fetch per song.
TEST(DownloadThreads, TasksAndTheWorkerFetchEverySongOnce) {
    VideoSiteSandbox sandbox;
    sandbox.env.set("STANDIN_DELAY", "0.1");
    std::vector<std::string> entries, expectedPaths;
    for (int i = 0; i < 6; ++i) {
        entries.push_back("ytdl:song" + std::to_string(i) + "\tSong " + std::to_string(i));
        expectedPaths.push_back((cacheRoot() / ("song" + std::to_string(i) + ".mp3")).string());
    }

    testing::internal::CaptureStdout();
    constexpr int TASKS = 4;
    std::vector<std::vector<std::string>> paths(TASKS);
    std::atomic<int> finished{0};
    std::vector<std::thread> tasks;
    for (int t = 0; t < TASKS; ++t)
        tasks.emplace_back([&, t] {
            // Each task starts at another song, half of them going backwards.
            for (int k = 0; k < 6; ++k) {
                // Odd tasks walk forwards from their own index and even tasks walk backwards. For
                // example, t = 1 gives songs 1, 2, 3, 4, 5, 0, and t = 2 gives (8 - k) % 6, which
                // is 2, 1, 0, 5, 4, 3.
                const int i = t % 2 ? (t + k) % 6 : (t + 6 - k) % 6;
                paths[t].push_back(ensureDownloaded(entries[i]));
            }
            ++finished;
        });
    // Queue windows of three neighbouring songs until every task has finished, so the worker and
    // the tasks compete for the same songs. For example, n = 5 queues songs 5, 0 and 1.
    for (int n = 0; finished < TASKS; ++n) {
        queueDownloads({entries[n % 6], entries[(n + 1) % 6], entries[(n + 2) % 6]});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& task : tasks) task.join();
    // Queued downloads can still be pending after the tasks join, so this waits until the worker
    // is idle before the calls are counted.
    ASSERT_TRUE(waitForDownloadsIdle());
    testing::internal::GetCapturedStdout();

    for (int t = 0; t < TASKS; ++t)
        for (int k = 0; k < 6; ++k) {
            // This is the same index formula as in the task, so paths[t][k] is checked against the
            // song that task asked for at step k.
            const int i = t % 2 ? (t + k) % 6 : (t + 6 - k) % 6;
            EXPECT_EQ(paths[t][k], expectedPaths[i]) << t << " " << k;
        }
    std::vector<std::string> ids;
    // The last argument of each recorded call is taken as the song id. Six distinct sorted ids
    // means no song was fetched twice.
    for (const auto& call : sandbox.calls()) ids.push_back(call.back());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"song0", "song1", "song2", "song3", "song4", "song5"}));
}

TEST(ListFileThreads, AReaderSeesOneWholeListWhileEightWritersReplaceIt) {
    TempFolder tmp;
    const fs::path path = tmp / "list-x.tsv";
    // Nine lists of about 12 KB each: larger than one write of the file's buffer.
    std::vector<std::vector<std::string>> lists(9);
    std::map<std::string, size_t> byFirstEntry;
    for (size_t k = 0; k < lists.size(); ++k) {
        for (int i = 0; i < 300; ++i)
            lists[k].push_back("ytdl:v" + std::to_string(k) + "_" + std::to_string(i) + "\tTitle of list " +
                               std::to_string(k) + ", song " + std::to_string(i));
        // First entries differ per list, so the reader can tell which list it read from its first
        // line alone.
        byFirstEntry[lists[k][0]] = k;
    }
    // The file must exist before the reader starts. The writers never write lists[8], but a read
    // of it still counts as whole.
    writeListFile(path, lists[8]);

    std::atomic<int> writing{8};
    std::vector<std::thread> writers;
    for (size_t k = 0; k < 8; ++k)
        writers.emplace_back([&, k] {
            for (int n = 0; n < 20; ++n) writeListFile(path, lists[k]);
            --writing;
        });
    int reads = 0, whole = 0;
    while (writing > 0) {
        const std::vector<std::string> read = readListFile(path);
        ++reads;
        // An empty read or an unknown first entry counts in reads but not in whole, which fails
        // the equality below.
        const auto found = read.empty() ? byFirstEntry.end() : byFirstEntry.find(read[0]);
        if (found != byFirstEntry.end() && read == lists[found->second]) ++whole;
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(whole, reads);
    EXPECT_GT(reads, 0);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp.path())) names.push_back(entry.path().filename().string());
    // Only the list file may remain, so writes leave no other files behind in the folder.
    EXPECT_EQ(names, (std::vector<std::string>{"list-x.tsv"}));
}
