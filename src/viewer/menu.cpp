// The option menu: the scene operations its rows call, and its layout.
#include "viewer/menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/scene_generator.h"
#include "game/scene_levels.h"
#include "game/scene_options.h"
#include "music/ascii_title.h"
#include "music/sections.h"
#include "renderer/hud_font.h"
#include "viewer/viewer.h"

namespace {

// Sections step round modulo this count in stepRow, so stepping back from section 0 lands on 6.
constexpr int SECTION_COUNT = 7;
// Levels 0 to 2; levelName clamps to the same range.
constexpr int LEVEL_COUNT = 3;

// Drawn under a switched-off value as a strike line, and as its OFF box.
constexpr float WARNING_RED[3] = {0.92f, 0.26f, 0.26f};
constexpr float PIN_GREY[3] = {0.6f, 0.6f, 0.6f};

// Labels of rows 0 and 1 only: from FIRST_OPTION_ROW on, rows take their field's name.
const char* const ROW_LABELS[2] = {"SECTION", "LEVEL"};

// The pin icon in icon units: head, body, guard and needle.
struct IconRect {
    float x, y, w, h;
};
// X offsets are centred on 0 and drawn from 306 units, so the head spans 302 to 310; the parts
// stack downwards from 0 to 16 units below the row's top plus one.
constexpr IconRect PIN_ICON[4] = {{-4.0f, 0.0f, 8.0f, 5.0f},
                                  {-2.5f, 5.0f, 5.0f, 4.0f},
                                  {-5.0f, 9.0f, 10.0f, 2.0f},
                                  {-0.75f, 11.0f, 1.5f, 5.0f}};

struct LegendRow {
    const char* key;
    const char* text;
};
// Six rows drawn 17 units apart from 386, so the last sits at 471, above the SEND button at 493.
constexpr LegendRow LEGEND[6] = {{"SPACE", "PIN / UNPIN"},     {"X", "ENABLE / DISABLE"}, {"C", "UNPIN ALL"},
                                 {"R", "NEW SCENE"},           {"F", "FILL BOARD"},       {"ESC", "QUIT"}};

// How far the PEAK, MID and CALM variants go.
float levelAmount(int level) {
    // Levels above 2 count as PEAK and below 0 as CALM, matching levelName's clamp.
    return level >= 2 ? 0.9f : level == 1 ? 0.55f : 0.25f;
}

// Appends to the frame's lists, reusing the texts' strings from earlier frames.
class MenuWriter {
public:
    // Panels start empty each frame; texts are not cleared but overwritten by index, and the
    // destructor trims the list to the number written this frame.
    explicit MenuWriter(MenuFrame& frame) : frame(frame) { frame.panels.clear(); }
    ~MenuWriter() { frame.texts.resize(used); }

    HudText& text(std::string_view text, float x, float y, float size, float alpha, bool accent = false,
                  bool centered = false) {
        // A new entry is made only when this frame writes more texts than any kept; otherwise the
        // old entry and its string are reused.
        if (used == frame.texts.size()) frame.texts.emplace_back();
        HudText& t = frame.texts[used++];
        t.text.clear();
        t.text.append(text);
        t.x = x;
        t.y = y;
        t.size = size;
        t.alpha = alpha;
        t.accent = accent;
        t.centered = centered;
        // The reference is only good until the next call, which may grow the vector.
        return t;
    }

    void panel(float x, float y, float w, float h, float alpha, bool accent = false) {
        // Accent panels leave the colour flag off and the rgb at zero.
        frame.panels.push_back({x, y, w, h, alpha, accent, false, 0.0f, 0.0f, 0.0f});
    }

