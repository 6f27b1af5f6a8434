// The orvalis program as a person starts it: usage, start-up failures, a
// folder of songs played in order without sound, the test switches, the seed,
// the demo song, and keys sent to its window.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "app_fixture.h"
#include "demo/song_synth.h"
#include "program_runner.h"
#include "sound_files.h"

namespace {

const std::string GAME = ORV_GAME_PROGRAM;
const std::string DEMO = ORV_DEMO_SONG;
// No playback device: SDL is told to use a driver that does not exist.
const std::string NO_SOUND = "SDL_AUDIODRIVER=none ";
// A small hidden window: every frame is drawn in software.
const std::string SMALL = " --hidden --size 64x36 ";
// The same, drawing the cheap scene, for the runs that do not test scenes.
const std::string SMALL_AND_CHEAP = SMALL + "--scene " + CHEAP_SCENE + " ";
// The waits below are for lines the game prints as it plays; without sound, its
// song clock moves at most 0.1 s a frame, so a busy machine's slow frames
// stretch them. Their deadlines only end runs that hang.
constexpr double PATIENCE = 300.0;

// The lines of `text` that start with `prefix`, without it.
std::vector<std::string> linesAfter(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        if (at > 0 && text[at - 1] != '\n') continue;
        const size_t start = at + prefix.size();
        found.push_back(text.substr(start, text.find('\n', start) - start));
    }
    return found;
}

