// The GL context of a GL test program: one hidden GLFW window with a 3.3 core
// forward-compatible context, created on first use and kept for the whole run.
// Without a display it cannot be made, and the tests that need it fail.
#pragma once

constexpr int GL_HARNESS_WIDTH = 480;  // back-buffer size of the hidden window
constexpr int GL_HARNESS_HEIGHT = 270;

// Makes the context current (creating it and loading the GL functions the
// first time); false, with the reason on standard error, when that fails.
bool useGlContext();
