/*
 * Routes GLFW key, text, mouse button, scroll and cursor callbacks to the ViewerState stored as
 * the window's user pointer. handleKey sends key events to the comment box while typing and to the
 * menu otherwise. It returns a WindowRequest that onKey carries out, since only onKey holds the
 * window to close it or read the clipboard. Text comes separately through the char callback and is
 * appended as UTF-8. swallowNextChar, set by the D press, keeps the D that opens the box out of
 * the comment.
 */
#include "viewer/viewer_input.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>

#include "viewer/viewer.h"

namespace {

// Needs the user pointer set to the ViewerState before any callback fires; startUp sets it just
// before installViewerCallbacks.
ViewerState& stateOf(GLFWwindow* window) {
    return *static_cast<ViewerState*>(glfwGetWindowUserPointer(window));
}

// Only option rows have pins; clicks or keys on other rows change nothing.
void togglePin(ViewerState& v, int row) {
    if (row >= FIRST_OPTION_ROW && row < MENU_ROWS) v.pins[row - FIRST_OPTION_ROW] = !v.pins[row - FIRST_OPTION_ROW];
}

bool isContinuationByte(char c) {
    // Continuation bytes have the form 10xxxxxx: 0xA9 gives 0x80 and matches, 0xC3 gives 0xC0 and
    // does not.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The comment box owns the keyboard.
WindowRequest typingKey(ViewerState& v, int key, int mods) {
    switch (key) {
    case GLFW_KEY_V:
        // Plain V falls through to None; its character arrives through typeCharacter.
        if ((mods & GLFW_MOD_CONTROL) != 0) return WindowRequest::Paste;
        break;
    case GLFW_KEY_ESCAPE:
        v.typing = false;  // the comment stays for the next opening
        // Marks this ESC so that its auto-repeats, which reach menuKey once typing is off, do not
        // close the window.
        v.escapeClosedBox = true;
        break;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
        // The box closes only if the send thread started, so a failed start keeps the text for
        // another try.
        v.sendToDashboard();
        break;
    case GLFW_KEY_BACKSPACE:
        removeLastCharacter(v.comment);
        break;
    default:
        break;  // printable characters come through typeCharacter
    }
    return WindowRequest::None;
}

// The menu's keys: Q, ESC and the arrows also act on a repeat, the rest on a press only.
WindowRequest menuKey(ViewerState& v, int key, bool repeat) {
    switch (key) {
    case GLFW_KEY_Q:
        return WindowRequest::Close;
    case GLFW_KEY_ESCAPE:
        // Holding the ESC that closed the comment box does not go on to quit.
        return repeat && v.escapeClosedBox ? WindowRequest::None : WindowRequest::Close;
    case GLFW_KEY_RIGHT:
        v.stepRow(v.selectedRow, +1);
        return WindowRequest::None;
    case GLFW_KEY_LEFT:
        v.stepRow(v.selectedRow, -1);
        return WindowRequest::None;
    case GLFW_KEY_DOWN:
        // Wraps around: from the last row, down goes to row 0.
        v.selectedRow = (v.selectedRow + 1) % MENU_ROWS;
        return WindowRequest::None;
    case GLFW_KEY_UP:
        // Adding MENU_ROWS - 1 keeps the left side of % non-negative: up from row 0 goes to the
        // last row.
        v.selectedRow = (v.selectedRow + MENU_ROWS - 1) % MENU_ROWS;
        return WindowRequest::None;
    default:
        break;
    }
    // Past this point a held key acts once, so holding X does not switch the same option back and
    // forth.
    if (repeat) return WindowRequest::None;
    switch (key) {
    case GLFW_KEY_SPACE:
        togglePin(v, v.selectedRow);
        break;
    case GLFW_KEY_C:
        v.pins.fill(false);
        break;
    case GLFW_KEY_D:
        // The character this D types arrives next: it is not part of the comment.
        v.typing = true;
        v.swallowNextChar = true;
        break;
    case GLFW_KEY_F:
        v.game.fillBoardForReview(v.rng());
        break;
    case GLFW_KEY_R:
        v.newScene();
        break;
    case GLFW_KEY_X:
        v.toggleShownOption(v.selectedRow);
        break;
    default:
        break;
    }
    return WindowRequest::None;
}

} // namespace

// Encodes one code point as 1 to 4 bytes: U+00E9 is below 0x800 and becomes 0xC3 0xA9.
void appendUtf8(std::string& text, unsigned int c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0xFFFF) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Removes a whole UTF-8 character: for "a" followed by 0xC3 0xA9, the continuation byte 0xA9 goes
// first, then the lead 0xC3, leaving "a".
void removeLastCharacter(std::string& text) {
    // A pasted run of continuation bytes without a lead byte stops at the start.
    while (!text.empty() && isContinuationByte(text.back())) text.pop_back();
    if (!text.empty()) text.pop_back();
}

WindowRequest handleKey(ViewerState& v, int key, int action, int mods) {
    // The character a D press types arrives right after it, before any other
    // key event: a D that typed none (Control+D) leaves nothing to swallow.
    v.swallowNextChar = false;
    // A new press or a release of ESC clears the mark; only repeats of the ESC that closed the box
    // keep it.
    if (key == GLFW_KEY_ESCAPE && action != GLFW_REPEAT) v.escapeClosedBox = false;
    // Releases still pass the two resets above before they are ignored.
    if (action == GLFW_RELEASE) return WindowRequest::None;
    if (v.typing) return typingKey(v, key, mods);
    return menuKey(v, key, action == GLFW_REPEAT);
}

void pasteIntoComment(ViewerState& v, const char* text) {
    if (text != nullptr) v.comment += text;
    // Runs over the whole comment even when the clipboard gave nothing, so tabs and line breaks
    // always become spaces and the text stays on one line.
    std::replace_if(v.comment.begin(), v.comment.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
                    ' ');
}

void typeCharacter(ViewerState& v, unsigned int codepoint) {
    if (!v.typing) return;
    // Discards exactly one character, the one typed by the D that opened the box.
    if (v.swallowNextChar) {
        v.swallowNextChar = false;
        return;
    }
    appendUtf8(v.comment, codepoint);
}

void handleMouseButton(ViewerState& v, int button, int action) {
    if (action != GLFW_PRESS) return;
    // On the SEND button, the first click opens the box and a click while typing sends.
    if (button == GLFW_MOUSE_BUTTON_LEFT && v.sendHover) {
        if (v.typing) v.sendToDashboard();
        else v.typing = true;
        return;
    }
    // While typing, clicks on menu rows do nothing; clicks outside every row do nothing either.
    if (v.typing || v.hoverRow < 0) return;
    // The clicked row also becomes the selected row for the arrow keys.
    const int row = v.selectedRow = v.hoverRow;
    switch (button) {
    case GLFW_MOUSE_BUTTON_LEFT:
        switch (rowAreaAt(row, v.cursorX, v.cursorY, v.uiScale)) {
        case RowArea::Pin:
            togglePin(v, row);
            break;
        case RowArea::OnOff:
            v.toggleShownOption(row);
            break;
        case RowArea::Outside:
        case RowArea::Elsewhere:
            v.stepRow(row, +1);
            break;
        }
        break;
    case GLFW_MOUSE_BUTTON_RIGHT:
        v.stepRow(row, -1);
        break;
    case GLFW_MOUSE_BUTTON_MIDDLE:
        togglePin(v, row);
        break;
    default:
        break;
    }
}

void handleScroll(ViewerState& v, double dy) {
    if (v.typing || dy == 0.0 || v.hoverRow < 0) return;
    v.selectedRow = v.hoverRow;
    // Scrolling down (negative dy) steps to the next value, scrolling up to the previous one.
    v.stepRow(v.selectedRow, dy < 0.0 ? +1 : -1);
}

void onKey(GLFWwindow* window, int key, int, int action, int mods) {
    ViewerState& v = stateOf(window);
    switch (handleKey(v, key, action, mods)) {
    case WindowRequest::Close:
        glfwSetWindowShouldClose(window, GLFW_TRUE);
        break;
    case WindowRequest::Paste:
        // glfwGetClipboardString can return null; pasteIntoComment then appends nothing.
        pasteIntoComment(v, glfwGetClipboardString(window));
        break;
    case WindowRequest::None:
        break;
    }
}

void onChar(GLFWwindow* window, unsigned int codepoint) {
    typeCharacter(stateOf(window), codepoint);
}

void onMouseButton(GLFWwindow* window, int button, int action, int) {
    handleMouseButton(stateOf(window), button, action);
}

void onScroll(GLFWwindow* window, double, double dy) {
    handleScroll(stateOf(window), dy);
}

void onCursorPos(GLFWwindow* window, double x, double y) {
    // Places the cursor right away between frames, using the window and framebuffer sizes read at
    // the last frame.
    stateOf(window).placeCursor(x, y);
}

void installViewerCallbacks(GLFWwindow* window) {
    glfwSetKeyCallback(window, onKey);
    glfwSetCharCallback(window, onChar);
    glfwSetMouseButtonCallback(window, onMouseButton);
    glfwSetScrollCallback(window, onScroll);
    glfwSetCursorPosCallback(window, onCursorPos);
}
