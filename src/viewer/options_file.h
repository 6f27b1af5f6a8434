// The file of option values that scenes never pick, src/scene-options.txt of
// the source tree: the viewer loads it at start and rewrites it after changes.
#pragma once

#include <string>

// sourceRoot + "/src/scene-options.txt".
std::string sceneOptionsPath(const std::string& sourceRoot);

// Reads the file into the process-wide table when it can be opened; otherwise
// the compiled-in list stays, silently.
void loadSceneOptionsFile(const std::string& sourceRoot);

// Writes the table's text to the file: into a new file of its folder, which
// then replaces it, so the file is never left half written. False, with the
// reason in error and nothing changed on disk, when the folder is missing or
// any step fails.
bool saveSceneOptionsFile(const std::string& sourceRoot, std::string& error);
