// The option menu's frame: its texts and panels laid out from the viewer's
// state without GL, in storage kept from frame to frame.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "game/scene_code.h"
#include "renderer/hud_text.h"

struct ViewerState;
class HudFont;

constexpr int COMMENT_LINE_CHARS = 40;

// Splits text (the folded comment and its cursor) into lines of at most 40
// characters, each ending before the last space that fits; a line without such
// a space is cut at 40. The views point into text.
void wrapCommentLines(std::string_view text, std::vector<std::string_view>& lines);

// The legend's and SEND label's bolder stroke: s rounded half away from zero, at least 1.
int boldOffset(float s);

// "CALM", "MID" or "PEAK".
const char* levelName(int level);

// The menu of one frame. Texts keep their strings' storage, and the caches are
// refreshed only when the comment or the code they come from changes, so a
// steady frame allocates nothing.
struct MenuFrame {
    std::vector<HudText> texts;
    std::vector<HudPanel> panels;

    std::string foldedFrom;  // the comment the lines below were made from
    bool folded = false;
    std::string commentText;  // folded to the font's ASCII, with the cursor
    std::vector<std::string_view> commentLines;

    SceneCode namedCode;  // the code the value names below belong to
    bool named = false;
    std::array<std::string, SCENE_FIELD_COUNT> valueNames;
};

// Lays out the menu of v for a framebuffer of the given height into out
// (hidden: only the scene's description and code, no panels). Widths come from font.
void layoutMenu(const ViewerState& v, int framebufferHeight, HudFont& font, MenuFrame& out);
