// Where the option menu's parts are, in layout units times the menu scale s
// (framebuffer pixels, y down): the one place the frame loop's hover step, the
// mouse buttons and the menu's drawing take their rows and areas from.
#pragma once

#include <algorithm>
#include <cmath>

constexpr int MENU_ROWS = 13;  // SECTION, LEVEL and the eleven options
constexpr int FIRST_OPTION_ROW = 2;

namespace menu_geometry {

constexpr double MOUSE_LEFT = 16.0;  // the menu's mouse area, across
constexpr double MOUSE_RIGHT = 360.0;
constexpr double FIRST_ROW_TOP = 64.0;
constexpr double ROW_PITCH = 24.0;
constexpr double BOX_ABOVE = 2.0;  // a row's box: 2 above its top to 18 below
constexpr double BOX_BELOW = 18.0;
constexpr double PIN_LEFT = 295.0;  // pin area 295..317, ON/OFF area past 317..351
constexpr double PIN_RIGHT = 317.0;
constexpr double ONOFF_RIGHT = 351.0;
constexpr double SEND_LEFT = 28.0;
constexpr double SEND_RIGHT = 348.0;
constexpr double SEND_TOP = 493.0;
constexpr double SEND_BOTTOM = 519.0;

} // namespace menu_geometry

// Pixels per layout unit for a framebuffer height: max(height / 900, 1).
inline float menuScale(int framebufferHeight) {
    return std::max(static_cast<float>(framebufferHeight) / 900.0f, 1.0f);
}

// Top of row r in pixels.
inline double menuRowTop(int row, float s) {
    return (menu_geometry::FIRST_ROW_TOP + menu_geometry::ROW_PITCH * row) * s;
}

// The menu row under the cursor (framebuffer pixels fx, fy) at scale s, -1 for
// none; only when interactive, with a window, while not typing.
inline int hoverRowAt(bool interactive, int windowWidth, bool typing, double fx, double fy, float s) {
    using namespace menu_geometry;
    if (!interactive || windowWidth <= 0 || typing || fx < MOUSE_LEFT * s || fx > MOUSE_RIGHT * s) return -1;
    const double row = std::floor((fy - FIRST_ROW_TOP * s) / (ROW_PITCH * s));
    return row >= 0.0 && row < MENU_ROWS ? static_cast<int>(row) : -1;
}

// Whether the cursor is over the SEND button.
inline bool sendHoverAt(bool interactive, int windowWidth, double fx, double fy, float s) {
    using namespace menu_geometry;
    return interactive && windowWidth > 0 && fx >= SEND_LEFT * s && fx <= SEND_RIGHT * s && fy >= SEND_TOP * s &&
           fy <= SEND_BOTTOM * s;
}

// Where in a row the cursor is: outside the row's box, on the pin, on the
// ON/OFF box, or elsewhere in the box (x = 317s counts as pin).
enum class RowArea { Outside, Pin, OnOff, Elsewhere };

inline RowArea rowAreaAt(int row, double fx, double fy, float s) {
    using namespace menu_geometry;
    const double top = menuRowTop(row, s);
    if (fy < top - BOX_ABOVE * s || fy > top + BOX_BELOW * s) return RowArea::Outside;
    if (fx >= PIN_LEFT * s && fx <= PIN_RIGHT * s) return RowArea::Pin;
    if (fx > PIN_RIGHT * s && fx <= ONOFF_RIGHT * s) return RowArea::OnOff;
    return RowArea::Elsewhere;
}
