#include "viewer/options_file.h"

#include <cstdio>

#include "game/scene_options.h"

std::string sceneOptionsPath(const std::string& sourceRoot) {
    return sourceRoot + "/src/scene-options.txt";
}

void loadSceneOptionsFile(const std::string& sourceRoot) {
    FILE* file = std::fopen(sceneOptionsPath(sourceRoot).c_str(), "rb");
    if (file == nullptr) return;
    std::string text;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    std::fclose(file);
    parseSceneOptions(text);
}
