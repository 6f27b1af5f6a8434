/*
 * Finds, loads and rewrites the scene options file under the source root. Loading reads the whole
 * file and hands its text to parseSceneOptions. Saving checks that the root is absolute and that
 * root/src is a directory, then writes the text from formatSceneOptions through
 * replaceFileContents. toggleShownOption ties these together for one menu row: it flips the
 * option, saves the table and shows the result again.
 */
#include "viewer/options_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "game/scene_options.h"
#include "system/whole_file.h"
#include "music/ascii_title.h"
#include "viewer/viewer.h"

std::string sceneOptionsPath(const std::string& sourceRoot) {
    return sourceRoot + "/src/scene-options.txt";
}

void loadSceneOptionsFile(const std::string& sourceRoot) {
    FILE* file = std::fopen(sceneOptionsPath(sourceRoot).c_str(), "rb");
    // Returns before parsing, so parseSceneOptions only ever sees text that was actually read.
    if (file == nullptr) return;
    std::string text;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    std::fclose(file);
    parseSceneOptions(text);
}

bool saveSceneOptionsFile(const std::string& sourceRoot, std::string& error) {
    const std::string path = sceneOptionsPath(sourceRoot);
    // A relative root would make the path depend on the working directory, so it is refused before
    // the disk is touched.
    if (!sourceRoot.starts_with('/')) {
        error = "the source root is not an absolute path";
        return false;
    }
    struct stat folder {};
    // A missing src folder fails here with the reason stat gave, for example the text for ENOENT.
    if (::stat((sourceRoot + "/src").c_str(), &folder) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(folder.st_mode)) {
        error = std::strerror(ENOTDIR);
        return false;
    }
    // The new text replaces the old file only once it is complete.
    const std::string text = formatSceneOptions();
    if (!replaceFileContents(path, text.data(), text.size())) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void ViewerState::toggleShownOption(int row) {
    // Only option rows map to a scene field: row FIRST_OPTION_ROW + 2 gives field 2, and any other
    // row does nothing.
    if (row < FIRST_OPTION_ROW || row >= MENU_ROWS) return;
    const int field = row - FIRST_OPTION_ROW;
    const int value = code[field];
    // A value that cannot be switched leaves everything untouched: nothing is saved, printed or
    // applied.
    if (!isSwitchableOption(field, value)) return;

    const bool on = !isOptionOn(field, value);
    setOptionOn(field, value, on);
    // A value switched off stays on screen through new scenes.
    if (!on) pins[field] = true;
    // PARTICLES 2 shares the PARTICLES list.
    const int named = field == FIELD_PARTICLES_2 ? FIELD_PARTICLES : field;
    std::printf("[orvaview] %s %s %s\n", on ? "enabled" : "disabled", sceneFieldName(named),
                sceneValueName(field, value).c_str());

    std::string error;
    if (saveSceneOptionsFile(sourceRoot, error)) {
        std::printf("  saved in %s (rebuild orvalis to use it in the game)\n",
                    terminalSafe(sceneOptionsPath(sourceRoot)).c_str());
        setNotice("SAVED: REBUILD THE GAME TO USE IT", 3.0f);
    } else {
        std::fprintf(stderr, "[orvaview] could not save %s: %s\n", terminalSafe(sceneOptionsPath(sourceRoot)).c_str(),
                     error.c_str());
        setNotice("OPTIONS NOT SAVED (NO SOURCES)", 4.0f);
    }
    std::fflush(stdout);
    // Runs on both paths, so the switched value takes effect in this run even when the file could
    // not be saved.
    applyScene(0.6f);
}