    void colouredPanel(float x, float y, float w, float h, float alpha, const float (&rgb)[3]) {
        frame.panels.push_back({x, y, w, h, alpha, false, true, rgb[0], rgb[1], rgb[2]});
    }

private:
    MenuFrame& frame;
    size_t used = 0;
};

// Folds and wraps the comment again only when it changed since the last frame.
void refreshComment(const std::string& comment, MenuFrame& out) {
    // The flag matters because an empty comment would otherwise match the empty foldedFrom of a
    // fresh frame and never be folded.
    if (out.folded && out.foldedFrom == comment) return;
    out.foldedFrom.assign(comment);
    out.folded = true;
    out.commentText = toAsciiTitle(comment);
    out.commentText += '_';
    // commentLines view commentText, so they are rebuilt every time commentText changes.
    wrapCommentLines(out.commentText, out.commentLines);
}

// Names the code's values again only when the code changed.
void refreshValueNames(const SceneCode& code, MenuFrame& out) {
    // As with the comment, the flag keeps a default-built namedCode from passing for a named one.
    if (out.named && out.namedCode == code) return;
    out.namedCode = code;
    out.named = true;
    for (int field = 0; field < SCENE_FIELD_COUNT; ++field) out.valueNames[field] = sceneValueName(field, code[field]);
}

void bottomLines(const ViewerState& v, float h, float s, MenuWriter& write) {
    // Both lines sit a fixed distance above the framebuffer's bottom; the code line is "#" with
    // the code appended to the same text.
    write.text(v.scene.description, 28 * s, h - 60 * s, 1.3f * s, 0.45f);
    write.text("#", 28 * s, h - 40 * s, 1.5f * s, 0.85f, true).text.append(v.scene.code);
}

} // namespace

void wrapCommentLines(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear();
    while (text.size() > COMMENT_LINE_CHARS) {
        // Finds the last space at an index of 40 or less; a space at index 0 is not used, as it
        // would give an empty line.
        const size_t space = text.rfind(' ', COMMENT_LINE_CHARS);
        const bool breaks = space != std::string_view::npos && space > 0;
        lines.push_back(text.substr(0, breaks ? space : COMMENT_LINE_CHARS));
        // A space at 40 itself begins the next line.
        text.remove_prefix(breaks && space < COMMENT_LINE_CHARS ? space + 1 : COMMENT_LINE_CHARS);
    }
    lines.push_back(text);
}

int boldOffset(float s) {
    // For example, s = 1.5 gives 2 and s = 1.2 gives 1; s is never below 1 from menuScale.
    return std::max(1, static_cast<int>(std::lround(s)));
}

const char* levelName(int level) {
    static const char* const NAMES[] = {"CALM", "MID", "PEAK"};
    return NAMES[std::clamp(level, 0, 2)];
}

