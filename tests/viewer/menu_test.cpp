// The option menu without a window: its rows, scale, comment box and notice as
// texts and panels, and stepping rows and drawing new scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/scene_options.h"
#include "music/sections.h"
#include "program_runner.h"
#include "renderer/hud_font.h"
#include "viewer_fixture.h"

namespace {

struct MenuTest : testing::Test {
    TempRoot root;
    std::unique_ptr<ViewerState> v = makeViewer(root.string(), "0003131023000200020104");
    HudFont font;
    MenuFrame menu;

    void SetUp() override { restoreCompiledOptions(); }
    void TearDown() override { restoreCompiledOptions(); }

    void show(std::initializer_list<std::pair<int, int>> values) {
        for (auto [field, value] : values) v->code[field] = value;
        v->applyScene(0.01f);
    }
    const MenuFrame& layout(int height = 900) {
        layoutMenu(*v, height, font, menu);
        return menu;
    }
    const HudPanel& background() { return menu.panels.front(); }
    const HudText* textStarting(const std::string& start) {
        for (const HudText& t : menu.texts)
            if (t.text.starts_with(start)) return &t;
        return nullptr;
    }
};

// Which rows show a pin and an ON/OFF box: never for a value that cannot be
// switched off, and PARTICLES 2 without a first layer shows only "-".
TEST_F(MenuTest, PinsAndOnOffBoxesByRow) {
    struct Case {
        int particles;
        int row;
        const char* value;
        int pinPanels;
        const char* onOff;
    };
    const Case cases[] = {
        {0, 2, "DUSK", 4, "OFF"},   // switched off in the compiled list
        {0, 3, "ANALOGOUS", 4, "ON"},
        {0, 4, nullptr, 4, ""},     // HUE
        {0, 6, "NONE", 4, ""},
        {0, 7, "-", 0, ""},
        {0, 8, "NONE", 4, ""},      // SURFACE 0
        {3, 6, nullptr, 4, "ON"},
        {3, 7, nullptr, 4, "ON"},   // PARTICLES 2 has a first layer now
        {0, 0, "VERSE", 0, ""},
        {0, 1, "MID", 0, ""},
    };
    for (const Case& c : cases) {
        show({{FIELD_MOOD, 1}, {FIELD_PALETTE, 0}, {FIELD_PARTICLES, c.particles},
              {FIELD_PARTICLES_2, c.particles == 0 ? 0 : 5}, {FIELD_SURFACE, 0}});
        const RowView row = rowView(layout(), c.row, 1.0f);
        SCOPED_TRACE(testing::Message() << "row " << c.row << " particles " << c.particles);
        if (c.value != nullptr) { EXPECT_EQ(row.value, c.value); }
        EXPECT_EQ(row.pinPanels, c.pinPanels);
        EXPECT_EQ(row.onOff, c.onOff);
    }
}

// A switched-off value is struck through in warning red over its font width
// and shows a red OFF box; a pinned one is accented with an accent pin.
TEST_F(MenuTest, SwitchedOffAndPinnedValues) {
    show({{FIELD_MOOD, 1}});
    v->pins[FIELD_MOOD] = true;
    const RowView row = rowView(layout(1800), 2, 2.0f);
    ASSERT_NE(row.strike, nullptr);
    EXPECT_FLOAT_EQ(row.strike->w, 1.3f * 2 * font.width("DUSK") + 8);
    EXPECT_FLOAT_EQ(row.strike->h, 3.0f);
    EXPECT_TRUE(row.strike->ownColor);
    EXPECT_FLOAT_EQ(row.strike->r, 0.92f);
    ASSERT_NE(row.onOffPanel, nullptr);
    EXPECT_TRUE(row.onOffPanel->ownColor);
    ASSERT_NE(row.valueText, nullptr);
    EXPECT_FLOAT_EQ(row.valueText->alpha, 0.45f);
    EXPECT_TRUE(row.valueText->accent);
    ASSERT_NE(row.pinHead, nullptr);
    EXPECT_TRUE(row.pinHead->accent);
    EXPECT_FALSE(row.pinHead->ownColor);
    EXPECT_FLOAT_EQ(row.pinHead->alpha, 0.95f);
}

// The pin and the ON box light up only under the cursor, on the hovered row.
TEST_F(MenuTest, PinAndOnBoxFollowTheCursor) {
    struct Case {
        int hoverRow;
        double x, y;
        float pinAlpha;
        bool onPanel;
        float onAlpha;
    };
    const float top = 64 + 24 * 3;  // PALETTE, switched on
    const Case cases[] = {
        {3, 306, top + 5, 0.75f, false, 0.4f},
        {3, 317, top + 5, 0.75f, false, 0.4f},  // 317 is still the pin
        {3, 318, top + 5, 0.3f, true, 0.9f},
        {3, 306, top + 20, 0.3f, false, 0.4f},  // below the row's box
        {-1, 306, top + 5, 0.3f, false, 0.4f},
        {3, 200, top + 5, 0.3f, false, 0.4f},
    };
    show({{FIELD_PALETTE, 0}});
    for (const Case& c : cases) {
        v->hoverRow = c.hoverRow;
        v->cursorX = c.x;
        v->cursorY = c.y;
        const RowView row = rowView(layout(), 3, 1.0f);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        ASSERT_NE(row.pinHead, nullptr);
        EXPECT_FLOAT_EQ(row.pinHead->alpha, c.pinAlpha);
        EXPECT_TRUE(row.pinHead->ownColor);
        EXPECT_EQ(row.onOffPanel != nullptr, c.onPanel);
        const HudText* on = nullptr;
        for (const HudText& t : menu.texts)
            if (t.text == "ON" && std::fabs(t.y - (top + 4)) < 0.01f) on = &t;
        ASSERT_NE(on, nullptr);
        EXPECT_FLOAT_EQ(on->alpha, c.onAlpha);
    }
}

TEST(CommentWrap, Lines) {
    const std::string letters(45, 'a');
    std::string spaced(60, 'b');
    spaced[12] = spaced[30] = ' ';
    std::string at40(50, 'c');
    at40[40] = ' ';
    std::string at0(50, 'd');
    at0[0] = ' ';
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {letters + "_", {std::string(40, 'a'), std::string(5, 'a') + "_"}},
        {spaced, {spaced.substr(0, 30), spaced.substr(31)}},
        {at40, {at40.substr(0, 40), at40.substr(40)}},  // the space at 40 begins the next line
        {at0, {at0.substr(0, 40), at0.substr(40)}},     // only a leading space: cut at 40
        {std::string(40, 'e'), {std::string(40, 'e')}},
        {"_", {"_"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> lines;
        wrapCommentLines(c.text, lines);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines) << c.text;
    }
}

// The panel grows with the comment's lines while typing and with a notice;
// the notice follows the comment box.
TEST_F(MenuTest, PanelHeightAndNoticePlace) {
    struct Case {
        bool typing;
        int letters;
        bool notice;
        float height;
        float noticeY;
        int commentLines;
    };
    const Case cases[] = {
        {false, 45, false, 519, 0, 0},         {false, 45, true, 539, 533, 0},
        {true, 0, false, 519 + 24 + 16, 0, 1}, {true, 45, true, 519 + 24 + 32 + 20, 557 + 32, 2},
        {true, 100, true, 519 + 24 + 48 + 20, 557 + 48, 3},
    };
    for (const Case& c : cases) {
        v->typing = c.typing;
        v->comment.assign(c.letters, 'k');
        v->notice = "A NOTICE";
        v->noticeSeconds = c.notice ? 2.0f : 0.0f;
        layout(1800);
        SCOPED_TRACE(testing::Message() << c.typing << " " << c.letters << " " << c.notice);
        EXPECT_FLOAT_EQ(background().h, 2 * c.height);
        const HudText* notice = textStarting("A NOTICE");
        ASSERT_EQ(notice != nullptr, c.notice);
        if (notice != nullptr) { EXPECT_FLOAT_EQ(notice->y, 2 * c.noticeY); }
        int lines = 0;
        for (const HudText& t : menu.texts) lines += t.text.starts_with("k") || t.text == "_";
        EXPECT_EQ(lines, c.commentLines);
        EXPECT_EQ(textStarting("TYPE A COMMENT") != nullptr, c.typing && c.letters == 0);
        EXPECT_EQ(textStarting("ENTER  SEND") != nullptr, c.typing && c.letters > 0);
    }
}

// 1800 pixels high: every place and size doubles; 600 keeps scale 1 (only the
// bottom lines move with the height).
TEST_F(MenuTest, ScaleFollowsTheFramebufferHeight) {
    v->options.disabled = true;
    v->typing = true;
    v->comment = "a comment";
    v->notice = "A NOTICE";
    v->noticeSeconds = 2.0f;
    v->pins[FIELD_MOOD] = true;
    show({{FIELD_MOOD, 1}});
    const MenuFrame base = layout(900);
    for (int height : {1800, 600}) {
        const float k = height == 1800 ? 2.0f : 1.0f;
        const MenuFrame& scaled = layout(height);
        ASSERT_EQ(scaled.texts.size(), base.texts.size());
        ASSERT_EQ(scaled.panels.size(), base.panels.size());
        for (size_t i = 0; i < base.texts.size(); ++i) {
            const HudText &a = base.texts[i], &b = scaled.texts[i];
            const bool bottom = i + 2 >= base.texts.size();
            EXPECT_EQ(b.text, a.text);
            EXPECT_FLOAT_EQ(b.x, k * a.x) << a.text;
            EXPECT_FLOAT_EQ(b.size, k * a.size) << a.text;
            EXPECT_FLOAT_EQ(bottom ? height - b.y : b.y, k * (bottom ? 900 - a.y : a.y)) << a.text;
        }
        for (size_t i = 0; i < base.panels.size(); ++i) {
            const HudPanel &a = base.panels[i], &b = scaled.panels[i];
            EXPECT_FLOAT_EQ(b.x, k * a.x) << i;
            EXPECT_FLOAT_EQ(b.y, k * a.y) << i;
            EXPECT_FLOAT_EQ(b.w, k * a.w) << i;
            EXPECT_FLOAT_EQ(b.h, k * a.h) << i;
        }
    }
}

TEST_F(MenuTest, BoldOffset) {
    struct Case {
        float s;
        int b;
    };
    for (const Case& c : {Case{1.0f, 1}, Case{1.5f, 2}, Case{2.5f, 3}, Case{1.49f, 1}, Case{0.4f, 1}})
        EXPECT_EQ(boldOffset(c.s), c.b) << c.s;
    layout(1350);  // s 1.5: the legend's second stroke 2 pixels right
    std::vector<float> spaceX;
    for (const HudText& t : menu.texts)
        if (t.text == "SPACE") spaceX.push_back(t.x);
    EXPECT_EQ(spaceX, (std::vector<float>{42.0f, 44.0f}));
}

// Hidden (review shots): the description and code only, no panels.
TEST_F(MenuTest, HiddenMenuAndPanelsForTheRenderer) {
    v->buildMenu();
    const size_t panels = v->renderer.panels.size();
    EXPECT_GT(panels, 40u);
    v->buildMenu();
    EXPECT_EQ(v->renderer.panels.size(), panels);  // replaced, not appended to

    v->menuShown = false;
    const std::vector<HudText>& texts = v->buildMenu();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, v->scene.description);
    EXPECT_EQ(texts[1].text, "#" + v->scene.code);
    EXPECT_FLOAT_EQ(texts[1].y, 900 - 40);
    EXPECT_TRUE(v->renderer.panels.empty());
}

