// The capture modes' rules without a window: the review moment, the clip's
// reference moment and command, the simulated clocks, the made-up clear and
// the review line.
#include "app/capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app_fixture.h"
#include "game/random.h"
#include "music/library.h"
#include "system/platform.h"
#include "music/sections.h"
#include "song_fixture.h"
#include "sound_files.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;

SceneTimeline timelineOf(std::initializer_list<std::pair<double, int>> phases) {
    SceneTimeline t;
    for (const auto& [start, level] : phases) t.phases.push_back({start, 0.0, level, 0, 0.5f});
    for (size_t i = 0; i + 1 < t.phases.size(); ++i) t.phases[i].end = t.phases[i + 1].start;
    return t;
}

// The draws the review moment takes: x2 for the phase, x3 for the time.
struct Draws {
    uint64_t x2;
    float u;
};
Draws drawsFor(uint64_t runSeed) {
    uint64_t s = runSeed ^ 0x5ee5;
    rng::next(s);
    const uint64_t x2 = rng::next(s);
    const float u = static_cast<float>(rng::next(s) >> 40) / 16777216.0f;
    return {x2, u};
}

TEST(ReviewMoment, PhaseAndTime) {
    const SceneTimeline t = timelineOf({{0, 0}, {20, 2}, {50, 1}, {80, 2}, {110, 0}});
    for (uint64_t seed : {1ull, 2ull, 77ull}) {
        const Draws d = drawsFor(seed);
        // Level 2: one of the two PEAK phases.
        const int peak = d.x2 % 2 == 0 ? 1 : 3;
        ReviewMoment m = chooseReviewMoment(seed, 2, t, 130.0);
        EXPECT_EQ(m.phase, peak) << seed;
        // Both peaks fall into the next phase: its switch starts 1.2 s early,
        // and the moment stays half a second before that.
        const double start = t.phases[peak].start;
        EXPECT_DOUBLE_EQ(m.time, std::min(start + 10.0 + 20.0 * d.u, t.phases[peak].end - 1.2 - 0.5));
        // Any level: every phase is a candidate; a level no phase has falls back to all.
        EXPECT_EQ(chooseReviewMoment(seed, -1, t, 130.0).phase, static_cast<int>(d.x2 % 5));
        EXPECT_EQ(chooseReviewMoment(seed, 7, t, 130.0).phase, static_cast<int>(d.x2 % 5));
    }
    // No phases: half the song, at most 40 s.
    EXPECT_EQ(chooseReviewMoment(5, -1, SceneTimeline{}, 60.0).time, 30.0);
    EXPECT_EQ(chooseReviewMoment(5, -1, SceneTimeline{}, 100.0).time, 40.0);
    // A short last phase lowers the time to its end - 0.5.
    const SceneTimeline shortEnd = timelineOf({{0, 0}, {20, 2}});
    EXPECT_DOUBLE_EQ(chooseReviewMoment(5, 2, shortEnd, 26.0).time, 25.5);
    // One too short to show its level once the rise into it (0.45 s early,
    // 1.8 s long) is over gives way to a phase that can: the first, up to
    // half a second before the rise out of it starts.
    const ReviewMoment early = chooseReviewMoment(5, 2, shortEnd, 21.2);
    EXPECT_EQ(early.phase, 0);
    EXPECT_DOUBLE_EQ(early.time, std::min(10.0 + 20.0 * drawsFor(5).u, 20.0 - 0.45 - 0.5));
    // A song of one tiny phase: the moment is raised to a second in.
    EXPECT_DOUBLE_EQ(chooseReviewMoment(5, 2, timelineOf({{0, 1}}), 1.2).time, 1.0);
}

