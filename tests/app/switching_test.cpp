// Songs and scenes without a window: the first and later songs' scenes, scene
// codes, new scenes, section refreshes, scene-level switches, the wipe-shape
// picks and the console lines.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app_fixture.h"
#include "demo/song_synth.h"
#include "game/scene_generator.h"
#include "renderer/transitions.h"
#include "song_fixture.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;

// A windowless App without songs, seed 42.
AppPtr idleApp(Options options = {}) {
    return windowlessApp(std::move(options));
}

// One frame of the game side, and of the renderer's transition clock.
void playFrame(App& app, float dt = FRAME) {
    app.update(dt);
    advanceTransition(app.renderer, dt);
}

// INTRO 0-12, VERSE 12-30, DROP 30-48, BREAK 48-60: phases CALM, MID, PEAK, CALM.
SongAnalysis fourSectionSong() {
    return steadyAnalysis(120.0f, 60.0, {{0, INTRO, 0.3f}, {12, VERSE, 0.6f}, {30, DROP, 0.9f}, {48, BREAK, 0.3f}});
}

// The lines of `text` starting with `prefix`.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.starts_with(prefix)) found.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return found;
}

float drawValue(uint32_t k) {
    return static_cast<float>(k) * (1.0f / 16777216.0f);
}

// Marks the shapes of the draws lo..hi. The shape never goes back as the draw
// grows (every step of the walk is a monotone float operation), so a range
// whose ends agree holds that one shape and is not walked draw by draw.
void markShapes(const TransitionWeights& weights, uint32_t lo, uint32_t hi, std::vector<bool>& seen) {
    const int first = weightedShapeAt(drawValue(lo), weights);
    const int last = weightedShapeAt(drawValue(hi), weights);
    seen[first] = seen[last] = true;
    if (first == last || hi - lo <= 1) return;
    const uint32_t middle = lo + (hi - lo) / 2;
    markShapes(weights, lo, middle, seen);
    markShapes(weights, middle, hi, seen);
}

TEST(WeightedPicks, NeverAShapeOfWeightZero) {
    for (TransitionKind kind :
         {TransitionKind::Rising, TransitionKind::Falling, TransitionKind::Refresh, TransitionKind::NewScene}) {
        const TransitionWeights& weights = transitionWeights(kind);
        // Every value a draw can give: k / 2^24.
        std::vector<bool> seen(WIPE_SHAPE_COUNT, false);
        markShapes(weights, 0, (1u << 24) - 1, seen);
        for (int shape = 0; shape < WIPE_SHAPE_COUNT; ++shape)
            EXPECT_EQ(seen[shape], weights[shape] > 0.0f) << static_cast<int>(kind) << " shape " << shape;
        for (int shape = 9; shape <= 18; ++shape) EXPECT_EQ(weights[shape], 0.0f);
    }
    for (int shape : {7, 21, 24}) EXPECT_EQ(transitionWeights(TransitionKind::Refresh)[shape], 0.0f);

    const TransitionWeights zeros{};
    for (float u : {0.0f, 0.5f, 0.99999994f}) EXPECT_EQ(weightedShapeAt(u, zeros), 0);

    // One chained draw per pick.
    uint64_t state = 7, expected = 7;
    const float u = rng::uniform(expected);
    EXPECT_EQ(pickWeighted(state, transitionWeights(TransitionKind::Rising)),
              weightedShapeAt(u, transitionWeights(TransitionKind::Rising)));
    EXPECT_EQ(state, expected);
}

TEST(Switching, TheFirstSongKeepsTheStartUpSceneAndTheSecondWipesIn) {
    auto app = idleApp();
    const std::string startUpCode = app->renderer.current.code;
    EXPECT_EQ(app->baseScene.code, startUpCode);

    app->playTrack(trackWith(fourSectionSong(), 60.0, "one"));
    EXPECT_EQ(app->renderer.current.code, startUpCode);
    EXPECT_EQ(app->renderer.progress, 1.0f);  // no transition
    EXPECT_EQ(app->sceneNameTime, 8.0f);
    EXPECT_EQ(app->sceneCounter, 1u);

    app->playTrack(trackWith(fourSectionSong(), 60.0, "two"));
    EXPECT_NE(app->baseScene.code, startUpCode);
    EXPECT_EQ(app->renderer.current, app->sceneForPhase(0));
    EXPECT_EQ(app->renderer.progress, 0.0f);
    EXPECT_EQ(app->renderer.duration, 3.5f);
    EXPECT_TRUE(app->renderer.wipe);
    EXPECT_EQ(app->renderer.strength, 0.0f);
    const TransitionWeights& newScene = transitionWeights(TransitionKind::NewScene);
    EXPECT_GT(newScene[app->renderer.wipeShape], 0.0f);
}