// Stepping a row: wrapping both ways, skipping switched-off values (unless
// --disabled), staying put when every other value is off, pinning and applying.
TEST_F(MenuTest, Stepping) {
    struct Case {
        const char* options;  // nullptr: the compiled-in list
        bool disabled;
        int row;
        int from;
        int delta;
        int to;
    };
    const Case cases[] = {
        {"", false, 2, 3, +1, 0},  // MOOD wraps forward
        {"", false, 2, 0, -1, 3},  // and back
        {nullptr, false, 2, 0, +1, 2},  // DUSK is switched off
        {nullptr, false, 2, 2, +1, 0},  // and COLORFUL
        {nullptr, false, 2, 0, -1, 2},
        {nullptr, true, 2, 0, +1, 1},   // --disabled: every value
        {nullptr, true, 2, 2, +1, 3},
        {"MOOD DUSK\nMOOD PALE\nMOOD COLORFUL\n", false, 2, 0, +1, 0},  // all others off
        {"MOOD DUSK\nMOOD PALE\nMOOD COLORFUL\n", false, 2, 0, -1, 0},
        {"", false, 12, 30, +1, 0},  // LOCK EFFECT wraps
        {"", false, 0, OUTRO, +1, INTRO},
        {"", false, 0, INTRO, -1, OUTRO},
        {"", false, 1, 2, +1, 0},
        {"", false, 1, 0, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " from " << c.from << " by " << c.delta);
        if (c.options != nullptr) parseSceneOptions(c.options);
        else restoreCompiledOptions();
        v->options.disabled = c.disabled;
        v->pins.fill(false);
        int& value = c.row == 0 ? v->section : c.row == 1 ? v->level : v->code[c.row - 2];
        value = c.from;
        testing::internal::CaptureStdout();
        v->stepRow(c.row, c.delta);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(value, c.to);
        EXPECT_EQ(countOf(out, "  orvalis --scene "), 1);  // applied, also when unchanged
        if (c.row >= 2) { EXPECT_TRUE(v->pins[c.row - 2]); }
        if (c.row == 0) { EXPECT_EQ(v->level, usualLevel(c.to)); }
    }
}

