// The viewer's keys, typed characters, mouse buttons and scroll wheel. The
// GLFW callbacks are thin: they find the ViewerState through the window's
// user pointer and hand the event to the functions below, which touch no
// window and which tests call directly.
#pragma once

#include <string>

struct GLFWwindow;
struct ViewerState;

// What a key asks of the window, which only the callback can reach.
enum class WindowRequest { None, Close, Paste };

// A key press or repeat (GLFW key, action and modifier bits); releases do nothing.
WindowRequest handleKey(ViewerState& v, int key, int action, int mods);
// Appends clipboard text to the comment; tabs and line breaks become spaces.
void pasteIntoComment(ViewerState& v, const char* text);
// A typed character (Unicode code point) while the comment box is open.
void typeCharacter(ViewerState& v, unsigned int codepoint);
// A mouse button press at the cursor position the frame loop last read.
void handleMouseButton(ViewerState& v, int button, int action);
// The scroll wheel's vertical offset over a menu row.
void handleScroll(ViewerState& v, double dy);

// Appends a code point to text in UTF-8 (1 to 4 bytes).
void appendUtf8(std::string& text, unsigned int codepoint);
// Removes the last UTF-8 character of text: its continuation bytes, then its lead byte.
void removeLastCharacter(std::string& text);

void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
void onChar(GLFWwindow* window, unsigned int codepoint);
void onMouseButton(GLFWwindow* window, int button, int action, int mods);
void onScroll(GLFWwindow* window, double dx, double dy);
// The frame loop reads the cursor once a frame; moves between two frames are
// followed too, so that a click made right after moving onto a row during a
// slow frame acts on that row, and on the one it was made on when several
// moves and clicks arrive in one poll.
void onCursorPos(GLFWwindow* window, double x, double y);

// Installs the callbacks on the window.
void installViewerCallbacks(GLFWwindow* window);
