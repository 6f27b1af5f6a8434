/*
 * Checks parseViewerCommandLine, which turns an argument list into a ViewerCommand holding the
 * options, an exit status, the texts for out and err and a count of random codes. It also checks
 * startSectionAndLevel and ViewerState's start-up handling of those options, and
 * writeRandomSceneCodes. A status of -1 means the viewer goes on running, while 0 and 1 come with
 * the text to print. Most cases are tables, and each failure prints the arguments that caused it.
 */
#include "viewer/viewer_options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "music/sections.h"
#include "viewer/viewer.h"

namespace {

using Args = std::vector<std::string>;

TEST(ViewerCommandLine, Defaults) {
    const ViewerCommand c = parseViewerCommandLine({});
    // -1 is the keep-running status; the ending cases below expect 0 or 1 instead.
    EXPECT_EQ(c.exitStatus, -1);
    const ViewerOptions& o = c.options;
    EXPECT_EQ(o.code, "");
    EXPECT_EQ(o.width, 1600);
    EXPECT_EQ(o.height, 900);
    EXPECT_EQ(o.shotAfter, 8.0f);
    EXPECT_EQ(o.select, 0);
    EXPECT_EQ(o.section, -1);
    EXPECT_EQ(o.level, -1);
    EXPECT_FALSE(o.disabled);
    // With no shot requested the options count as interactive.
    EXPECT_TRUE(o.interactive());
}

// Sections and levels as the viewer starts with them.
TEST(ViewerCommandLine, SectionsAndLevels) {
    struct Case {
        Args args;
        int section;
        int level;
    };
    // Section names match regardless of case ("Chorus"), and levels are clamped to the section's
    // range (7 gives drop's 2, -1 gives 0). Without --level, drop and chorus start at 2 and break
    // at 0. "abc" parses as level 0, and no options at all gives VERSE at level 1.
    const Case cases[] = {
        {{"--section", "drop"}, DROP, 2},
        {{"--section", "drop", "--level", "0"}, DROP, 0},
        {{"--section", "drop", "--level", "7"}, DROP, 2},
        {{"--section", "drop", "--level", "-1"}, DROP, 0},
        {{"--section", "Chorus"}, CHORUS, 2},
        {{"--section", "break"}, BREAK, 0},
        {{"--level", "abc"}, VERSE, 0},
        {{}, VERSE, 1},
    };
    for (const Case& c : cases) {
        const ViewerCommand command = parseViewerCommandLine(c.args);
        // Stops at the first entry that ends the parse, since only running commands have a start
        // to check.
        ASSERT_EQ(command.exitStatus, -1);
        const SectionAndLevel start = startSectionAndLevel(command.options);
        EXPECT_EQ(start.section, c.section) << testing::PrintToString(c.args);
        EXPECT_EQ(start.level, c.level) << testing::PrintToString(c.args);
    }
}

TEST(ViewerCommandLine, EndingsAndTheirTexts) {
    struct Case {
        Args args;
        int status;
        std::string out;
        std::string err;
    };
    const std::string usage = viewerUsageText() + "\n";
    // The last --section decides, so a valid one before an unknown one still fails. An unknown
    // option prints usage to out with status 1, but --help given before it wins with status 0.
    const Case cases[] = {
        {{"--section", "refrain"}, 1, "", "unknown section 'refrain'\n"},
        {{"--section", "drop", "--section", "refrain"}, 1, "", "unknown section 'refrain'\n"},
        {{"--section"}, 1, "", "unknown section ''\n"},
        // What would act on a terminal prints as "?", UTF-8 as it is.
        {{"--section", "\x1b[31mdrop\u00e9"}, 1, "", "unknown section '?[31mdrop\u00e9'\n"},
        {{"-x"}, 1, usage, ""},
        {{"--size", "1x1", "--help", "-x"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
    };
    for (const Case& c : cases) {
        const ViewerCommand command = parseViewerCommandLine(c.args);
        EXPECT_EQ(command.exitStatus, c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(command.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(command.err, c.err) << testing::PrintToString(c.args);
    }
    // The usage text has no trailing newline, which is why the expected usage appends one; eleven
    // breaks make twelve lines.
    EXPECT_TRUE(viewerUsageText().starts_with("usage: orvaview [options] [CODE]\n  Shows a scene"));
    EXPECT_TRUE(viewerUsageText().ends_with("(X switches the shown one on / off)"));
    EXPECT_EQ(std::count(viewerUsageText().begin(), viewerUsageText().end(), '\n'), 11);

    // --random-codes ends with status 0 even when an unknown option follows it, and a negative or
    // missing count reads as 0.
    const ViewerCommand codes = parseViewerCommandLine({"--random-codes", "3", "--bogus"});
    EXPECT_EQ(codes.randomCodes, 3);
    EXPECT_EQ(codes.exitStatus, 0);
    EXPECT_EQ(parseViewerCommandLine({"--random-codes", "-4"}).randomCodes, 0);
    EXPECT_EQ(parseViewerCommandLine({"--random-codes"}).randomCodes, 0);
}

TEST(ViewerCommandLine, ValuesAndShots) {
    ViewerCommand c = parseViewerCommandLine(
        {"--size", "320x180", "--shot", "a.png", "--review-shot", "b.png", "--shot-after", "2.5", "--disabled",
         "--select", "40", "CODE1", "--scene", "CODE2"});
    // ViewerState applies start-up rules to the parsed options, such as clamping select and hiding
    // the menu for a shot.
    ViewerState v(c.options, "/nowhere");
    EXPECT_EQ(v.options.width, 320);
    EXPECT_EQ(v.options.height, 180);
    EXPECT_EQ(v.options.shot, "b.png");  // the review shot replaces the plain one
    EXPECT_EQ(v.options.reviewShot, "b.png");
    EXPECT_FALSE(v.menuShown);
    // A requested shot makes the viewer non-interactive.
    EXPECT_FALSE(v.interactive());
    EXPECT_EQ(v.options.shotAfter, 2.5f);
    EXPECT_TRUE(v.options.disabled);
    EXPECT_EQ(v.options.select, 40);  // clamped to the rows at start-up
    EXPECT_EQ(v.options.code, "CODE2");

    // A value-taking option given last reads an empty value.
    const ViewerOptions last = parseViewerCommandLine({"--size", "800x600", "--shot"}).options;
    EXPECT_EQ(last.shot, "");
    EXPECT_TRUE(last.interactive());
    // A number option with no value parses as zero.
    EXPECT_EQ(parseViewerCommandLine({"--shot-after"}).options.shotAfter, 0.0f);
    EXPECT_EQ(parseViewerCommandLine({"--select"}).options.select, 0);
    EXPECT_EQ(parseViewerCommandLine({"--scene"}).options.code, "");
}

// Numbers never throw or overflow.
TEST(ViewerCommandLine, Numbers) {
    struct Case {
        const char* text;
        int asInt;       // --select
        float seconds;   // --shot-after
        int width;       // --size TEXTx300
    };
    // Integers take the leading digits and saturate at the int range, so 99999999999 becomes
    // 2147483647. Floats take the leading number but reject nan and inf. A width is kept only when
    // it is positive and fits: "12abc" gives 12, while -5, 0 and the overflow keep 1600.
    const Case cases[] = {
        {"abc", 0, 0.0f, 1600},           {"12abc", 12, 12.0f, 12},
        {"99999999999", 2147483647, 99999999999.0f, 1600},
        {"nan", 0, 0.0f, 1600},           {"inf", 0, 0.0f, 1600},
        {"-5", -5, -5.0f, 1600},          {"0", 0, 0.0f, 1600},
    };
    for (const Case& c : cases) {
        const std::string size = std::string(c.text) + "x300";
        const ViewerOptions o =
            parseViewerCommandLine({"--select", c.text, "--shot-after", c.text, "--size", size}).options;
        EXPECT_EQ(o.select, c.asInt) << c.text;
        EXPECT_EQ(o.shotAfter, c.seconds) << c.text;
        EXPECT_EQ(o.width, c.width) << c.text;
    }
    // Negative overflow saturates at the int minimum.
    EXPECT_EQ(parseViewerCommandLine({"--select", "-99999999999"}).options.select, -2147483647 - 1);
    // A zero height keeps the default, as zero widths do.
    EXPECT_EQ(parseViewerCommandLine({"--size", "640x0"}).options.height, 900);
    // A size with no "x" part still sets the width.
    EXPECT_EQ(parseViewerCommandLine({"--size", "640"}).options.width, 640);
}

// The codes tell whether they reached their stream: buffered codes that a full
// device refuses show at the final flush, a stream that cannot be written at
// its first code.
TEST(ViewerCommandLine, RandomCodesReportTheirStream) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // 0 means every code reached the stream; failures return an errno value.
    EXPECT_EQ(writeRandomSceneCodes(file, 5), 0);
    EXPECT_EQ(std::ftell(file), 5 * 23);  // 22 characters and a newline each
    std::fclose(file);

    struct Case {
        const char* path;
        const char* mode;
        int error;
    };
    // /dev/full accepts buffered writes and fails at the flush, while a read-only stream fails at
    // the first write; a device the platform lacks is skipped.
    for (const Case c : {Case{"/dev/full", "w", ENOSPC}, Case{"/dev/null", "r", EBADF}}) {
        if (!std::filesystem::exists(c.path)) continue;
        std::FILE* stream = std::fopen(c.path, c.mode);
        ASSERT_NE(stream, nullptr) << c.path;
        EXPECT_EQ(writeRandomSceneCodes(stream, 5), c.error) << c.path;
        std::fclose(stream);
    }
}

} // namespace
