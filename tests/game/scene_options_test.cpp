/*
 * Checks the scene option table, the global set of values that scene generation must not pick. The
 * compiled-in text must match the source file and be formatted back byte for byte. The tests cover
 * which values can be switched off, the line forms the parser accepts, and how unknown lines are
 * reported on standard error, with control characters shown as "?". A final test checks that
 * random tables survive formatting and parsing. A fixture resets the table to the compiled-in
 * state around each test, since the table is shared across the process.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/random.h"
#include "game/scene_options.h"

namespace {

// Formatting always starts with this header, which is all it prints for a table with nothing off.
const std::string HEADER =
    "# Scene options switched off: scenes never pick them (a scene code that pins one still shows it).\n"
    "# One \"FIELD VALUE\" per line, as orvaview's menu names them (PARTICLES covers both layers).\n"
    "# Edited with orvaview (X, or the ON/OFF boxes); built into the game: rebuild after a change.\n";

// Each test starts from the compiled-in table and leaves the process table as it found it.
class SceneOptions : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = sceneOptionTable();
        sceneOptionTable() = parseSceneOptionText(compiledSceneOptionsText());
    }
    void TearDown() override { sceneOptionTable() = saved_; }

    // Parses the text and returns what it printed on standard error.
    static std::string parseCapturingErrors(const std::string& text) {
        ::testing::internal::CaptureStderr();
        // parseSceneOptions replaces the global table, unlike parseSceneOptionText, which only
        // returns one.
        parseSceneOptions(text);
        return ::testing::internal::GetCapturedStderr();
    }

private:
    SceneOptionTable saved_;
};

// Counts switched-off values over all fields. PARTICLES and PARTICLES_2 share bits, so a value
// switched off in both counts once.
size_t switchedOffCount(const SceneOptionTable& table) {
    size_t count = 0;
    for (const auto& bits : table.off) count += bits.count();
    return count;
}

TEST_F(SceneOptions, CompiledTextIsTheSourceFileAndFormatsBackByteForByte) {
    // ORV_SOURCE_ROOT is a string macro joined to the path at compile time.
    std::ifstream file(ORV_SOURCE_ROOT "/src/scene-options.txt", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(compiledSceneOptionsText(), content.str());
    EXPECT_EQ(formatSceneOptions(), content.str());
    EXPECT_EQ(content.str().substr(0, HEADER.size()), HEADER);
    // The compiled-in file switches off 141 values.
    EXPECT_EQ(switchedOffCount(sceneOptionTable()), 141u);
}

TEST_F(SceneOptions, CompiledInValues) {
    EXPECT_TRUE(isOptionOn(FIELD_MOOD, 0));
    EXPECT_FALSE(isOptionOn(FIELD_MOOD, 1));
    EXPECT_TRUE(isOptionOn(FIELD_MOOD, 2));
    EXPECT_FALSE(isOptionOn(FIELD_MOOD, 3));
    EXPECT_FALSE(isOptionOn(FIELD_PARTICLES, 28));    // SPARKLERS
    EXPECT_FALSE(isOptionOn(FIELD_PARTICLES_2, 28));
    EXPECT_TRUE(isOptionOn(FIELD_PARTICLES, 1));
    EXPECT_TRUE(isOptionOn(FIELD_SURFACE, 0));
    for (int hue = 0; hue < 24; ++hue) EXPECT_TRUE(isOptionOn(FIELD_HUE, hue));
    // Of the 24 shapes only the first four are on.
    for (int shape = 0; shape < 24; ++shape) EXPECT_EQ(isOptionOn(FIELD_SHAPE, shape), shape < 4);
    EXPECT_TRUE(isOptionOn(FIELD_LOCK_EFFECT, 10));
    EXPECT_FALSE(isOptionOn(FIELD_LOCK_EFFECT, 9));
}

TEST_F(SceneOptions, SwitchingRules) {
    // HUE values, value 0 (NONE) of SURFACE and PARTICLES, out-of-range values and unknown fields
    // can't be switched off.
    EXPECT_FALSE(isSwitchableOption(FIELD_HUE, 3));
    EXPECT_FALSE(isSwitchableOption(FIELD_SURFACE, 0));
    EXPECT_FALSE(isSwitchableOption(FIELD_PARTICLES, 0));
    EXPECT_FALSE(isSwitchableOption(FIELD_PARTICLES_2, 0));
    EXPECT_FALSE(isSwitchableOption(FIELD_MOOD, 4));
    EXPECT_FALSE(isSwitchableOption(11, 0));
    // Value 5 of FRAME is also named NONE but is a real style, so it can be switched.
    EXPECT_TRUE(isSwitchableOption(FIELD_FRAME, 5));  // the style named NONE
    EXPECT_TRUE(isSwitchableOption(FIELD_PARTICLES_2, 64));

    // The two particle fields share one set of bits, so switching either affects both.
    setOptionOn(FIELD_PARTICLES_2, 1, false);  // GALAXY, through the second layer
    EXPECT_FALSE(isOptionOn(FIELD_PARTICLES, 1));
    setOptionOn(FIELD_PARTICLES, 1, true);
    EXPECT_TRUE(isOptionOn(FIELD_PARTICLES_2, 1));

    const SceneOptionTable before = sceneOptionTable();
    setOptionOn(FIELD_HUE, 3, false);
    setOptionOn(FIELD_SURFACE, 0, false);
    setOptionOn(FIELD_PARTICLES, 0, false);
    setOptionOn(FIELD_MOOD, 4, false);
    setOptionOn(-1, 0, false);
    // Switching a value that can't be switched leaves the table unchanged.
    EXPECT_EQ(sceneOptionTable(), before);
    EXPECT_TRUE(isOptionOn(FIELD_HUE, 3));
    EXPECT_TRUE(isOptionOn(FIELD_SURFACE, 0));
    // Fields and values outside the table read as on.
    EXPECT_TRUE(isOptionOn(99, 99));

    setOptionOn(FIELD_FRAME, 5, false);
    EXPECT_FALSE(isOptionOn(FIELD_FRAME, 5));
}

TEST_F(SceneOptions, EmptyTextSwitchesEverythingOn) {
    parseSceneOptions("");
    EXPECT_EQ(switchedOffCount(sceneOptionTable()), 0u);
    EXPECT_EQ(formatSceneOptions(), HEADER);
}

TEST_F(SceneOptions, LineFormsThatSwitchAValueOff) {
    // Lines are matched ignoring case and ignoring leading and trailing whitespace, a trailing #
    // comment, a carriage return, comment lines and blank lines.
    for (const char* text : {"mood dusk # a comment", "   MOOD DUSK\t", "MOOD DUSK", "MoOd DuSk\r\n",
                             "# only a comment\n\nMOOD DUSK"}) {
        EXPECT_EQ(parseCapturingErrors(text), "") << text;
        EXPECT_FALSE(isOptionOn(FIELD_MOOD, 1)) << text;
        EXPECT_EQ(switchedOffCount(sceneOptionTable()), 1u) << text;
    }
    // Value names may contain spaces and +, and field names may be two words.
    EXPECT_EQ(parseCapturingErrors("PALETTE INK + ACCENT\nLOCK EFFECT ROW WAVE\nparticles galaxy"), "");
    EXPECT_FALSE(isOptionOn(FIELD_PALETTE, 7));
    EXPECT_FALSE(isOptionOn(FIELD_LOCK_EFFECT, 25));
    EXPECT_FALSE(isOptionOn(FIELD_PARTICLES_2, 1));
    // Output follows field order and then value order, not the order of the input lines.
    EXPECT_EQ(formatSceneOptions(),
              HEADER + "PALETTE INK + ACCENT\nPARTICLES GALAXY\nLOCK EFFECT ROW WAVE\n");
}

TEST_F(SceneOptions, ReportsUnknownLines) {
    // Inner whitespace must match exactly: "MOOD  DUSK" has two spaces. HUE and SURFACE NONE can't
    // be switched, and PARTICLES 2 is not a field name in this format.
    const std::string errors =
        parseCapturingErrors("MOOD  DUSK\nhue 15\nPARTICLES 2 GALAXY\nSURFACE NONE\nFRAME NONE\n");
    EXPECT_EQ(errors,
              "[scene options] unknown option 'MOOD  DUSK'\n"
              "[scene options] unknown option 'HUE 15'\n"
              "[scene options] unknown option 'PARTICLES 2 GALAXY'\n"
              "[scene options] unknown option 'SURFACE NONE'\n");
    // FRAME NONE is valid, so it is the only value switched off.
    EXPECT_FALSE(isOptionOn(FIELD_FRAME, 5));
    EXPECT_EQ(switchedOffCount(sceneOptionTable()), 1u);
}

// A line read from the file prints with what would act on a terminal as "?"
// and its UTF-8 as it is (upper-casing leaves bytes past ASCII alone).
TEST_F(SceneOptions, ReportsUnknownLinesTerminalSafe) {
    const struct {
        std::string line, printed;
    } cases[] = {
        {"mood \x1b[31mdusk", "MOOD ?[31MDUSK"},
        {"palette caf\u00e9\tnoir", "PALETTE CAF\u00e9?NOIR"},
        {"frame \xc2\x9b" "2J\x7f", "FRAME ?2J?"},
    };
    // Each report upper-cases ASCII letters. An escape, tab, DEL or a two-byte C1 control each
    // print as a single "?".
    for (const auto& c : cases)
        EXPECT_EQ(parseCapturingErrors(c.line + "\n"), "[scene options] unknown option '" + c.printed + "'\n");
}

TEST_F(SceneOptions, RandomTablesSurviveFormatAndParse) {
    uint64_t state = 77;
    for (int round = 0; round < 50; ++round) {
        SceneOptionTable table;
        for (int field = 0; field < SCENE_FIELD_COUNT; ++field) {
            // PARTICLES_2 is skipped because setting its bits separately would make a table that
            // formatting can't write.
            if (field == FIELD_PARTICLES_2) continue;  // shares the PARTICLES bits
            for (int value = 0; value < sceneFieldCount(field); ++value) {
                // Each switchable value is switched off with chance 0.3, drawn from a fixed seed
                // so every run gives the same tables.
                if (isSwitchableOption(field, value) && rng::uniform(state) < 0.3f) table.off[field].set(value);
            }
        }
        const std::string text = formatSceneOptionTable(table);
        EXPECT_EQ(parseSceneOptionText(text), table);
        parseSceneOptions(text);
        // Installing the text and formatting the global table must give the text back unchanged.
        EXPECT_EQ(formatSceneOptions(), text);
    }
}

} // namespace
