/*
 * Checks parseCommandLine and the Options it fills: defaults, flags with values, which capture
 * mode wins, help ending the scan, unknown or valueless words falling through to songs, size
 * scanning, lenient number reading with one stderr warning per rejected value, and the
 * terminal-safe echo of typed text. Most tests go through the local parse helper, which keeps only
 * the options. The help and scene-code tests call parseCommandLine directly, and the last test
 * pins the shape of usageText.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "hostile_title.h"
#include "song_fixture.h"

namespace {

using Args = std::vector<std::string>;

// Drops CommandLine::help, so tests that only look at the settings can compare Options directly.
Options parse(const Args& args) {
    return parseCommandLine(args).options;
}

TEST(CommandLine, DefaultsWithoutArguments) {
    const CommandLine c = parseCommandLine({});
    EXPECT_FALSE(c.help);
    const Options& o = c.options;
    EXPECT_TRUE(o.songs.empty());  // main adds the default playlist
    // All five switches start off, so one OR covers them.
    EXPECT_FALSE(o.autoplay || o.mute || o.fullscreen || o.hidden || o.phaseShots);
    EXPECT_TRUE(o.shuffle);
    EXPECT_EQ(o.shotCount, 0);
    EXPECT_EQ(o.shotTime, 25.0f);
    EXPECT_EQ(o.seed, 0u);
    EXPECT_EQ(o.clipBefore, 4.0f);
    EXPECT_EQ(o.clipAfter, 6.0f);
    EXPECT_EQ(o.reviewLevel, -1);
    EXPECT_EQ(o.width, 1600);
    EXPECT_EQ(o.height, 900);
    // With no capture option given, the options report the interactive mode.
    EXPECT_TRUE(o.interactive());
}

TEST(CommandLine, FlagsAndValues) {
    const Options o = parse({"--autoplay", "--mute", "--fullscreen", "--hidden", "--in-order", "--seed", "42",
                             "--scene", "0102", "--size", "800x600", "--shot-time", "5.5", "--review-level", "2",
                             "--clip-before", "3", "--clip-after", "7.25", "a.mp3", "songs/"});
    EXPECT_TRUE(o.autoplay && o.mute && o.fullscreen && o.hidden);
    EXPECT_FALSE(o.shuffle);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.sceneCode, "0102");
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
    EXPECT_EQ(o.shotTime, 5.5f);
    EXPECT_EQ(o.reviewLevel, 2);
    EXPECT_EQ(o.clipBefore, 3.0f);
    EXPECT_EQ(o.clipAfter, 7.25f);
    EXPECT_EQ(o.songs, (Args{"a.mp3", "songs/"}));
    EXPECT_TRUE(parse({"--in-order", "--shuffle"}).shuffle);  // the later option wins
    // The largest unsigned 64-bit value is still accepted as a seed; one more is rejected in
    // MalformedNumbers.
    EXPECT_EQ(parse({"--seed", "18446744073709551615"}).seed, 18446744073709551615ull);
}

TEST(CommandLine, CaptureModes) {
    Options shots = parse({"--shots", "P", "3", "song.wav"});
    EXPECT_EQ(shots.shotsPrefix, "P");
    EXPECT_EQ(shots.shotCount, 3);
    EXPECT_EQ(shots.songs, Args{"song.wav"});
    EXPECT_TRUE(shots.shotMode());
    EXPECT_FALSE(shots.interactive() || shots.clipMode() || shots.reviewShot());

    Options phase = parse({"--phase-shots", "ph"});
    EXPECT_EQ(phase.shotsPrefix, "ph");
    // --phase-shots takes only a prefix, so the count of 99 comes from the parser, not from the
    // arguments.
    EXPECT_EQ(phase.shotCount, 99);
    EXPECT_TRUE(phase.phaseShots && phase.shotMode());

    Options review = parse({"--review-shot", "out.png"});
    EXPECT_EQ(review.reviewShotPath, "out.png");
    // The review path doubles as the shot prefix, with a single shot.
    EXPECT_EQ(review.shotsPrefix, "out.png");
    EXPECT_EQ(review.shotCount, 1);
    EXPECT_TRUE(review.reviewShot());

    // A clip wins over the shot modes.
    Options clip = parse({"--shots", "P", "2", "--clip", "out.mp4"});
    EXPECT_TRUE(clip.clipMode());
    EXPECT_FALSE(clip.shotMode() || clip.interactive());
}

TEST(CommandLine, HelpAnywhereStopsReading) {
    // Help is found first, after other options and between songs. Width stays at 1600 because the
    // --size after --help is never read, and at most the song before -h (a.wav) is kept.
    for (const Args& args : {Args{"-h"}, Args{"--autoplay", "--help", "--size", "1x1"}, Args{"a.wav", "-h", "b.wav"}}) {
        const CommandLine c = parseCommandLine(args);
        EXPECT_TRUE(c.help);
        EXPECT_EQ(c.options.width, 1600);
        EXPECT_LE(c.options.songs.size(), 1u);
    }
    // As an option's value it is only a value.
    EXPECT_FALSE(parseCommandLine({"--scene", "-h"}).help);
}

// Unknown words and options left without their value are songs; the
// remaining arguments are read normally.
TEST(CommandLine, FallThroughToSongs) {
    struct Case {
        Args args;
        Args songs;
    };
    // Each case pairs the arguments with the songs they must yield.
    const Case cases[] = {
        {{"--seed"}, {"--seed"}},
        {{"--bogus", "x.flac"}, {"--bogus", "x.flac"}},
        {{"--shots", "P"}, {"--shots", "P"}},
        {{"a.wav", "--size"}, {"a.wav", "--size"}},
        {{"--clip"}, {"--clip"}},
        {{"-x", "--shots", "P", "--mute"}, {"-x"}},  // --shots takes P and --mute
        {{"https://example.com/list", "ytdl:abc"}, {"https://example.com/list", "ytdl:abc"}},
    };
    for (const Case& c : cases) {
        const Options o = parse(c.args);
        // Printing the first argument names the failing case.
        EXPECT_EQ(o.songs, c.songs) << c.args.front();
    }
    // A --seed with nothing after it became a song, so the seed keeps its default of 0.
    const Options seedless = parse({"--seed"});
    EXPECT_EQ(seedless.seed, 0u);
    const Options shotsP = parse({"-x", "--shots", "P", "--mute"});
    EXPECT_EQ(shotsP.shotsPrefix, "P");
    EXPECT_EQ(shotsP.shotCount, 0);  // "--mute" has no leading number
    // mute stays off because --mute was taken as the shot count text, not read as a flag.
    EXPECT_FALSE(shotsP.mute);
}

TEST(CommandLine, SizeScansFieldByField) {
    struct Case {
        const char* text;
        int width;
        int height;
    };
    // Width and height scan one after the other, each allowing leading spaces. The scan stops at
    // the first field that fails or overflows int. So "x600" and "99999999999x600" keep both
    // defaults, and "640 x480" loses its height to the space before x. Signs are accepted here:
    // "-5x-7" gives -5 and -7.
    const Case cases[] = {
        {"800x600", 800, 600}, {"800", 800, 900},         {"x600", 1600, 900},
        {"800x", 800, 900},    {"abc", 1600, 900},        {" 640x 480", 640, 480},
        {"640 x480", 640, 900}, {"99999999999x600", 1600, 900}, {"800x99999999999", 800, 900},
        {"-5x-7", -5, -7},
    };
    for (const Case& c : cases) {
        const Options o = parse({"--size", c.text});
        EXPECT_EQ(o.width, c.width) << c.text;
        EXPECT_EQ(o.height, c.height) << c.text;
    }
    // A later value that does not scan keeps the earlier one.
    const Options o = parse({"--size", "1024x768", "--size", "x"});
    // "x" fails in the width field, so both values from the first --size survive.
    EXPECT_EQ(o.width, 1024);
    EXPECT_EQ(o.height, 768);
}

// Malformed numbers never end the program: counts read a leading integer
// (0 without one, clamped to the int range); seeds and seconds keep their
// defaults and say so.
TEST(CommandLine, MalformedNumbers) {
    // A count without a leading integer becomes 0, not the default.
    EXPECT_EQ(parse({"--shots", "P", "abc"}).shotCount, 0);
    EXPECT_EQ(parse({"--shots", "P", "7up"}).shotCount, 7);
    // Overflow clamps to INT_MAX instead of failing.
    EXPECT_EQ(parse({"--shots", "P", "99999999999999999999"}).shotCount, 2147483647);
    // Unlike the other defaults, the review level's -1 is replaced by 0 here.
    EXPECT_EQ(parse({"--review-level", "x"}).reviewLevel, 0);
    // "-2147483647 - 1" writes INT_MIN without an out-of-range literal; the over-large negative
    // clamps to it.
    EXPECT_EQ(parse({"--review-level", "-99999999999999"}).reviewLevel, -2147483647 - 1);
    // A seed also reads its leading digits. It is rejected only when there are none, when there is
    // a minus sign, or when the value exceeds 64 bits, as the cases below show.
    EXPECT_EQ(parse({"--seed", "12abc"}).seed, 12u);
    EXPECT_EQ(parse({"--shot-time", "7.5s"}).shotTime, 7.5f);

    struct Bad {
        Args args;
        const char* line;
    };
    // The float options reject 1e99, which is beyond float range, as well as nan and inf; each
    // warning quotes the text as typed.
    const Bad bad[] = {
        {{"--seed", "abc"}, "[app] ignoring bad value for --seed: 'abc'\n"},
        {{"--seed", "-5"}, "[app] ignoring bad value for --seed: '-5'\n"},
        {{"--seed", "18446744073709551616"}, "[app] ignoring bad value for --seed: '18446744073709551616'\n"},
        {{"--shot-time", "soon"}, "[app] ignoring bad value for --shot-time: 'soon'\n"},
        {{"--clip-before", "1e99"}, "[app] ignoring bad value for --clip-before: '1e99'\n"},
        {{"--clip-after", "nan"}, "[app] ignoring bad value for --clip-after: 'nan'\n"},
        {{"--clip-after", "inf"}, "[app] ignoring bad value for --clip-after: 'inf'\n"},
    };
    for (const Bad& b : bad) {
        Args args = b.args;
        // The trailing song lets the last check see that only it reached songs.
        args.push_back("song.wav");
        testing::internal::CaptureStderr();
        const Options o = parse(args);
        // The exact comparison also proves that exactly one line is printed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), b.line);
        // All four numeric defaults are checked in every case, so a bad value for one option must
        // leave the others untouched.
        EXPECT_EQ(o.seed, 0u);
        EXPECT_EQ(o.shotTime, 25.0f);
        EXPECT_EQ(o.clipBefore, 4.0f);
        EXPECT_EQ(o.clipAfter, 6.0f);
        EXPECT_EQ(o.songs, Args{"song.wav"});  // the value was consumed
    }
}

// What a person typed reaches the log lines with what would act on a terminal
// as "?" and its UTF-8 as it is. A scene code is read when the first song's
// scene is chosen.
TEST(CommandLine, TypedValuesPrintTerminalSafe) {
    const struct {
        Args args;
        std::string line;
    } cases[] = {
        {{"--seed", "\x1b[31m\u00e9"}, "[app] ignoring bad value for --seed: '?[31m\u00e9'\n"},
        {{"--clip-after", HOSTILE_TITLE}, "[app] ignoring bad value for --clip-after: '" + HOSTILE_TITLE_PRINTED + "'\n"},
        {{"--scene", "zz\x1b[31m\u00e9"}, "[app] bad scene code 'zz?[31m\u00e9', using a random scene\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const Options o = parse(c.args);
        // A scene code is checked only when a song starts, so a windowless app plays a 60 s, 120
        // bpm track to bring out that warning.
        if (!o.sceneCode.empty()) windowlessApp(o)->playTrack(trackWith(steadyAnalysis(120.0f, 60.0), 60.0, "one"));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        // Besides the expected line, no raw ESC byte may appear anywhere in stderr.
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    }
}

TEST(CommandLine, UsageText) {
    const std::string& usage = usageText();
    // Every line ends in a newline, so 18 newlines means 18 lines.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 18);
    EXPECT_TRUE(usage.starts_with("usage: orvalis [options] [songs or folders...]\n"));
    EXPECT_TRUE(usage.ends_with("set the span (default 4 / 6)\n"));
    // The parser accepts --shuffle and --hidden, but the usage text leaves them out.
    EXPECT_EQ(usage.find("--shuffle"), std::string::npos);
    EXPECT_EQ(usage.find("--hidden"), std::string::npos);
}

} // namespace
