// The orvalis program on a playlist address: the yt-dlp stand-in lists two
// videos and "downloads" a generated mp3; a second run starts from the cached
// list; a stop while the stand-in lists or downloads, or while a capture
// waits for a song; a run ended otherwise.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "demo/song_synth.h"
#include "program_runner.h"
#include "sound_files.h"
#include "video_site_sandbox.h"
#include "waiting.h"

namespace {

const std::string GAME = ORV_GAME_PROGRAM;
// Listing, downloading and loading each take a while on a busy machine; the
// deadline only ends runs that hang.
constexpr double PATIENCE = 300.0;
// A stopped run ends within seconds (its first frame, which compiles the
// shaders, may still be drawn); this leaves a busy machine room.
constexpr double STOP_PATIENCE = 60.0;

namespace fs = std::filesystem;

// Has the stand-in's downloads copy a 3 s mp3 of kicks and a tone.
bool downloadsMakeASong(VideoSiteSandbox& sandbox) {
    const auto mp3 = sandbox.root() / "song.mp3";
    std::vector<float> song = synth::clickTrack(120.0, 3.0, 44100, synth::Click::Kick);
    synth::mix(song, synth::sine(220.0, 3.0, 44100, 0.1f));
    sandbox.env.set("STANDIN_MP3", mp3.string());
    return writeSoundFile(mp3, song, 1, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
}

bool noDownloadFolderIn(const fs::path& cache) {
    for (const auto& entry : fs::directory_iterator(cache / "orvalis" / "youtube"))
        if (entry.path().filename().string().starts_with(".download-")) return false;
    return true;
}

} // namespace

TEST(VideoSiteProgram, PlaysAPlaylistThenStartsFromItsCachedList) {
    VideoSiteSandbox sandbox;
    ASSERT_TRUE(downloadsMakeASong(sandbox));
    sandbox.env.set("STANDIN_LIST", "vidA\tFirst Song\nvidB\tSecond Song\n");
    // The environment above reaches the program through the shell that starts it.
    const std::string command = "SDL_AUDIODRIVER=none " + GAME + " --hidden --autoplay --in-order --size 64x36 " +
                                "--scene " + CHEAP_SCENE + " 'https://www.youtube.com/watch?v=vidA&list=PLorvtest'";
    const std::string playlist = "https://www.youtube.com/playlist?list=PLorvtest";
    // A download folder that a killed run left: the start-up removes it.
    const fs::path left = sandbox.root() / "cache" / "orvalis" / "youtube" / ".download-left1";
    fs::create_directories(left);
    writeTextFile(left / ".lock", "");
    writeTextFile(left / "vidC.mp3.part", "partial");

    {
        RunningProgram game(command);
        ASSERT_TRUE(game.waitForOutput("[app] next song ready: Second Song\n", PATIENCE)) << game.out() << game.err();
        game.stop();
        const std::string out = game.out();
        EXPECT_NE(out.find("[youtube] listing " + playlist + " ...\n[youtube] 2 songs\n[app] 2 songs found\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("[library] preparing next song: First Song (downloading)\n"), std::string::npos) << out;
        EXPECT_EQ(countOf(out, "[youtube] downloading First Song ...\n"), 1) << out;
        EXPECT_EQ(countOf(out, "[youtube] downloading Second Song ...\n"), 1) << out;
        EXPECT_NE(out.find("[app] now playing: First Song\n"), std::string::npos) << out;
        EXPECT_EQ(game.err().find("[youtube]"), std::string::npos) << game.err();
    }
    EXPECT_FALSE(fs::exists(left));
    // One listing and one download of each video.
    const auto calls = sandbox.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].back(), playlist);
    EXPECT_EQ(calls[1].back() < calls[2].back() ? calls[1].back() + calls[2].back()
                                                : calls[2].back() + calls[1].back(),
              "vidAvidB");

    // The songs are in the cache now: the first one loads without a download.
    RunningProgram again(command);
    ASSERT_TRUE(again.waitForOutput("[library] First Song  (", PATIENCE)) << again.out() << again.err();
    again.stop();
    const std::string out = again.out();
    EXPECT_NE(out.find("[youtube] 2 songs (cached list of " + playlist + ", refreshing it for next time)\n"
                       "[app] 2 songs found\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[library] preparing next song: First Song\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("[youtube] downloading"), std::string::npos) << out;
}

// A stop while the playlist is being listed at start-up (SIGTERM to the
// program, as `timeout` or a service manager sends it), or while a song
// downloads (Ctrl-C at the terminal: SIGINT to the program's process group):
// the run ends within seconds by that signal, with the stand-in that was
// running ended and no download folder left. The stand-in runs in a group of
// its own, so a stop reaches it only through the program. A stopped listing
// is said to be stopped, not taken for an empty playlist.
TEST(VideoSiteProgram, AStopEndsTheListingOrTheDownload) {
    const struct {
        const char* stall;
        const char* startedLine;  // printed once the stalled call runs
        size_t calls;             // stand-in calls started by then
        int signal;
        bool wholeGroup;
    } cases[] = {
        {"listing", "[youtube] listing ", 1, SIGTERM, false},
        {"vidA", "[youtube] downloading First Song ...\n", 2, SIGINT, true},
    };
    for (const auto& c : cases) {
        VideoSiteSandbox sandbox;
        const auto pids = sandbox.root() / "pids";
        sandbox.env.set("STANDIN_LIST", "vidA\tFirst Song\n");
        sandbox.env.set("STANDIN_STALL", c.stall);
        sandbox.env.set("STANDIN_PIDS", pids.string());
        RunningProgram game("exec /usr/bin/env SDL_AUDIODRIVER=none " + GAME + " --hidden --autoplay --size 64x36 --scene " +
                            CHEAP_SCENE + " 'https://www.youtube.com/playlist?list=PLorvstop'");
        ASSERT_TRUE(game.waitForOutput(c.startedLine, PATIENCE)) << c.stall << game.out() << game.err();
        std::vector<pid_t> started;
        ASSERT_TRUE(waitUntil([&] { return (started = processIdsIn(pids)).size() == c.calls; }, PATIENCE, game.id()))
            << c.stall << game.err();

        game.sendSignal(c.signal, c.wholeGroup);
        // The stalled call would hold the run for 600 s.
        EXPECT_EQ(game.waitForExit(STOP_PATIENCE), -1) << c.stall << game.err();
        EXPECT_EQ(game.endingSignal(), c.signal) << c.stall << game.err();
        EXPECT_TRUE(waitUntil([&] { return !processAlive(started.back()); }, STOP_PATIENCE)) << c.stall;
        EXPECT_TRUE(noDownloadFolderIn(sandbox.root() / "cache")) << c.stall;
        EXPECT_EQ(countOf(game.out(), " 0 songs"), 0) << c.stall << game.out();
        if (c.calls == 1) {
            EXPECT_NE(game.out().find("[youtube] listing of https://www.youtube.com/playlist?list=PLorvstop stopped\n"
                                      "[app] stopped while finding songs\n"),
                      std::string::npos)
                << game.out();
        }
    }
}

// A run that ends by itself ends the downloads it started for later songs:
// a review shot of the first song, taken while the second downloads, leaves
// no downloader and no download folder behind.
TEST(VideoSiteProgram, TheEndOfARunEndsItsDownloads) {
    VideoSiteSandbox sandbox;
    ASSERT_TRUE(downloadsMakeASong(sandbox));
    const auto pids = sandbox.root() / "pids";
    sandbox.env.set("STANDIN_LIST", "vidA\tFirst Song\nvidB\tSecond Song\n");
    sandbox.env.set("STANDIN_STALL", "vidB");
    sandbox.env.set("STANDIN_PIDS", pids.string());
    const auto shot = sandbox.root() / "r.png";
    std::string out, err;
    EXPECT_EQ(runProgram("SDL_AUDIODRIVER=none " + GAME + " --hidden --in-order --size 64x36 --scene " + CHEAP_SCENE +
                             " --review-shot " + shot.string() + " 'https://www.youtube.com/playlist?list=PLorvend'",
                         PATIENCE, out, err),
              0)
        << out << err;
    EXPECT_TRUE(fs::exists(shot)) << out << err;
    EXPECT_NE(out.find("[youtube] downloading Second Song ...\n"), std::string::npos) << out;
    const std::vector<pid_t> started = processIdsIn(pids);
    ASSERT_EQ(started.size(), 3u);  // the listing and both downloads
    for (const pid_t call : started) EXPECT_TRUE(waitUntil([&] { return !processAlive(call); }, STOP_PATIENCE));
    EXPECT_TRUE(noDownloadFolderIn(sandbox.root() / "cache"));
}

// What a yt-dlp call leaves running in the background as it ends (a program
// holding the call's output for 600 s) ends with the call: the listing is
// read to its end as the call ends, and a review shot of the playlist's song
// ends as usual, with none of them running. So it goes when the game is the
// first process of a PID namespace of its own, as sandboxes start programs
// (its process group made outside, where the namespace cannot see it); there
// the process ids are the namespace's own, and what is left ends with it.
TEST(VideoSiteProgram, WhatACallLeavesRunningEndsWithTheCall) {
    std::vector<std::string> prefixes = {""};
    std::string why;
    const std::string inNamespace = pidNamespacePrefix(why);
    if (inNamespace.empty()) std::printf("[test] not inside a PID namespace: %s\n", why.c_str());
    else prefixes.push_back(inNamespace);
    for (const std::string& prefix : prefixes) {
        SCOPED_TRACE(prefix.empty() ? "as it is" : prefix);
        VideoSiteSandbox sandbox;
        ASSERT_TRUE(downloadsMakeASong(sandbox));
        const auto left = sandbox.root() / "left";
        sandbox.env.set("STANDIN_LIST", "vidA\tFirst Song\n");
        sandbox.env.set("STANDIN_LEAVE", left.string());
        const auto shot = sandbox.root() / "r.png";
        std::string out, err;
        EXPECT_EQ(runProgram(prefix + "/usr/bin/env SDL_AUDIODRIVER=none " + GAME + " --hidden --size 64x36 --scene " +
                                 CHEAP_SCENE + " --review-shot " + shot.string() +
                                 " 'https://www.youtube.com/playlist?list=PLorvleft'",
                             PATIENCE, out, err),
                  0)
            << out << err;
        EXPECT_TRUE(fs::exists(shot)) << out << err;
        const std::vector<pid_t> running = processIdsIn(left);
        EXPECT_EQ(running.size(), 2u);  // by the listing and the download
        if (!prefix.empty()) continue;
        for (const pid_t program : running) {
            EXPECT_TRUE(waitUntil([&] { return !processAlive(program); }, STOP_PATIENCE)) << program;
            ::kill(program, SIGKILL);  // when the test fails
        }
    }
}

// A capture run that waits for a song whose load does not end (its file is a
// FIFO that nobody writes by the time it loads, so the load waits in open)
// ends on a stop, by its signal, and says what it left. The first song, a
// download held until the second song's file is swapped, gives two shots; the
// run then waits for the second.
TEST(VideoSiteProgram, AStopEndsACaptureWaitingForALoad) {
    VideoSiteSandbox sandbox;
    ASSERT_TRUE(downloadsMakeASong(sandbox));
    sandbox.hold();
    const fs::path second = sandbox.root() / "second.wav";
    writeTestSong(second, 3.0);
    const std::string prefix = (sandbox.root() / "s").string();
    RunningProgram game("exec /usr/bin/env SDL_AUDIODRIVER=none " + GAME + " --hidden --in-order --size 64x36 --scene " +
                        CHEAP_SCENE + " --shots " + prefix + " 3 ytdl:vidA " + second.string());
    ASSERT_TRUE(game.waitForOutput("[library] preparing next song: vidA (downloading)\n", PATIENCE))
        << game.out() << game.err();
    // Listed as a file, loaded from a FIFO.
    fs::remove(second);
    ASSERT_EQ(::mkfifo(second.c_str(), 0600), 0);
    sandbox.release();
    // The second shot is the first song's last: the run then waits for the next song.
    ASSERT_TRUE(game.waitForOutput("[shot] " + prefix + "01.png", PATIENCE)) << game.out() << game.err();
    game.sendSignal(SIGTERM, false);
    EXPECT_EQ(game.waitForExit(STOP_PATIENCE), -1) << game.out() << game.err();
    EXPECT_EQ(game.endingSignal(), SIGTERM) << game.err();
    EXPECT_NE(game.err().find("[shot] stopped after 2 shots: the remaining ones were not taken\n"), std::string::npos)
        << game.err();
}

// The downloads a run started never outlive it, whatever ends it. A review
// shot of a two-song playlist, its first or second download stalled (600 s),
// and each case's end once the listing and both downloads have started:
// - Ctrl-C at the terminal (SIGINT to the group) while the first song, which
//   the shot waits for, downloads: the run ends by SIGINT and does not call
//   the stopped load a failure ("could not load");
// - a closed output (`orvalis ... | head`): the reader leaves, the game's next
//   line meets the closed pipe, and the run ends by SIGPIPE after its
//   clean-up;
// - the run killed outright (SIGKILL): the downloader ends with it (its folder
//   stays for the next start-up to remove).
// No stand-in runs on afterwards, and no download folder is left where the
// run could clean up.
TEST(VideoSiteProgram, NoDownloadOutlivesItsRun) {
    const struct {
        const char* name;
        const char* stall;
        int signal;         // what ends the run, and the signal it ends by
        bool closedOutput;  // the signal comes from the closed output, not the test
    } cases[] = {
        {"Ctrl-C", "vidA", SIGINT, false},
        {"closed output", "vidB", SIGPIPE, true},
        {"killed", "vidB", SIGKILL, false},
    };
    for (const auto& c : cases) {
        VideoSiteSandbox sandbox;
        ASSERT_TRUE(downloadsMakeASong(sandbox));
        const auto pids = sandbox.root() / "pids";
        const auto status = sandbox.root() / "status";
        sandbox.env.set("STANDIN_LIST", "vidA\tFirst Song\nvidB\tSecond Song\n");
        sandbox.env.set("STANDIN_STALL", c.stall);
        sandbox.env.set("STANDIN_PIDS", pids.string());
        const std::string game = "/usr/bin/env SDL_AUDIODRIVER=none " + GAME + " --hidden --in-order --size 64x36 " +
                                 "--scene " + CHEAP_SCENE + " --review-shot " + (sandbox.root() / "r.png").string() +
                                 " 'https://www.youtube.com/playlist?list=PLorvdies'";
        // The reader of the closed output leaves once the downloads run (the
        // sandbox's search path holds the stand-in alone).
        const std::string command =
            c.closedOutput ? "{ " + game + "; echo $? >" + status.string() + "; } | until [[ $(/usr/bin/wc -l <" +
                                 pids.string() + ") -ge 3 ]] 2>/dev/null; do /bin/sleep 0.05; done"
                           : "exec " + game;
        RunningProgram run(command);
        std::vector<pid_t> started;
        ASSERT_TRUE(waitUntil([&] { return (started = processIdsIn(pids)).size() == 3; }, PATIENCE, run.id()))
            << c.name << run.out() << run.err();

        if (!c.closedOutput) run.sendSignal(c.signal, c.signal == SIGINT);
        // The stalled download would hold the run for 600 s. A closed output
        // stops the run only at the game's next line, which may wait for the
        // first song's load.
        EXPECT_EQ(run.waitForExit(c.closedOutput ? PATIENCE : STOP_PATIENCE), c.closedOutput ? 0 : -1)
            << c.name << run.err();
        if (c.closedOutput)
            EXPECT_EQ(readFile(status), std::to_string(128 + SIGPIPE) + "\n") << c.name << run.err();
        else
            EXPECT_EQ(run.endingSignal(), c.signal) << c.name << run.err();
        for (const pid_t call : started)
            EXPECT_TRUE(waitUntil([&] { return !processAlive(call); }, STOP_PATIENCE)) << c.name << ": " << call;
        if (c.signal != SIGKILL) {
            EXPECT_TRUE(noDownloadFolderIn(sandbox.root() / "cache")) << c.name;
        }
        EXPECT_EQ(run.out().find("could not load"), std::string::npos) << c.name << run.out();
        EXPECT_EQ(run.err().find("could not download"), std::string::npos) << c.name << run.err();
        // The reader that left waits for no line: nothing is said of them.
        EXPECT_EQ(run.err().find("could not write to standard output"), std::string::npos) << c.name << run.err();
        for (const pid_t call : started) ::kill(call, SIGKILL);  // when the test fails
    }
}
