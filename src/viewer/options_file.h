// The file of option values that scenes never pick, src/scene-options.txt of
// the source tree: the viewer loads it at start and rewrites it after changes.
#pragma once

#include <string>

// sourceRoot + "/src/scene-options.txt".
std::string sceneOptionsPath(const std::string& sourceRoot);

// Reads the file into the process-wide table when it can be opened; otherwise
// the compiled-in list stays, silently.
void loadSceneOptionsFile(const std::string& sourceRoot);