// Four short songs in a folder, sorted a to d: two WAVs, a FLAC click track
// and a text file named like an MP3.
struct SongFolder {
    TempFolder folder;
    SongFolder(double seconds = 2.5) {
        writeTestSong(folder / "a.wav", seconds);
        std::vector<float> clicks = synth::clickTrack(100.0, seconds, 44100, synth::Click::Tick);
        writeSoundFile(folder / "b.flac", clicks, 1, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        writeTextFile(folder / "c.mp3", "this is not an mp3\n");
        writeTestSong(folder / "d.wav", seconds);
    }
    std::string path() const { return folder.path().string(); }
};

TEST(Program, HelpPrintsTheUsageWithoutADisplay) {
    std::string out, err;
    EXPECT_EQ(runProgram("env -u DISPLAY " + GAME + " --autoplay --help --size 1x1", 30, out, err), 0);
    EXPECT_EQ(out, usageText());
    EXPECT_EQ(err, "");
}

TEST(Program, StartUpFailures) {
    std::string out, err;
    EXPECT_EQ(runProgram("env -u DISPLAY " + GAME + " x.wav", 30, out, err), 1);
    EXPECT_EQ(err, "glfwInit failed\n");

    // A driver that offers only OpenGL 3.1 cannot make the window.
    EXPECT_EQ(runProgram("MESA_GL_VERSION_OVERRIDE=3.1 " + GAME + " --hidden x.wav", 30, out, err), 1);
    EXPECT_EQ(err, "could not create an OpenGL 3.3 window\n");

    // A size no window can have fails the same way, before GLFW is started (no
    // display is needed to see it); a field that does not scan keeps the default.
    const struct {
        const char* size;
        const char* message;
    } sizes[] = {
        {"-800x600", "could not create an OpenGL 3.3 window\n"},
        {"800x-1", "could not create an OpenGL 3.3 window\n"},
        {"0x600", "could not create an OpenGL 3.3 window\n"},
        {"99999x99999", "could not create an OpenGL 3.3 window\n"},
        {"800x16385", "could not create an OpenGL 3.3 window\n"},
        {"bigx600", "glfwInit failed\n"},
        {"16384x1", "glfwInit failed\n"},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(runProgram("env -u DISPLAY " + GAME + " --fullscreen --size " + c.size + " x.wav", 30, out, err), 1)
            << c.size;
        EXPECT_EQ(err, c.message) << c.size;
    }
}

TEST(Program, PlaysAFolderInOrderWithoutSound) {
    SongFolder songs;
    RunningProgram game(NO_SOUND + GAME + " --autoplay --in-order" + SMALL_AND_CHEAP + songs.path());
    ASSERT_TRUE(game.waitForOutput("[app] now playing: d\n", PATIENCE)) << game.out() << game.err();
    game.stop();
    const std::string out = game.out();
    const std::string err = game.err();
    EXPECT_NE(out.find("[app] 4 songs found\n"), std::string::npos);
    EXPECT_EQ(linesAfter(out, "[app] now playing: "), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_NE(err.find("[audio] continuing without sound\n"), std::string::npos);
    EXPECT_NE(err.find("[library] cannot decode " + (songs.folder / "c.mp3").string() + "\n"), std::string::npos);
    EXPECT_NE(out.find("[app] could not load c, trying another song\n"), std::string::npos);
    // The bad song is reported before the song after it starts.
    EXPECT_LT(out.find("[app] could not load c"), out.find("[app] now playing: d"));
}

// The skip is pressed every 3 s of play, with the next song loaded or not;
// sooner or later it is. Frame-rate lines come every 2 s of real time.
TEST(Program, TestSkipAndFrameRate) {
    SongFolder songs(8.0);
    RunningProgram game("SDL_AUDIODRIVER=dummy ORV_TEST_SKIP=3 ORV_FPS=1 " + GAME + SMALL_AND_CHEAP + songs.path());
    ASSERT_TRUE(game.waitForOutput("[test] skip pressed (next ready: yes)\n", PATIENCE)) << game.out() << game.err();
    ASSERT_TRUE(game.waitForOutput("[fps] ", PATIENCE)) << game.out();
    game.stop();
    const std::vector<std::string> fpsLines = linesAfter(game.out(), "[fps] ");
    ASSERT_FALSE(fpsLines.empty()) << game.out();
    const std::string fps = fpsLines.front();
    EXPECT_NE(fps.find(" fps ("), std::string::npos);
    EXPECT_TRUE(fps.ends_with(" ms/frame)"));
    EXPECT_EQ(game.err().find("[audio]"), std::string::npos);  // the dummy device plays
}

TEST(Program, OneSeedPlaysOneOrder) {
    SongFolder songs(1.5);
    const std::string command = NO_SOUND + GAME + " --seed 42" + SMALL_AND_CHEAP + songs.path();
    RunningProgram first(command);
    RunningProgram second(command);
    std::vector<std::string> orders[2];
    int k = 0;
    for (RunningProgram* run : {&first, &second}) {
        // The three good songs of the first pass through the shuffled deck.
        ASSERT_TRUE(run->waitForOutput("[app] now playing: ", PATIENCE, 3)) << run->out();
        run->stop();
        orders[k++] = linesAfter(run->out(), "[app] now playing: ");
    }
    ASSERT_EQ(orders[0].size(), 3u);
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_NE(orders[0], (std::vector<std::string>{"a", "b", "d"}));  // shuffled for this seed
}

// What scripts/run starts: the demo song.
TEST(Program, PlaysTheDemoSong) {
    RunningProgram game(NO_SOUND + GAME + SMALL_AND_CHEAP + DEMO);
    ASSERT_TRUE(game.waitForOutput("[app] now playing: orvalis-demo\n", PATIENCE)) << game.out() << game.err();
    game.stop();
    EXPECT_NE(game.out().find("[app] 1 songs found\n"), std::string::npos);
}

// The "[app]" lines of `out` but those that follow how far a song has played
// when the next one takes over (which follows real frame and load times): the
// level-ups, the scene level switches and the refreshes at section starts.
std::vector<std::string> appLines(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : linesAfter(out, "[app] "))
        if (!line.starts_with("level ") && !line.starts_with("scene level ") && !line.starts_with("refresh ("))
            lines.push_back(line);
    return lines;
}

// Two seeded runs on a structured song and a click track, switching songs every
// 2 s of play (or once the next song is loaded): each song prints its timeline
// and scene, and both runs print the same.
TEST(Program, SeededRunsPrintTheSameSongsAndScenes) {
    TempFolder folder;
    ASSERT_TRUE(writeSoundFile(folder / "a-structured.wav", synth::structuredSong(48000, {2, 2, 2, 8, 2, 2, 2}).samples,
                               1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    std::vector<float> clicks = synth::clickTrack(124.0, 8.0, 48000, synth::Click::KickAndTick);
    ASSERT_TRUE(writeSoundFile(folder / "b-clicks.wav", clicks, 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const std::string command =
        "ORV_TEST_SKIP=2 " + NO_SOUND + GAME + " --seed 42 --in-order --autoplay" + SMALL + folder.path().string();
    RunningProgram first(command);
    RunningProgram second(command);
    for (RunningProgram* run : {&first, &second}) {
        EXPECT_TRUE(run->waitForOutput("[app] now playing: ", PATIENCE, 3)) << run->out() << run->err();
        run->stop();
    }

    std::vector<std::string> lines[2] = {appLines(first.out()), appLines(second.out())};
    for (const std::vector<std::string>& run : lines) {
        // Every song: its timeline's three lines and the scene's two.
        std::vector<std::string> scenes;
        for (size_t k = 0; k < run.size(); ++k) {
            if (!run[k].starts_with("now playing: ")) continue;
            ASSERT_LT(k + 5, run.size() + 1);
            EXPECT_TRUE(run[k + 1].starts_with("structure:")) << run[k + 1];
            EXPECT_TRUE(run[k + 2].starts_with("scene levels:")) << run[k + 2];
            EXPECT_TRUE(run[k + 3].ends_with(" pulse zones")) << run[k + 3];
            EXPECT_TRUE(run[k + 4].starts_with("scene: ")) << run[k + 4];
            EXPECT_TRUE(run[k + 5].starts_with("same scene: orvalis --scene ")) << run[k + 5];
            scenes.push_back(run[k + 5]);
        }
        ASSERT_GE(scenes.size(), 2u);
        EXPECT_NE(scenes[0], scenes[1]);
    }
    const size_t common = std::min(lines[0].size(), lines[1].size());
    for (size_t k = 0; k < common; ++k) EXPECT_EQ(lines[0][k], lines[1][k]) << k;
}

} // namespace
