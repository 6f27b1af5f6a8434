// The App's song flow without a window: the song clock without a playback
// device, seeks, the debug keys, the test skip, songs following each other,
// failed loads backing off, and the log lines that name songs. The loads run
// on their own threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app_fixture.h"
#include "hostile_title.h"
#include "system/platform.h"
#include "sound_files.h"

namespace fs = std::filesystem;

namespace {

// The songs every test here plays, written once per test program.
struct Songs {
    TempFolder folder;
    std::string longSong = (folder / "long.wav").string();   // 25 s
    std::string shortA = (folder / "short-a.wav").string();  // 3 s
    std::string shortB = (folder / "short-b.wav").string();  // 3 s
    std::vector<std::string> bad;                            // not audio at all

    Songs() {
        writeTestSong(longSong, 25.0);
        writeTestSong(shortA, 3.0);
        writeTestSong(shortB, 3.0);
        for (const char* name : {"bad-1.wav", "bad-2.wav", "bad-3.wav"}) {
            bad.push_back((folder / name).string());
            writeTextFile(bad.back(), "not a sound file\n");
        }
    }
};

const Songs& songs() {
    static const Songs instance;
    return instance;
}

// Holds keys for one frame, then releases them for one frame.
void press(App& app, std::initializer_list<int> keys, float dt = 0.02f) {
    holdKeys(keys);
    tick(app, dt);
    releaseKeys();
    tick(app, dt);
}

// Without a playback device the game keeps the song clock itself.
TEST(SongFlow, SeeksOnTheSongClock) {
    AppPtr app = windowlessApp(testOptions({songs().longSong}));
    ASSERT_TRUE(tickUntilSong(*app));
    ASSERT_EQ(app->audio.device, 0u);
    const double duration = app->songDuration();
    ASSERT_NEAR(duration, 25.0, 0.2);

    app->simClock = 4.0;
    tick(*app, 0.05f);
    EXPECT_NEAR(app->songClock, 4.05, 1e-6);
    const int pieceColumn = app->game.piece.x;
    holdKeys({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_LEFT});
    tick(*app, 0.05f);
    releaseKeys();
    EXPECT_EQ(app->songClock, 0.0);
    EXPECT_EQ(app->simClock, 0.0);
    EXPECT_EQ(app->seekBannerTime, 1.5f);
    EXPECT_EQ(app->gravityRows, 0.0);  // gravity starts afresh: no owed rows
    EXPECT_EQ(app->game.piece.x, pieceColumn);  // a seek is not a move
    tick(*app, 0.05f);

    app->simClock = duration - 3.0;
    press(*app, {GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_RIGHT});
    EXPECT_NEAR(app->songClock, duration - 1.0 + 0.02, 1e-6);  // one frame after the seek

    // Holding: a seek on the press, again after 0.35 + 0.2 s, then every 0.2 s
    // (the last one stops a second before the end).
    app->simClock = 0.0;
    std::vector<float> seekTimes;
    holdKeys({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT});
    double before = app->simClock;
    for (int k = 0; k < 18; ++k) {
        tick(*app, 0.05f);
        if (app->songClock - before > 2.0) seekTimes.push_back(0.05f * static_cast<float>(k));
        before = app->songClock;
    }
    releaseKeys();
    ASSERT_EQ(seekTimes.size(), 3u);
    EXPECT_NEAR(seekTimes[1] - seekTimes[0], 0.55f, 0.051f);
    EXPECT_NEAR(seekTimes[2] - seekTimes[1], 0.2f, 0.051f);

    // After the song has ended nothing seeks. Keep the next song away.
    ASSERT_TRUE(tickUntil(*app, 0.05f, 10, [&] {
        waitForLoad(*app);
        return app->nextTrack != nullptr;
    }));
    std::shared_ptr<Track> next = std::move(app->nextTrack);
    app->library.entries.clear();
    app->simClock = duration;
    tick(*app, 0.05f);
    ASSERT_TRUE(app->songEnded());
    press(*app, {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_LEFT});
    EXPECT_EQ(app->songClock, duration);
}

TEST(SongFlow, DebugLinesJumpToTheNextLevel) {
    AppPtr app = windowlessApp(testOptions({songs().shortA}));
    ASSERT_TRUE(tickUntilSong(*app));
    testing::internal::CaptureStdout();
    press(*app, {GLFW_KEY_L});
    EXPECT_EQ(app->game.lines, 20);
    EXPECT_EQ(app->shownLevel, 2);
    EXPECT_EQ(app->levelBannerTime, 2.5f);
    app->game.lines = 379;
    press(*app, {GLFW_KEY_L});
    EXPECT_EQ(app->game.lines, 380);
    press(*app, {GLFW_KEY_L});
    EXPECT_EQ(app->game.lines, 380);
    EXPECT_EQ(app->shownLevel, 20);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[app] level 2\n"), std::string::npos);
    EXPECT_NE(out.find("[app] level 20\n"), std::string::npos);
}

TEST(SongFlow, TestSkipPressesOnItsPeriod) {
    setenv("ORV_TEST_SKIP", "0.25", 1);
    AppPtr app = windowlessApp(testOptions({songs().shortA, songs().shortB}));
    unsetenv("ORV_TEST_SKIP");
    EXPECT_EQ(app->testSkipSeconds, 0.25f);
    // Steps of 1/16 s from 0 are exact: a press every fourth frame.
    std::vector<int> pressFrames;
    for (int k = 1; k <= 16; ++k) {
        testing::internal::CaptureStdout();
        tick(*app, 1.0f / 16.0f);
        const std::string out = testing::internal::GetCapturedStdout();
        if (out.find("[test] skip pressed (next ready: ") != std::string::npos) pressFrames.push_back(k);
    }
    EXPECT_EQ(pressFrames, (std::vector<int>{4, 8, 12, 16}));
}

TEST(SongFlow, TestSkipValues) {
    struct Case {
        const char* text;
        float seconds;
    };
    const Case cases[] = {{"3", 3.0f}, {"0.5s", 0.5f}, {"0", 0.0f}, {"-2", 0.0f},
                          {"abc", 0.0f}, {"inf", 0.0f}, {"nan", 0.0f}, {"", 0.0f}};
    for (const Case& c : cases) EXPECT_EQ(readTestSkipSeconds(c.text), c.seconds) << c.text;
}

// Without a playback device a song ends on the game's own clock and the next begins.
TEST(SongFlow, SongsFollowEachOtherWithoutADevice) {
    AppPtr app = windowlessApp(testOptions({songs().shortA, songs().shortB}));
    ASSERT_TRUE(tickUntilSong(*app));
    EXPECT_EQ(app->currentTrack->title, "short-a");
    ASSERT_TRUE(tickUntil(*app, 0.01f, 10, [&] {
        waitForLoad(*app);
        return app->nextTrack != nullptr;
    }));
    const float start = app->totalTime - static_cast<float>(app->songClock);
    ASSERT_TRUE(tickUntil(*app, 0.1f, 100, [&] { return app->currentTrack->title == "short-b"; }));
    const float played = app->totalTime - start;
    EXPECT_GE(played, app->songDuration() - 0.05);
    EXPECT_LE(played, app->songDuration() + 0.15);
    EXPECT_LT(app->songClock, 0.2);
}

// Bad files are retried at once, then after 1, 2, 4 and 8 s, and 8 s from then on.
TEST(SongFlow, FailedLoadsBackOff) {
    AppPtr app = windowlessApp(testOptions(songs().bad));
    std::vector<float> failures;
    int seen = 0;
    testing::internal::CaptureStdout();
    // Each load is let finish before the next frame, so that it is seen at once.
    tickUntil(*app, 0.1f, 400, [&] {
        waitForLoad(*app);
        if (app->loadFailures > seen) {
            seen = app->loadFailures;
            failures.push_back(app->totalTime);
        }
        return failures.size() >= 7;
    });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(failures.size(), 7u);
    const float waits[] = {0, 1, 2, 4, 8, 8};
    for (size_t k = 0; k + 1 < failures.size(); ++k) {
        const float gap = failures[k + 1] - failures[k];
        EXPECT_GE(gap, waits[k]) << k;
        EXPECT_LE(gap, waits[k] + 0.5f) << k;
    }
    EXPECT_NE(out.find("[app] could not load bad-1, trying another song\n"), std::string::npos);
    EXPECT_EQ(app->couldNotLoadTitle.substr(0, 4), "bad-");
    EXPECT_FALSE(app->currentTrack);
}

// Every log line that names the song keeps its UTF-8 and prints no byte that
// would act on a terminal; the scene line's path pastes back into bash.
TEST(SongFlow, TitlesAndPathsPrintSafely) {
    TempFolder folder;
    fs::create_directories(folder / "good");
    fs::create_directories(folder / "bad");
    const std::string good = (folder / "good" / (HOSTILE_TITLE + ".wav")).string();
    const std::string bad = (folder / "bad" / (HOSTILE_TITLE + ".wav")).string();
    writeTestSong(good, 3.0);
    writeTextFile(bad, "not a sound file\n");
    const std::string& title = HOSTILE_TITLE_PRINTED;

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    AppPtr app = windowlessApp(testOptions({good, bad}));
    const bool playing = tickUntilSong(*app);
    // The bad song fails and the good one is loaded again behind it.
    const bool ready = playing && tickUntil(*app, 0.01f, 100, [&] {
        waitForLoad(*app);
        return app->nextTrack != nullptr;
    });
    press(*app, {GLFW_KEY_N});  // the next song is ready: it starts, the bad one loads behind it
    press(*app, {GLFW_KEY_N});
    waitForLoad(*app);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ready) << out << err;

