// Keys, typing, mouse buttons and the scroll wheel handed to the viewer
// without a window.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "game/scene_options.h"
#include "program_runner.h"
#include "viewer/viewer_input.h"
#include "viewer_fixture.h"

namespace {

struct InputTest : testing::Test {
    TempRoot root;  // no src folder: X changes the table for this run only
    std::unique_ptr<ViewerState> v = makeViewer(root.string(), "0003131023000200020104");

    void SetUp() override {
        restoreCompiledOptions();
        parseSceneOptions("");  // every value on: each step moves by one
    }
    void TearDown() override { restoreCompiledOptions(); }

    WindowRequest press(int key, int mods = 0) { return handleKey(*v, key, GLFW_PRESS, mods); }
    WindowRequest repeat(int key) { return handleKey(*v, key, GLFW_REPEAT, 0); }
    void type(const std::u32string& text) {
        for (char32_t c : text) typeCharacter(*v, static_cast<unsigned>(c));
    }
    // The cursor over menu row r at x, y pixels below the row's top (scale 1).
    void hover(int row, double x, double below) {
        v->hoverRow = row;
        v->cursorX = x;
        v->cursorY = menuRowTop(row, 1.0f) + below;
    }
};

TEST(Utf8, Encoding) {
    struct Case {
        unsigned codepoint;
        std::string bytes;
    };
    const Case cases[] = {{0x41, "A"}, {0x7F, "\x7F"}, {0xE9, "\xC3\xA9"}, {0x7FF, "\xDF\xBF"},
                          {0x65E5, "\xE6\x97\xA5"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x1F3B5, "\xF0\x9F\x8E\xB5"}};
    for (const Case& c : cases) {
        std::string text = "x";
        appendUtf8(text, c.codepoint);
        EXPECT_EQ(text, "x" + c.bytes) << std::hex << c.codepoint;
        removeLastCharacter(text);
        EXPECT_EQ(text, "x") << std::hex << c.codepoint;
    }
    std::string stray = "\x80\x80";  // continuation bytes without their lead
    removeLastCharacter(stray);
    EXPECT_EQ(stray, "");
    removeLastCharacter(stray);
    EXPECT_EQ(stray, "");
}

// D opens the box without typing its d (Control+D, which types none, does not
// eat the next letter); BACKSPACE takes both bytes of é.
TEST_F(InputTest, TypingAComment) {
    press(GLFW_KEY_D, GLFW_MOD_CONTROL);  // types no character
    handleKey(*v, GLFW_KEY_D, GLFW_RELEASE, GLFW_MOD_CONTROL);
    type(U"c");
    EXPECT_EQ(v->comment, "c");
    press(GLFW_KEY_BACKSPACE);
    press(GLFW_KEY_ESCAPE);
    press(GLFW_KEY_D);
    type(U"d");
    EXPECT_TRUE(v->typing);
    EXPECT_EQ(v->comment, "");
    type(U"dé");
    EXPECT_EQ(v->comment, "d\xC3\xA9");
    press(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(v->comment, "d");
    press(GLFW_KEY_BACKSPACE);
    press(GLFW_KEY_BACKSPACE);  // stops at empty
    EXPECT_EQ(v->comment, "");

    // The box keeps the keyboard: menu keys type or do nothing.
    const SceneCode code = v->code;
    for (int key : {GLFW_KEY_Q, GLFW_KEY_R, GLFW_KEY_X, GLFW_KEY_RIGHT, GLFW_KEY_LEFT, GLFW_KEY_UP,
                    GLFW_KEY_DOWN, GLFW_KEY_SPACE, GLFW_KEY_C, GLFW_KEY_F, GLFW_KEY_D}) {
        EXPECT_EQ(press(key), WindowRequest::None) << key;
        EXPECT_EQ(repeat(key), WindowRequest::None) << key;
    }
    EXPECT_EQ(v->code, code);
    EXPECT_EQ(v->selectedRow, 0);
    EXPECT_FALSE(v->pins[0]);
    EXPECT_EQ(v->comment, "");

    // ESC closes the box and keeps the comment, also held; a second ESC quits.
    type(U"kept");
    EXPECT_EQ(press(GLFW_KEY_ESCAPE), WindowRequest::None);
    EXPECT_FALSE(v->typing);
    EXPECT_EQ(v->comment, "kept");
    EXPECT_EQ(repeat(GLFW_KEY_ESCAPE), WindowRequest::None);
    handleKey(*v, GLFW_KEY_ESCAPE, GLFW_RELEASE, 0);
    EXPECT_EQ(press(GLFW_KEY_ESCAPE), WindowRequest::Close);
    type(U"z");  // closed: typing goes nowhere
    EXPECT_EQ(v->comment, "kept");
}

TEST_F(InputTest, Pasting) {
    press(GLFW_KEY_D);
    type(U"d\t");  // the D's own character, then a typed tab
    EXPECT_EQ(press(GLFW_KEY_V), WindowRequest::None);
    EXPECT_EQ(press(GLFW_KEY_V, GLFW_MOD_CONTROL), WindowRequest::Paste);
    pasteIntoComment(*v, "one\ttwo\nthree\r\nfour");
    EXPECT_EQ(v->comment, " one two three  four");
    pasteIntoComment(*v, nullptr);  // an empty clipboard
    EXPECT_EQ(v->comment, " one two three  four");
}

// The menu keys, on a press and on a repeat.
TEST_F(InputTest, MenuKeys) {
    struct Case {
        int key;
        bool repeat;
        int row;         // selected before
        int rowAfter;
        int moodDelta;   // MOOD's change (row 2 selected)
        bool pinned;     // MOOD pinned after
        WindowRequest request;
    };
    const Case cases[] = {
        {GLFW_KEY_RIGHT, false, 2, 2, +1, true, WindowRequest::None},
        {GLFW_KEY_RIGHT, true, 2, 2, +1, true, WindowRequest::None},
        {GLFW_KEY_LEFT, true, 2, 2, -1, true, WindowRequest::None},
        {GLFW_KEY_DOWN, true, 12, 0, 0, false, WindowRequest::None},
        {GLFW_KEY_UP, false, 0, 12, 0, false, WindowRequest::None},
        {GLFW_KEY_SPACE, false, 2, 2, 0, true, WindowRequest::None},
        {GLFW_KEY_SPACE, true, 2, 2, 0, false, WindowRequest::None},
        {GLFW_KEY_Q, true, 2, 2, 0, false, WindowRequest::Close},
        {GLFW_KEY_ESCAPE, false, 2, 2, 0, false, WindowRequest::Close},
        {GLFW_KEY_ESCAPE, true, 2, 2, 0, false, WindowRequest::Close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " repeat " << c.repeat);
        v->code[FIELD_MOOD] = 1;
        v->pins.fill(false);
        v->selectedRow = c.row;
        EXPECT_EQ(handleKey(*v, c.key, c.repeat ? GLFW_REPEAT : GLFW_PRESS, 0), c.request);
        EXPECT_EQ(handleKey(*v, c.key, GLFW_RELEASE, 0), WindowRequest::None);
        EXPECT_EQ(v->selectedRow, c.rowAfter);
        EXPECT_EQ(v->code[FIELD_MOOD], 1 + c.moodDelta);
        EXPECT_EQ(v->pins[FIELD_MOOD], c.pinned);
    }

    // X switches on a press only; C unpins all; R keeps pins.
    v->selectedRow = 2;
    repeat(GLFW_KEY_X);
    EXPECT_TRUE(isOptionOn(FIELD_MOOD, 1));
    press(GLFW_KEY_X);
    EXPECT_FALSE(isOptionOn(FIELD_MOOD, 1));
    EXPECT_TRUE(v->pins[FIELD_MOOD]);
    press(GLFW_KEY_R);
    EXPECT_EQ(v->code[FIELD_MOOD], 1);
    press(GLFW_KEY_C);
    EXPECT_EQ(v->pins, decltype(v->pins){});
}

// Left steps forward (but pins on the pin and switches on the ON/OFF box),
// right steps back, middle pins; the SEND button comes first.
TEST_F(InputTest, MouseButtons) {
    struct Case {
        int button;
        int row;
        double x, below;
        int valueDelta;
        bool pinned;
        bool switchedOff;
    };
    const Case cases[] = {
        {GLFW_MOUSE_BUTTON_LEFT, 3, 40, 5, +1, true, false},     // on the label
        {GLFW_MOUSE_BUTTON_LEFT, 3, 306, 20, +1, true, false},   // below the row's box
        {GLFW_MOUSE_BUTTON_RIGHT, 3, 306, 5, -1, true, false},
        {GLFW_MOUSE_BUTTON_LEFT, 3, 306, 5, 0, true, false},     // the pin
        {GLFW_MOUSE_BUTTON_LEFT, 3, 317, 5, 0, true, false},
        {GLFW_MOUSE_BUTTON_MIDDLE, 3, 40, 5, 0, true, false},
        {GLFW_MOUSE_BUTTON_LEFT, 3, 330, 5, 0, true, true},      // ON/OFF
        {GLFW_MOUSE_BUTTON_4, 3, 40, 5, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " at " << c.x << "," << c.below);
        restoreCompiledOptions();
        parseSceneOptions("");
        v->code[FIELD_PALETTE] = 2;
        v->pins.fill(false);
        v->selectedRow = 0;
        hover(c.row, c.x, c.below);
        testing::internal::CaptureStdout();
        handleMouseButton(*v, c.button, GLFW_PRESS);
        handleMouseButton(*v, c.button, GLFW_RELEASE);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(v->selectedRow, c.row);
        EXPECT_EQ(v->code[FIELD_PALETTE], 2 + c.valueDelta);
        EXPECT_EQ(v->pins[FIELD_PALETTE], c.pinned);
        EXPECT_EQ(isOptionOn(FIELD_PALETTE, 2), !c.switchedOff);
        // A pin changes nothing shown until the next scene: no scene line.
        EXPECT_EQ(countOf(out, "orvalis --scene"), c.valueDelta != 0 || c.switchedOff ? 1 : 0);
    }

    // The pin area of SECTION and LEVEL does nothing.
    hover(0, 306, 5);
    const int section = v->section;
    handleMouseButton(*v, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    EXPECT_EQ(v->section, section);

    // SEND opens the box (typing the next character); while typing rows do not react.
    v->hoverRow = -1;
    v->sendHover = true;
    handleMouseButton(*v, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    EXPECT_TRUE(v->typing);
    type(U"s");
    EXPECT_EQ(v->comment, "s");
    v->sendHover = false;
    hover(3, 40, 5);
    handleMouseButton(*v, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    EXPECT_EQ(v->code[FIELD_PALETTE], 2);
}

// Moves and clicks that arrive in one poll each act where they were made (a
// window of half the framebuffer's size).
TEST_F(InputTest, ClicksFollowTheMovesBeforeThem) {
    v->windowWidth = 800;
    v->windowHeight = 450;
    v->code[FIELD_BACKGROUND] = 2;
    v->code[FIELD_PALETTE] = 2;
    v->placeCursor(306 / 2.0, (menuRowTop(5, 1.0f) + 6) / 2.0);
    handleMouseButton(*v, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    v->placeCursor(40 / 2.0, (menuRowTop(3, 1.0f) + 6) / 2.0);
    handleMouseButton(*v, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    EXPECT_TRUE(v->pins[FIELD_BACKGROUND]);
    EXPECT_EQ(v->code[FIELD_BACKGROUND], 2);
    EXPECT_EQ(v->code[FIELD_PALETTE], 3);
    EXPECT_EQ(v->selectedRow, 3);
}

TEST_F(InputTest, Scrolling) {
    v->code[FIELD_PALETTE] = 2;
    hover(3, 40, 5);
    handleScroll(*v, -1.0);
    EXPECT_EQ(v->selectedRow, 3);
    EXPECT_EQ(v->code[FIELD_PALETTE], 3);
    handleScroll(*v, 2.0);
    handleScroll(*v, 0.0);
    EXPECT_EQ(v->code[FIELD_PALETTE], 2);
    v->typing = true;
    handleScroll(*v, -1.0);
    EXPECT_EQ(v->code[FIELD_PALETTE], 2);
    v->typing = false;
    v->hoverRow = -1;
    handleScroll(*v, -1.0);
    EXPECT_EQ(v->code[FIELD_PALETTE], 2);
}

} // namespace