// PARTICLES stepped to 0 takes PARTICLES 2 along; PARTICLES 2 without a first
// layer does not step at all.
TEST_F(MenuTest, ParticlesToNone) {
    parseSceneOptions("");
    show({{FIELD_PARTICLES, 1}, {FIELD_PARTICLES_2, 5}});
    v->stepRow(6, -1);
    EXPECT_EQ(v->code[FIELD_PARTICLES], 0);
    EXPECT_EQ(v->code[FIELD_PARTICLES_2], 0);
    testing::internal::CaptureStdout();
    v->stepRow(7, +1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(v->code[FIELD_PARTICLES_2], 0);
    EXPECT_FALSE(v->pins[FIELD_PARTICLES_2]);
}

// New scenes keep the pinned options; a pinned PARTICLES 0 keeps PARTICLES 2 empty.
TEST_F(MenuTest, NewSceneKeepsPins) {
    show({{FIELD_MOOD, 1}, {FIELD_PALETTE, 9}, {FIELD_PARTICLES, 0}, {FIELD_PARTICLES_2, 0}, {FIELD_LOCK_EFFECT, 30}});
    for (int field : {FIELD_MOOD, FIELD_PALETTE, FIELD_PARTICLES, FIELD_LOCK_EFFECT}) v->pins[field] = true;
    std::set<int> backgrounds;
    for (int k = 0; k < 20; ++k) {
        v->newScene();
        EXPECT_EQ(v->code[FIELD_MOOD], 1);
        EXPECT_EQ(v->code[FIELD_PALETTE], 9);
        EXPECT_EQ(v->code[FIELD_PARTICLES_2], 0);
        EXPECT_EQ(v->code[FIELD_LOCK_EFFECT], 30);
        EXPECT_EQ(v->scene.code, sceneCodeString(v->code));
        backgrounds.insert(v->code[FIELD_BACKGROUND]);
    }
    EXPECT_GT(backgrounds.size(), 3u);  // the rest is drawn anew
}

} // namespace