TEST(ReviewMoment, ShownSpanOfEachPhase) {
    // CALM, PEAK (a rise), MID (a fall), then the song's end.
    const SceneTimeline t = timelineOf({{0, 0}, {20, 2}, {50, 1}});
    const ShownSpan first = phaseShownSpan(t, 0, 70.0);
    EXPECT_DOUBLE_EQ(first.from, 0.0);
    EXPECT_DOUBLE_EQ(first.until, 20.0 - 0.45);
    const ShownSpan peak = phaseShownSpan(t, 1, 70.0);
    EXPECT_NEAR(peak.from, 20.0 - 0.45 + 1.8, 1e-6);
    EXPECT_DOUBLE_EQ(peak.until, 50.0 - 1.2);
    const ShownSpan last = phaseShownSpan(t, 2, 70.0);
    EXPECT_NEAR(last.from, 50.0 - 1.2 + 4.5, 1e-6);
    EXPECT_DOUBLE_EQ(last.until, 70.0);
}

TEST(ClipCommand, WordForWord) {
    EXPECT_EQ(clipCommand("/usr/bin/ffmpeg", 320, 180, 7.95, 3.0, "/songs/it's.mp3", "out dir/clip.mp4"),
              "'/usr/bin/ffmpeg' -y -loglevel error -f rawvideo -pix_fmt rgb24 -s 320x180 -r 60 -i - -ss 7.950 "
              "-t 3.000 -i 'file:/songs/it'\\''s.mp3' -map 0:v -map 1:a -vf vflip -c:v libx264 -preset medium "
              "-crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -shortest 'file:out dir/clip.mp4'");
}