TEST(Switching, AGoodSceneCodeServesEverySong) {
    Options options;
    options.sceneCode = makeScene(SongTraits{}, 5).code;
    auto app = idleApp(options);
    EXPECT_EQ(app->renderer.current.code, options.sceneCode);

    // The first song shows the code's variant for its first phase at once.
    app->playTrack(trackWith(fourSectionSong(), 60.0, "one"));
    EXPECT_EQ(app->renderer.current, app->sceneForPhase(app->phaseIndex));
    EXPECT_EQ(app->renderer.duration, 0.01f);
    EXPECT_FALSE(app->renderer.wipe);
    app->playTrack(trackWith(fourSectionSong(), 60.0, "two"));
    EXPECT_EQ(app->baseScene.code, options.sceneCode);

    testing::internal::CaptureStdout();
    app->newScene(2.5f);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(app->baseScene.code, options.sceneCode);
    EXPECT_EQ(app->options.sceneCode, options.sceneCode);
}

TEST(Switching, ABadSceneCodeIsReportedOnce) {
    Options options;
    options.sceneCode = "zz";
    testing::internal::CaptureStderr();
    auto app = idleApp(options);
    app->playTrack(trackWith(fourSectionSong(), 60.0, "one"));
    const std::string first = app->baseScene.code;
    app->playTrack(trackWith(fourSectionSong(), 60.0, "two"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesStarting(err, "[app] "), std::vector<std::string>{"[app] bad scene code 'zz', using a random scene"});
    EXPECT_TRUE(app->options.sceneCode.empty());
    EXPECT_NE(app->baseScene.code, first);  // drawn for the second song
}

TEST(Switching, NewSceneDrawsFromTheSongAndSaysSo) {
    auto app = idleApp();
    app->playTrack(trackWith(fourSectionSong(), 60.0, "one"));
    const std::string before = app->baseScene.code;
    testing::internal::CaptureStdout();
    app->newScene(2.5f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(app->baseScene.code, before);
    EXPECT_EQ(app->sceneCounter, 2u);
    EXPECT_EQ(app->sceneNameTime, 6.0f);
    EXPECT_EQ(app->renderer.duration, 2.5f);
    EXPECT_EQ(linesStarting(out, "[app] scene: ").size(), 1u);
}

// The timeline's three lines and the two scene lines, word for word; the song's
// path is quoted for the shell.
TEST(Switching, TimelineAndSceneLines) {
    auto app = idleApp();
    testing::internal::CaptureStdout();
    app->playTrack(trackWith(fourSectionSong(), 60.0, "one", "songs/it's here.wav"));
    const std::string out = testing::internal::GetCapturedStdout();
    const Scene& scene = app->baseScene;
    const std::string expected =
        "[app] now playing: one\n"
        "[app] structure: INTRO@0 VERSE@12 DROP@30 BREAK@48\n"
        "[app] scene levels: L0@0 L1@12 L2@30 L0@48\n"
        "[app] 3 scene changes, 1 pulse zones\n"
        "[app] scene: " + scene.description + " (lock effect: " + lockEffectName(scene.lockEffect) + ")\n"
        "[app] same scene: orvalis --scene " + scene.code + " 'songs/it'\\''s here.wav'\n";
    EXPECT_EQ(out, expected);

    // Without a song the second line ends with the code.
    auto idle = idleApp();
    testing::internal::CaptureStdout();
    idle->printSceneLine();
    EXPECT_TRUE(testing::internal::GetCapturedStdout().ends_with(" --scene " + idle->baseScene.code + "\n"));
}

struct Started {
    double clock;
    float strength;
    float seconds;
};

// Plays the song from `from` to `to` seconds and lists the transitions that started.
std::vector<Started> transitionsBetween(App& app, double from, double to) {
    std::vector<Started> started;
    app.simClock = from;
    while (app.songClock < to) {
        const float before = app.renderer.progress;
        playFrame(app);
        const float after = app.renderer.progress;
        if (after < before || (before >= 1.0f && after < 1.0f))
            started.push_back({app.songClock, app.renderer.strength, app.renderer.duration});
    }
    return started;
}

// A refresh at a section of 8 s or more, none at 7.9 s or where a phase starts;
// 0.5 for a CHORUS or DROP, 0.3 for others.
TEST(Switching, SectionRefreshes) {
    // One MID phase throughout, but for the phase that starts 0.03 s before
    // section 4 (its switch is another rule's).
    SongAnalysis song = steadyAnalysis(120.0f, 60.0,
                                       {{0, VERSE, 0.6f}, {10, CHORUS, 0.6f}, {18, VERSE, 0.6f}, {25.9, BUILD, 0.6f},
                                        {34, VERSE, 0.6f}, {44, DROP, 0.6f}});
    auto app = idleApp();
    testing::internal::CaptureStdout();
    app->playTrack(trackWith(song, 60.0));
    app->timeline.phases = {{0, 33.97, 1, 0, 0.6f}, {33.97, 60, 1, 4, 0.6f}};
    const std::vector<Started> started = transitionsBetween(*app, 0.0, 59.0);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(linesStarting(out, "[app] refresh"),
              (std::vector<std::string>{"[app] refresh (CHORUS)", "[app] refresh (BUILD)", "[app] refresh (DROP)"}));
    ASSERT_EQ(started.size(), 4u);  // three refreshes and the phase switch
    const Started expected[] = {{10 - 0.45, 0.5f, 1.6f}, {25.9 - 0.45, 0.3f, 1.6f}, {33.97 - 1.2, 0.0f, 4.5f},
                                {44 - 0.45, 0.5f, 1.6f}};
    for (size_t k = 0; k < started.size(); ++k) {
        EXPECT_NEAR(started[k].clock, expected[k].clock, FRAME) << k;
        EXPECT_EQ(started[k].strength, expected[k].strength) << k;
        EXPECT_EQ(started[k].seconds, expected[k].seconds) << k;
    }
}

TEST(Switching, NoRefreshWhereAPhaseStarts) {
    SongAnalysis song = steadyAnalysis(120.0f, 60.0, {{0, VERSE, 0.6f}, {20, CHORUS, 0.6f}});
    struct Case {
        double phaseStart;
        bool refreshed;
    };
    // The phase is looked up 0.01 s into the section, so one starting later is not found.
    for (const Case c : {Case{19.96, false}, Case{20.0, false}, Case{20.05, true}, Case{19.9, true}}) {
        const double phaseStart = c.phaseStart;
        auto app = idleApp();
        testing::internal::CaptureStdout();
        app->playTrack(trackWith(song, 60.0));
        // The phase's own switch is kept out of the way: it names section 1.
        app->timeline.phases = {{0, phaseStart, 1, 0, 0.6f}, {phaseStart, 60, 1, 1, 0.6f}};
        app->phaseIndex = 1;
        app->songClock = 19.6;
        app->refreshOnSection();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("[app] refresh (CHORUS)") != std::string::npos, c.refreshed) << phaseStart;
        EXPECT_EQ(app->sectionIndex, 1);
    }
}

// Rising switches land 0.45 s before their phase, falling ones 1.2 s before;
// a seek back switches at once.
TEST(Switching, SceneLevelSwitches) {
    auto app = idleApp();
    testing::internal::CaptureStdout();
    app->playTrack(trackWith(fourSectionSong(), 60.0, "one"));
    const std::vector<Started> started = transitionsBetween(*app, 0.0, 59.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(linesStarting(out, "[app] scene level "),
              (std::vector<std::string>{"[app] scene level 1 (VERSE, energy 0.60) rising",
                                        "[app] scene level 2 (DROP, energy 0.90) rising",
                                        "[app] scene level 0 (BREAK, energy 0.30)"}));
    EXPECT_EQ(linesStarting(out, "[app] refresh").size(), 0u);
    ASSERT_EQ(started.size(), 3u);
    const Started expected[] = {{12 - 0.45, 0.5f, 1.8f}, {30 - 0.45, 1.0f, 1.8f}, {48 - 1.2, 0.0f, 4.5f}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(started[k].clock, expected[k].clock, FRAME) << k;
        EXPECT_EQ(started[k].strength, expected[k].strength) << k;
        EXPECT_EQ(started[k].seconds, expected[k].seconds) << k;
    }
    EXPECT_EQ(app->phaseIndex, 3);
    EXPECT_EQ(app->renderer.current, app->sceneForPhase(3));

    // Back to the PEAK phase (a higher level: rising) and then to the CALM intro.
    struct Seek {
        double to;
        int phase;
        const char* line;
        float strength;
        float seconds;
    };
    const Seek seeks[] = {{35.0, 2, "[app] scene level 2 (DROP, energy 0.90) rising", 1.0f, 1.8f},
                          {2.0, 0, "[app] scene level 0 (INTRO, energy 0.30)", 0.0f, 4.5f}};
    for (const Seek& seek : seeks) {
        app->renderer.progress = 1.0f;
        app->songClock = seek.to;
        testing::internal::CaptureStdout();
        app->switchSceneLevel();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(seek.line) + "\n");
        EXPECT_EQ(app->phaseIndex, seek.phase);
        EXPECT_EQ(app->sectionIndex, app->timeline.phases[seek.phase].section);
        EXPECT_EQ(app->renderer.strength, seek.strength);
        EXPECT_EQ(app->renderer.duration, seek.seconds);
    }
}

TEST(Switching, ARefreshReplaysTheSceneWaitingToCome) {
    auto app = idleApp();
    app->playTrack(trackWith(fourSectionSong(), 60.0, "one"));
    const Scene onScreen = app->renderer.current;
    app->refreshTransition(0.35f);  // starts a transition into the same scene
    EXPECT_EQ(app->renderer.current, onScreen);
    EXPECT_EQ(app->renderer.strength, 0.35f);

    const Scene coming = makeScene(SongTraits{}, 99);
    app->renderer.setScene(coming, true, 0, 2.0f, 0.0f);  // waits for the running one
    ASSERT_TRUE(app->renderer.hasPending);
    app->refreshTransition(0.5f);
    EXPECT_EQ(app->renderer.pending, coming);
    EXPECT_EQ(app->renderer.pendingStrength, 0.5f);
    EXPECT_EQ(app->renderer.pendingDuration, 1.6f);
}

// The analysed structured song replayed frame by frame: the lines come in
// order and the PEAK switch names the drop 0.45 s before its phase.
TEST(Switching, ReplayOfTheStructuredSong) {
    const synth::StructuredSong song = synth::structuredSong(48000);
    const double seconds = static_cast<double>(song.samples.size()) / 48000.0;
    const SongAnalysis analysis = analyzeSong(song.samples, 48000);
    auto app = idleApp();
    testing::internal::CaptureStdout();
    app->playTrack(trackWith(analysis, seconds, "structured"));
    const SceneTimeline& timeline = app->timeline;
    double firstPeak = -1;
    for (const TimelinePhase& p : timeline.phases)
        if (p.level == 2 && firstPeak < 0) firstPeak = p.start;
    ASSERT_GT(firstPeak, 0.0);
    double peakSwitchClock = -1;
    while (app->songClock < seconds - 0.5) {
        const int before = app->phaseIndex;
        playFrame(*app);
        if (app->phaseIndex != before && timeline.phases[app->phaseIndex].level == 2 && peakSwitchClock < 0)
            peakSwitchClock = app->songClock;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(peakSwitchClock, firstPeak - 0.45, FRAME);

    const std::vector<std::string> lines = linesStarting(out, "[app] ");
    ASSERT_GE(lines.size(), 6u);
    const char* heads[] = {"[app] now playing: structured", "[app] structure: INTRO@0 ", "[app] scene levels: L0@0 ",
                           "[app] ", "[app] scene: ", "[app] same scene: "};
    for (size_t k = 0; k < 6; ++k) EXPECT_TRUE(lines[k].starts_with(heads[k])) << lines[k];
    const std::vector<std::string> switches = linesStarting(out, "[app] scene level ");
    ASSERT_EQ(switches.size(), timeline.phases.size() - 1);
    size_t peak = 0;
    while (peak < switches.size() && !switches[peak].starts_with("[app] scene level 2")) ++peak;
    ASSERT_LT(peak, switches.size());
    EXPECT_TRUE(switches[peak].starts_with("[app] scene level 2 (DROP, energy "));
    EXPECT_TRUE(switches[peak].ends_with(") rising"));
}

} // namespace
