// Where the render tests leave the frames they check, for a reviewer to look
// at: <build folder>/test-frames/<name>.png.
#pragma once

#include <string>

struct Renderer;

// The path of test-frames/<name>.png (the folder is created).
std::string testFramePath(const std::string& name);

// Saves the renderer's back buffer there; false when it cannot be written.
bool saveTestFrame(Renderer& renderer, const std::string& name);