// What ffmpeg cannot tell from the name it writes: the format, from the name
// asked for, when the written name does not end as that does; an index it
// cannot go back to write when the output cannot be sought.
TEST(ClipCommand, OutputOptions) {
    const std::string fragmented = "-movflags +frag_keyframe+empty_moov ";
    const struct {
        const char *asked, *written;
        bool seekable;
        std::string options;
    } cases[] = {
        {"out/clip.mp4", "out/.orv-abc.tmp.mp4", true, ""},
        {"clip.MKV", "clip.MKV", false, ""},
        {"fifo.mp4", "fifo.mp4", false, fragmented},
        {"/dev/stdout", "/proc/12/fd/1", true, "-f mp4 "},
        {"/dev/stdout", "/proc/12/fd/1", false, "-f mp4 " + fragmented},
        {"linked.mov", "/proc/12/fd/1", false, "-f mov " + fragmented},
        {"linked.mkv", "/proc/12/fd/1", false, "-f matroska "},
        {"linked.TS", "/dev/pts/3", false, "-f mpegts "},
        // The format ffmpeg picks from the name: the iPod's MP4 for .m4v.
        {"linked.m4v", "/proc/12/fd/1", false, "-f ipod " + fragmented},
        {"linked.flv", "/proc/12/fd/1", true, "-f flv "},
        {"fifo.3GP", "fifo.3GP", false, fragmented},
        {"linked.f4v", "/proc/12/fd/1", false, "-f f4v " + fragmented},
        {"linked.isma", "/proc/12/fd/1", false, "-f ismv " + fragmented},
        {"linked.m2ts", "/proc/12/fd/1", false, "-f mpegts "},
        {"linked.wma", "/proc/12/fd/1", false, "-f asf "},
        {"linked.mka", "/proc/12/fd/1", true, "-f matroska "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clipOutputOptions(c.asked, c.written, c.seekable), c.options) << c.asked << " " << c.written;
    EXPECT_TRUE(clipCommand("ffmpeg", 64, 36, 0.0, 1.0, "s.wav", "/proc/12/fd/1", "-f mp4 ")
                    .ends_with(" -shortest -f mp4 'file:/proc/12/fd/1'"));
}

// The names a clip can be written under: the extensions for which ffmpeg
// writes one file of H.264 video and AAC sound, in any letter case, and none
// (an MP4); every other name is refused.
TEST(ClipCommand, NamesAClipCanBeWrittenUnder) {
    for (const char* name : {"clip.mp4", "clip.M4V", "a/clip.mov", "clip.mkv", "clip.avi", "clip.flv", "clip.ts",
                             "clip.M2TS", "clip.mts", "clip.3gp", "clip.3g2", "clip.nut", "clip.f4v", "clip.wmv",
                             "/dev/stdout", "clip", "clips.d/clip", ".mp4"})
        EXPECT_TRUE(clipFormatKnown(name)) << name;
    for (const char* name : {"clip.webm", "clip.gif", "clip.mp3", "clip.png", "clip.mp4.part", "clip.", "clip.mpg",
                             "clip.h264", "clip.m3u8", "clip.mpd", "clip.rm", "clip.ogv", "clip.wtv"})
        EXPECT_FALSE(clipFormatKnown(name)) << name;
}

// A top-level MP4 box: 32-bit big-endian size, type, then `body` bytes; a
// 64-bit size when `large`.
std::string box(const char* type, size_t body, bool large = false) {
    const uint64_t size = body + (large ? 16 : 8);
    std::string bytes;
    const auto bigEndian = [&](uint64_t value, int count) {
        for (int k = count - 1; k >= 0; --k) bytes += static_cast<char>((value >> (8 * k)) & 0xff);
    };
    bigEndian(large ? 1 : size, 4);
    bytes += type;
    if (large) bigEndian(size, 8);
    return bytes + std::string(body, 'x');
}

// ffmpeg on a full disk exits 0 leaving a file without its index: such a
// file, and every file cut short, is not a complete MP4.
TEST(ClipCheck, CompleteMp4sHoldTheirIndexAndRunWholeToTheEnd) {
    const std::string whole = box("ftyp", 24) + box("free", 0) + box("mdat", 5000) + box("moov", 700);
    const struct {
        const char* what;
        std::string bytes;
        bool complete;
    } cases[] = {
        {"ftyp mdat moov", whole, true},
        {"index first", box("ftyp", 24) + box("moov", 700) + box("mdat", 5000), true},
        {"a 64-bit mdat", box("ftyp", 24) + box("mdat", 5000, true) + box("moov", 700), true},
        {"a last box to the end of the file",
         box("ftyp", 24) + box("moov", 700) + std::string("\0\0\0\0mdat", 8) + "data", true},
        {"empty", "", false},
        {"no index (a full disk)", box("ftyp", 24) + box("free", 0) + box("mdat", 5000), false},
        {"index cut short", whole.substr(0, whole.size() - 1), false},
        {"a stray byte after the last box", whole + "x", false},
        {"a box smaller than its header", box("ftyp", 24) + std::string("\0\0\0\4moov", 8), false},
        // Size 1 and a 64-bit size of 8: inside its own 16-byte header.
        {"a 64-bit box smaller than its header",
         std::string("\0\0\0\1moov\0\0\0\0\0\0\0\x08", 16) + box("moov", 700), false},
        {"not an MP4", "broken", false},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const std::filesystem::path path = folder / "clip.mp4";
        writeTextFile(path, c.bytes);
        EXPECT_EQ(isCompleteMp4(path.string()), c.complete) << c.what;
    }
    EXPECT_FALSE(isCompleteMp4((folder / "missing.mp4").string()));
}

TEST(MadeUpClear, FourBottomRows) {
    const GameEvent e = madeUpFourRowClear();
    EXPECT_EQ(e.type, GameEventType::LineClear);
    EXPECT_EQ(e.count, 4);
    EXPECT_EQ(e.points, 1200);
    EXPECT_EQ(e.bonus, 0);
    EXPECT_FALSE(e.backToBack);
    EXPECT_EQ(e.column, 0.0f);
    ASSERT_EQ(e.cells.size(), 40u);
    EXPECT_EQ(e.cells.front().y, 18);
    EXPECT_EQ(e.cells.back().y, 21);
    for (const EventCell& c : e.cells) EXPECT_EQ(c.piece, (c.x + c.y) % 7);
}

// The options of --phase-shots.
Options phaseShotOptions() {
    Options phases;
    phases.shotsPrefix = "p";
    phases.shotCount = 99;
    phases.phaseShots = true;
    return phases;
}

// A windowless App in a capture mode playing a hand-made song.
AppPtr capturing(Options options, const SongAnalysis& song, double seconds) {
    options.songs = {};
    AppPtr app = windowlessApp(std::move(options));
    app->playTrack(trackWith(song, seconds, "song", "/songs/song.wav"));
    return app;
}

TEST(CaptureClocks, FirstDropTime) {
    Options clip;
    clip.clipPath = "clip.mp4";
    testing::internal::CaptureStdout();
    AppPtr drop = capturing(clip, steadyAnalysis(120, 60, {{0, INTRO, 0.3f}, {12, VERSE, 0.6f}, {31, DROP, 0.9f}}), 60);
    EXPECT_EQ(drop->firstDropTime(), 31.0);
    // No DROP: the first PEAK phase (a loud chorus).
    AppPtr peak = capturing(clip, steadyAnalysis(120, 60, {{0, INTRO, 0.3f}, {25, CHORUS, 0.9f}}), 60);
    EXPECT_EQ(peak->firstDropTime(), 25.0);
    // Neither: 30 % of the song.
    AppPtr none = capturing(clip, steadyAnalysis(120, 50, {{0, VERSE, 0.6f}}), 50);
    EXPECT_DOUBLE_EQ(none->firstDropTime(), 15.0);
    testing::internal::GetCapturedStdout();
}

TEST(CaptureClocks, ShotsLeadInAndClipSpan) {
    // --shot-time 5: the clock starts at 0 and the shot comes 12 s in.
    Options shots;
    shots.shotsPrefix = "s";
    shots.shotCount = 1;
    shots.shotTime = 5.0f;
    testing::internal::CaptureStdout();
    AppPtr app = capturing(shots, steadyAnalysis(120, 60), 60);
    app->update(FRAME);
    EXPECT_NEAR(app->songClock, FRAME, 1e-6);
    // The default 25 s: 12 s of play lead up to the shot.
    Options later = shots;
    later.shotTime = 25.0f;
    AppPtr lead = capturing(later, steadyAnalysis(120, 60), 60);
    lead->update(FRAME);
    EXPECT_NEAR(lead->songClock, 13.0 + FRAME, 1e-5);

    // --clip-before 4 with the drop at 2 s: recording from 0 to 10 s.
    Options clip;
    clip.clipPath = "clip.mp4";
    clip.clipBefore = 4.0f;
    AppPtr clipping = capturing(clip, steadyAnalysis(120, 60, {{0, VERSE, 0.6f}, {2, DROP, 0.9f}}), 60);
    clipping->update(FRAME);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(clipping->clipStart, 0.0);
    EXPECT_NE(out.find("[clip] first drop at 2.0 s: recording 0.0 s .. 10.0 s\n"), std::string::npos);
}

TEST(CaptureClocks, PhaseShotsJumpTowardEachPhase) {
    const Options phases = phaseShotOptions();
    testing::internal::CaptureStdout();
    AppPtr app = capturing(phases, steadyAnalysis(120, 90, {{0, INTRO, 0.3f}, {30, DROP, 0.9f}, {80, BREAK, 0.3f}}), 90);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(app->timeline.phases.size(), 3u);
    // Phase 0 ends at 30: the clock jumps to 16 so that the picture comes 2 s before its end.
    app->update(FRAME);
    EXPECT_NEAR(app->songClock, 16.0 + FRAME, 1e-5);
    // The last phase (80 to 90) is shorter than 14 s: the clock starts at its beginning.
    app->shotIndex = 2;
    app->update(FRAME);
    EXPECT_NEAR(app->songClock, 80.0 + FRAME, 1e-5);
}

// Frames of a capture run without drawing, up to the frame of the shot; false
// when it never came.
bool runToShot(App& app, int frames = 60 * 60) {
    for (int k = 0; k < frames; ++k) {
        tick(app, FRAME);
        if (app.advanceShotTimer(FRAME)) return true;
    }
    return false;
}

TEST(CaptureClocks, ShortSongsAreShotBeforeTheyEnd) {
    // A 6 s song: plain shots at the default 25 s, phase shots of its one
    // phase, and a review shot are each taken on the song's first play.
    Options plain;
    plain.shotsPrefix = "s";
    plain.shotCount = 1;
    const Options phases = phaseShotOptions();
    Options review = plain;
    review.reviewShotPath = "r.png";
    for (const Options& options : {plain, phases, review}) {
        testing::internal::CaptureStdout();
        AppPtr app = capturing(options, steadyAnalysis(120, 6, {{0, VERSE, 0.6f}}), 6);
        const bool shot = runToShot(*app);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(shot);
        EXPECT_LT(app->songClock, 6.0);
        EXPECT_FALSE(app->songEnded());
        if (options.reviewShot()) {
            EXPECT_TRUE(app->reviewBoardFilled);
        } else {
            EXPECT_GT(app->songClock, 6.0 - 2 * FRAME);  // the latest frame the song has
        }
    }
}

TEST(CaptureClocks, AShortFirstPhaseIsShotBeforeTheNextLevel) {
    // A 6 s intro, then a peak: the first phase's picture comes before the
    // rise into the peak starts (0.45 s early), not 12 s in.
    const Options phases = phaseShotOptions();
    testing::internal::CaptureStdout();
    AppPtr app = capturing(phases, steadyAnalysis(120, 60, {{0, INTRO, 0.3f}, {6, DROP, 0.9f}}), 60);
    ASSERT_TRUE(runToShot(*app));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->phaseIndex, 0);
    EXPECT_EQ(out.find("[app] scene level "), std::string::npos) << out;
    EXPECT_LE(app->songClock, 6.0 - 0.45 - 0.5 + FRAME);
}

