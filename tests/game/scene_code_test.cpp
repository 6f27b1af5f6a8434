/*
 * Checks the scene code: eleven fields, each written as two hex digits, giving a 22-character
 * text. The tests cover field sizes and names, the round trip between text and values, the
 * rejection of bad texts, and the names of values. The last test covers the shape exponent table.
 */
#include <gtest/gtest.h>

#include "game/scene_code.h"

namespace {

// Builds a code straight from raw values, with no range check, so tests can state the expected
// result of a parse.
SceneCode makeCode(std::array<int32_t, SCENE_FIELD_COUNT> values) {
    SceneCode code;
    code.values = values;
    return code;
}

TEST(SceneCode, FieldCountsAndNames) {
    // Each count is the number of values a field takes, so a field's valid values run from 0 to
    // count - 1.
    const int counts[] = {4, 28, 24, 44, 65, 65, 38, 42, 24, 38, 31};
    const char* names[] = {"MOOD",    "PALETTE", "HUE",   "BACKGROUND", "PARTICLES",  "PARTICLES 2",
                           "SURFACE", "BLOCKS",  "SHAPE", "FRAME",      "LOCK EFFECT"};
    for (int field = 0; field < SCENE_FIELD_COUNT; ++field) {
        EXPECT_EQ(sceneFieldCount(field), counts[field]) << field;
        EXPECT_STREQ(sceneFieldName(field), names[field]);
    }
    // Field indices outside 0..10 give a count of 0 and the name "?" rather than failing.
    EXPECT_EQ(sceneFieldCount(-1), 0);
    EXPECT_EQ(sceneFieldCount(11), 0);
    EXPECT_STREQ(sceneFieldName(-1), "?");
    EXPECT_STREQ(sceneFieldName(11), "?");
}

TEST(SceneCode, WritesAndReadsTheCodeText) {
    const SceneCode code = makeCode({1, 0, 12, 0, 5, 0, 0, 1, 0, 0, 0});
    // Field i sits at characters 2i and 2i+1. HUE 12 is written "0c" at characters 4..5, and
    // PARTICLES 5 is "05" at 8..9.
    EXPECT_EQ(sceneCodeString(code), "01000c0005000001000000");
    EXPECT_EQ(sceneCodeString(SceneCode{}), std::string(22, '0'));

    SceneCode parsed;
    ASSERT_TRUE(parseSceneCode("01000c0005000001000000", parsed));
    EXPECT_EQ(parsed, code);
    // Parsing accepts upper-case hex as well as lower-case, and both give the same values.
    ASSERT_TRUE(parseSceneCode("01000C0005000001000000", parsed));
    EXPECT_EQ(parsed, code);
    ASSERT_TRUE(parseSceneCode(std::string(22, '0'), parsed));
    EXPECT_EQ(parsed, SceneCode{});

    // Upper-case pair 0A is 10; every field at its largest value round-trips.
    ASSERT_TRUE(parseSceneCode("000A000000000000000000", parsed));
    EXPECT_EQ(parsed, makeCode({0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const SceneCode largest = makeCode({3, 27, 23, 43, 64, 64, 37, 41, 23, 37, 30});
    // Every field at count - 1 must write and parse back unchanged, so no field's largest value is
    // refused.
    ASSERT_TRUE(parseSceneCode(sceneCodeString(largest), parsed));
    EXPECT_EQ(parsed, largest);
}

TEST(SceneCode, ClearsTheSecondLayerWithoutAFirst) {
    SceneCode parsed;
    // PARTICLES_2 is field 5, so "07" sits at characters 10..11. Because PARTICLES is 0, the parse
    // still succeeds but zeroes the second layer.
    ASSERT_TRUE(parseSceneCode("0000000000070000000000", parsed));
    EXPECT_EQ(parsed[FIELD_PARTICLES], 0);
    EXPECT_EQ(parsed[FIELD_PARTICLES_2], 0);
}

TEST(SceneCode, RefusesBadTexts) {
    // The bad texts are 21 and 23 characters long, contain a non-hex digit or a space, or hold a
    // value at or past its field's count (0x2c is 44 for BACKGROUND, 4 for MOOD).
    const std::string good = "01000c0005000001000000";
    std::vector<std::string> bad = {
        good.substr(0, 21),
        good + "0",
        "01000c0005000001000g00",
        "01000c000500000100 000",
        "01000c2c05000001000000",  // BACKGROUND 44
        "04000c0005000001000000",  // MOOD 4
    };
    for (int field = 0; field < SCENE_FIELD_COUNT; ++field) {
        std::string text = good;
        // Writes "ff" (255) into one field at a time. That is past every field's count, so each of
        // the eleven texts must be refused.
        text.replace(2 * field, 2, "ff");
        bad.push_back(text);
    }
    for (const std::string& text : bad) {
        SceneCode parsed;
        EXPECT_FALSE(parseSceneCode(text, parsed)) << text;
    }
}

TEST(SceneCode, ValueNames) {
    // SHAPE has 24 values, so 24 is out of range and gives "?".
    EXPECT_EQ(sceneValueName(FIELD_SHAPE, 24), "?");
    EXPECT_EQ(sceneValueName(FIELD_SHAPE, 23), "ZIGGURAT");
    // HUE names are the value times 15 as degrees: 23 gives 345 and 1 gives 15.
    EXPECT_EQ(sceneValueName(FIELD_HUE, 23), "345");
    EXPECT_EQ(sceneValueName(FIELD_HUE, 0), "0");
    EXPECT_EQ(sceneValueName(FIELD_HUE, 1), "15");
    EXPECT_EQ(sceneValueName(FIELD_PARTICLES, 1), "GALAXY");
    // PARTICLES values are offset by one from particle styles, since value 0 is NONE. Value 64
    // names style 63, which is NOTES in particleStyleName below.
    EXPECT_EQ(sceneValueName(FIELD_PARTICLES_2, 64), "NOTES");
    EXPECT_EQ(sceneValueName(FIELD_PARTICLES, 0), "NONE");
    EXPECT_EQ(sceneValueName(FIELD_PARTICLES_2, 0), "NONE");
    EXPECT_EQ(sceneValueName(FIELD_SURFACE, 0), "NONE");
    EXPECT_EQ(sceneValueName(FIELD_SURFACE, 37), "DAPPLE");
    EXPECT_EQ(sceneValueName(FIELD_FRAME, 5), "NONE");
    EXPECT_EQ(sceneValueName(FIELD_MOOD, 3), "COLORFUL");
    EXPECT_EQ(sceneValueName(FIELD_PALETTE, 7), "INK + ACCENT");
    EXPECT_EQ(sceneValueName(FIELD_BACKGROUND, 43), "LIGHTHOUSE");
    EXPECT_EQ(sceneValueName(FIELD_BLOCKS, 41), "LED");
    EXPECT_EQ(sceneValueName(FIELD_LOCK_EFFECT, 30), "AURA");
    EXPECT_EQ(sceneValueName(FIELD_MOOD, -1), "?");
    EXPECT_EQ(sceneValueName(11, 0), "?");
    EXPECT_EQ(sceneValueName(-1, 0), "?");
    // lockEffectName and particleStyleName index styles directly: 31 lock effects and 64 particle
    // styles, with "?" outside those ranges.
    EXPECT_STREQ(lockEffectName(0), "POP");
    EXPECT_STREQ(lockEffectName(31), "?");
    EXPECT_STREQ(lockEffectName(-1), "?");
    EXPECT_STREQ(particleStyleName(63), "NOTES");
    EXPECT_STREQ(particleStyleName(64), "?");
}

TEST(SceneCode, ShapeExponents) {
    // Shape 1 returns the roundness it is given. Every other shape has a fixed exponent that
    // ignores the roundness.
    EXPECT_EQ(shapeExponent(1, 5.5f), 5.5f);  // ROUNDED follows the roundness
    const std::pair<int, float> table[] = {
        {0, 24.0f}, {2, 2.0f},  {3, 1.35f}, {4, 24.0f}, {5, 4.0f},  {6, 7.0f},  {7, 2.5f},
        {8, 5.0f},  {9, 5.0f},  {10, 1.35f}, {11, 2.5f}, {12, 24.0f}, {13, 1.35f}, {14, 2.5f},
        {15, 2.5f}, {16, 2.5f}, {17, 4.0f}, {18, 7.0f}, {19, 2.0f}, {20, 4.0f}, {21, 2.5f},
        {22, 2.0f}, {23, 10.0f}, {24, 24.0f}, {-1, 24.0f},
    };
    // Shapes outside 0..23, such as 24 and -1, fall back to 24, the same exponent as shape 0.
    for (auto [shape, exponent] : table) EXPECT_EQ(shapeExponent(shape, 5.5f), exponent) << shape;
}

} // namespace
