// The viewer's GLFW callbacks: keys, typed characters, mouse buttons and the
// scroll wheel reach the ViewerState through the window's user pointer.
#pragma once

struct GLFWwindow;

void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
void onChar(GLFWwindow* window, unsigned int codepoint);
void onMouseButton(GLFWwindow* window, int button, int action, int mods);
void onScroll(GLFWwindow* window, double dx, double dy);

// Installs the four callbacks on the window.
void installViewerCallbacks(GLFWwindow* window);