// The review line's level is the level the scene shows: the one the last
// scene-level switch printed (the first phase's when none was printed), on
// the demo song for 20 seeds at each level.
TEST(ReviewLine, LevelIsTheSceneShown) {
    std::shared_ptr<Track> demo = loadTrack(ORV_DEMO_SONG, 48000);
    ASSERT_TRUE(demo);
    const SceneTimeline timeline = computeSceneTimeline(demo->analysis);
    ASSERT_GE(timeline.phases.size(), 3u);
    for (int level = 0; level <= 2; ++level) {
        for (uint64_t seed = 1; seed <= 20; ++seed) {
            Options review;
            review.shotsPrefix = review.reviewShotPath = "r.png";
            review.shotCount = 1;
            review.reviewLevel = level;
            review.songs = {};
            AppPtr app = windowlessApp(review, seed);
            testing::internal::CaptureStdout();
            app->playTrack(demo);
            const bool shot = runToShot(*app);
            if (shot) app->printReviewJson();
            const std::string out = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(shot) << seed;
            int shown = timeline.phases[0].level;
            for (size_t at = out.find("[app] scene level "); at != std::string::npos;
                 at = out.find("[app] scene level ", at + 1))
                shown = out[at + 18] - '0';
            const size_t line = out.find("\"level\": ");
            ASSERT_NE(line, std::string::npos) << out;
            EXPECT_EQ(out[line + 9] - '0', shown) << "seed " << seed << " level " << level << "\n" << out;
            EXPECT_EQ(out[line + 9] - '0', level) << "seed " << seed;  // the demo song has every level
        }
    }
}

