// The orvalis program on a playlist address: the yt-dlp stand-in lists two
// videos and "downloads" a generated mp3; a second run starts from the cached list.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "demo/song_synth.h"
#include "program_runner.h"
#include "sound_files.h"
#include "video_site_sandbox.h"

namespace {

const std::string GAME = ORV_GAME_PROGRAM;
// Listing, downloading and loading each take a while on a busy machine; the
// deadline only ends runs that hang.
constexpr double PATIENCE = 300.0;

} // namespace

TEST(VideoSiteProgram, PlaysAPlaylistThenStartsFromItsCachedList) {
    VideoSiteSandbox sandbox;
    const auto mp3 = sandbox.root() / "song.mp3";
    std::vector<float> song = synth::clickTrack(120.0, 3.0, 44100, synth::Click::Kick);
    synth::mix(song, synth::sine(220.0, 3.0, 44100, 0.1f));
    ASSERT_TRUE(writeSoundFile(mp3, song, 1, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    sandbox.env.set("STANDIN_MP3", mp3.string());
    sandbox.env.set("STANDIN_LIST", "vidA\tFirst Song\nvidB\tSecond Song\n");
    // The environment above reaches the program through the shell that starts it.
    const std::string command = "SDL_AUDIODRIVER=none " + GAME + " --hidden --autoplay --in-order --size 64x36 " +
                                "--scene " + CHEAP_SCENE + " 'https://www.youtube.com/watch?v=vidA&list=PLorvtest'";
    const std::string playlist = "https://www.youtube.com/playlist?list=PLorvtest";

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