void layoutMenu(const ViewerState& v, int framebufferHeight, HudFont& font, MenuFrame& out) {
    // For a 1800-pixel framebuffer s is 2; below 900 it stays 1.
    const float s = menuScale(framebufferHeight);
    const float h = static_cast<float>(framebufferHeight);
    MenuWriter write(out);
    // With the menu hidden, no panels are drawn, and the writer trims the texts to the two bottom
    // lines on return.
    if (!v.menuShown) {
        bottomLines(v, h, s, write);
        return;
    }

    // The comment's lines, wrapped at 40 characters with the cursor.
    refreshComment(v.comment, out);
    refreshValueNames(v.code, out);
    const int n = static_cast<int>(out.commentLines.size());
    const bool notice = v.noticeSeconds > 0.0f;

    // Background, title, and the --disabled mark.
    float height = 519.0f;
    if (v.typing) height += 24.0f + 16.0f * n;
    if (notice) height += 20.0f;
    write.panel(16 * s, 12 * s, 344 * s, height * s, 0.62f);
    write.text("ORVAVIEW", 28 * s, 24 * s, 2.2f * s, 0.95f, true);
    if (v.options.disabled) {
        const char* mark = "ALL OPTIONS";
        // Right-aligned at 346 units, its width scaled by the text size.
        write.text(mark, 346 * s - 1.1f * s * font.width(mark), 30 * s, 1.1f * s, 0.5f);
    }

    // The rows.
    const bool particlesOff = v.code[FIELD_PARTICLES] == 0;
    for (int r = 0; r < MENU_ROWS; ++r) {
        const float y = static_cast<float>(menuRowTop(r, s));
        const bool selected = r == v.selectedRow;
        // A one-unit accent line above the first option row divides it from SECTION and LEVEL.
        if (r == FIRST_OPTION_ROW) write.panel(28 * s, y - 4 * s, 320 * s, s, 0.25f, true);
        if (selected) write.panel(16 * s, y - 2 * s, 4 * s, 20 * s, 0.9f, true);
        if (selected || r == v.hoverRow)
            write.panel(22 * s, y - 2 * s, 332 * s, 20 * s, selected ? 0.16f : 0.08f, true);

        const int field = r - FIRST_OPTION_ROW;
        const bool option = field >= 0;
        // Such a row shows "-", and the continue below skips its pin and ON/OFF box.
        const bool noLayer = field == FIELD_PARTICLES_2 && particlesOff;  // PARTICLES 2 without a first layer
        const int value = option ? v.code[field] : 0;
        const bool pinned = option && v.pins[field];
        const bool off = option && !isOptionOn(field, value);
        const char* label = option ? sceneFieldName(field) : ROW_LABELS[r];
        std::string_view valueText = r == 0   ? sectionTypeName(static_cast<unsigned>(v.section))
                                     : r == 1 ? levelName(v.level)
                                     : noLayer ? "-"
                                               : std::string_view(out.valueNames[field]);
        write.text(label, 28 * s, y + 3 * s, 1.3f * s, selected ? 0.85f : 0.5f);
        write.text(valueText, 144 * s, y + 3 * s, 1.3f * s, off ? 0.45f : pinned || selected ? 1.0f : 0.8f, pinned);
        // The strike line is at least one pixel thick and 4 units wider than the scaled text.
        if (off)
            write.colouredPanel(142 * s, y + 7 * s, 1.3f * s * font.width(valueText) + 4 * s, std::max(1.5f * s, 1.0f),
                                0.95f, WARNING_RED);
        if (!option || noLayer) continue;

        // The pin icon, then the ON/OFF box of a value that can be switched off.
        const RowArea area = r == v.hoverRow ? rowAreaAt(r, v.cursorX, v.cursorY, s) : RowArea::Outside;
        for (const IconRect& part : PIN_ICON) {
            const float px = 306 * s + part.x * s, py = y + s + part.y * s;
            const float pw = std::max(part.w * s, 1.0f), ph = std::max(part.h * s, 1.0f);
            if (pinned) write.panel(px, py, pw, ph, 0.95f, true);
            else write.colouredPanel(px, py, pw, ph, area == RowArea::Pin ? 0.75f : 0.3f, PIN_GREY);
        }
        // Values that cannot be switched off get no ON/OFF box.
        if (!isSwitchableOption(field, value)) continue;
        const bool hovered = area == RowArea::OnOff;
        if (off) write.colouredPanel(320 * s, y, 28 * s, 18 * s, 0.9f, WARNING_RED);
        else if (hovered) write.panel(320 * s, y, 28 * s, 18 * s, 0.15f, true);
        write.text(off ? "OFF" : "ON", 334 * s, y + 4 * s, 1.1f * s, off ? 1.0f : hovered ? 0.9f : 0.4f, false, true);
    }

    // The key legend, keys drawn twice for a bolder stroke.
    const float b = static_cast<float>(boldOffset(s));
    for (int i = 0; i < 6; ++i) {
        const float y = (386.0f + 17.0f * i) * s;
        write.text(LEGEND[i].key, 28 * s, y, 1.2f * s, 0.8f);
        write.text(LEGEND[i].key, 28 * s + b, y, 1.2f * s, 0.8f);
        write.text(LEGEND[i].text, 120 * s, y, 1.1f * s, 0.5f);
    }

    // The SEND button.
    {
        using namespace menu_geometry;  // drawn where the mouse finds it
        write.panel(SEND_LEFT * s, SEND_TOP * s, (SEND_RIGHT - SEND_LEFT) * s, (SEND_BOTTOM - SEND_TOP) * s,
                    v.sendHover || v.typing ? 0.35f : 0.18f, true);
    }
    // The label is centred at 188, the midpoint of SEND_LEFT 28 and SEND_RIGHT 348.
    const char* sendLabel = v.typing ? "SEND  (ENTER)" : "SEND TO DASHBOARD  (D)";
    write.text(sendLabel, 188 * s, 501 * s, 1.3f * s, 0.95f, false, true);
    write.text(sendLabel, 188 * s + b, 501 * s, 1.3f * s, 0.95f, false, true);

    // The comment box and the notice.
    float noticeY = 533 * s;
    if (v.typing) {
        for (int i = 0; i < n; ++i) write.text(out.commentLines[i], 28 * s, (531.0f + 16.0f * i) * s, 1.1f * s, 0.9f);
        write.text(v.comment.empty() ? "TYPE A COMMENT    ESC  CANCEL" : "ENTER  SEND    ESC  CANCEL", 28 * s,
                   (537.0f + 16.0f * n) * s, 1.1f * s, 0.45f);
        // Lines start at 531 units and the hint at 537 plus 16 per line, so the notice goes at 557
        // plus 16 per line.
        noticeY = (557.0f + 16.0f * n) * s;
    }
    // The alpha is capped at 1, so the notice fades out over its last second.
    if (notice) write.text(v.notice, 28 * s, noticeY, 1.1f * s, std::min(v.noticeSeconds, 1.0f), true);

    // The scene's description and code.
    bottomLines(v, h, s, write);
}