// The review line is JSON with the fourteen keys.
TEST(ReviewLine, ParsesAsJson) {
    Options review;
    review.shotsPrefix = review.reviewShotPath = "/shots/it's \"here\".png";
    review.shotCount = 1;
    testing::internal::CaptureStdout();
    AppPtr app = capturing(review, steadyAnalysis(128, 60, {{0, INTRO, 0.3f}, {31, DROP, 0.9f}}), 60);
    app->songClock = 40.0;
    app->printReviewJson();
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t at = out.find("[review] ");
    ASSERT_NE(at, std::string::npos);
    const std::string line = out.substr(at + 9, out.find('\n', at) - at - 9);
    const std::string script =
        "import json,sys; r = json.loads(sys.stdin.read()); "
        "print(len(r), r['file'], r['level'], r['phase'], r['phases'], r['section'], r['bpm'], r['levels'], "
        "r['time'], r['duration'], r['song'], r['title'])";
    const std::string command = "python3 -c \"" + script + "\"";
    FILE* pipe = popen(("printf '%s' " + shellQuote(line) + " | " + command).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512] = {};
    const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    pclose(pipe);
    ASSERT_TRUE(read) << line;
    EXPECT_EQ(std::string(buffer),
              "14 /shots/it's \"here\".png 2 1 2 DROP 128 L0@0 L2@31 40.0 60.0 /songs/song.wav song\n");
}

} // namespace