    const struct {
        const std::string& stream;
        std::string line;
    } lines[] = {
        {out, "[library] preparing next song: " + title + "\n"},
        {out, "[library] " + title + "  (decode "},
        {out, "[app] next song ready: " + title + "\n"},
        {out, "[app] now playing: " + title + "\n"},
        {out, "[app] could not load " + title + ", trying another song\n"},
        {out, "[input] next song pressed (2 songs, next ready: " + title + ")\n"},
        {out, "[input] next song pressed (2 songs, next loading: " + title + ")\n"},
        {err, "[library] cannot decode " + (folder / "bad").string() + "/" + title + ".wav\n"},
    };
    for (const auto& l : lines) EXPECT_NE(l.stream.find(l.line), std::string::npos) << l.line;
    std::string acting = "\x7f\xff";  // besides the C1 CSI below
    for (char byte = 1; byte < 0x20; ++byte)
        if (byte != '\n') acting += byte;
    for (const std::string& text : {out, err}) {
        EXPECT_EQ(text.find_first_of(acting), std::string::npos);
        EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
    }

    // The last scene line names the good song; bash finds the file by it.
    const std::string prefix = "[app] same scene: orvalis --scene " + app->baseScene.code + " ";
    const size_t at = out.rfind(prefix);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string word = out.substr(at + prefix.size(), out.find('\n', at) - at - prefix.size());
    EXPECT_EQ(runQuiet("bash -c " + shellQuote("test -f " + word)), 0) << word;
}

TEST(SongFlow, RetryDelays) {
    const float expected[] = {0, 0, 1, 2, 4, 8, 8, 8};
    for (int failures = 0; failures < 8; ++failures)
        EXPECT_EQ(loadRetryDelay(failures), expected[failures]) << failures;
}

} // namespace