void ViewerState::newScene() {
    SceneCode drawn = drawSceneCode(SongTraits{}, rng());
    for (int field = 0; field < SCENE_FIELD_COUNT; ++field)
        if (pins[field]) drawn[field] = code[field];
    // Without a first particle layer the second is forced off, as stepRow also does.
    if (drawn[FIELD_PARTICLES] == 0) drawn[FIELD_PARTICLES_2] = 0;
    code = drawn;
    applyScene(1.2f);
}

void ViewerState::applyScene(float fadeSeconds) {
    scene = expandScene(code);
    // Fading happens only when fadeSeconds is over 0.1.
    renderer.setScene(sceneForLevel(scene, level, levelAmount(level)), fadeSeconds > 0.1f, 0, fadeSeconds, 0.0f);
    std::printf("[orvaview] %s  |  %s  |  lock %s  |  %s %s\n  orvalis --scene %s\n", scene.code.c_str(),
                scene.description.c_str(), lockEffectName(scene.lockEffect),
                sectionTypeName(static_cast<unsigned>(section)), levelName(level), scene.code.c_str());
    // Flushed so that each scene's line appears at once even when standard output is a pipe.
    std::fflush(stdout);
}

void ViewerState::stepRow(int row, int delta) {
    if (row == 0) {
        // Adding SECTION_COUNT keeps a delta of -1 from going negative: section 0 becomes 6.
        section = (section + delta + SECTION_COUNT) % SECTION_COUNT;
        // A new section resets the level to that section's usual one.
        level = usualLevel(section);
        applyScene(1.2f);
        return;
    }
    if (row == 1) {
        level = (level + delta + LEVEL_COUNT) % LEVEL_COUNT;
        applyScene(1.2f);
        return;
    }
    const int field = row - FIRST_OPTION_ROW;
    if (field < 0 || field >= SCENE_FIELD_COUNT) return;
    // The second particle layer cannot be stepped while the first is off.
    if (field == FIELD_PARTICLES_2 && code[FIELD_PARTICLES] == 0) return;
    // The next switched-on value that way; back where it was when all others are off.
    const int count = sceneFieldCount(field);
    int value = code[field];
    // At most count tries: with count 4, value 1 and delta +1 it tries 2, 3, 0, then 1, ending
    // back at 1 when all of those are off; with options disabled the first try is taken.
    for (int k = 0; k < count; ++k) {
        value = (value + delta + count) % count;
        if (options.disabled || isOptionOn(field, value)) break;
    }
    code[field] = value;
    // Switching particles to 0 also clears the second layer.
    if (field == FIELD_PARTICLES && value == 0) code[FIELD_PARTICLES_2] = 0;
    // A stepped field is pinned, so newScene keeps the chosen value.
    pins[field] = true;
    applyScene(0.6f);
}

void ViewerState::setNotice(const char* text, float seconds) {
    notice = text;
    noticeSeconds = seconds;
}

const std::vector<HudText>& ViewerState::buildMenu() {
    // uiScale is kept with the scale used for this frame's layout.
    uiScale = menuScale(framebufferHeight);
    layoutMenu(*this, framebufferHeight, renderer.hudFont, menu);
    // The renderer's old list comes back to be filled next frame: no storage is freed or made.
    std::swap(renderer.panels, menu.panels);
    return menu.texts;
}
