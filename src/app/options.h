// The game's command line: the Options record, reading the arguments into it,
// and the usage text. The record is the game's only configuration besides a
// few environment variables and files at fixed places.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Options {
    std::vector<std::string> songs;
    bool autoplay = false;
    bool mute = false;
    bool fullscreen = false;
    bool hidden = false;
    bool shuffle = true;
    std::string shotsPrefix;
    int shotCount = 0;
    bool phaseShots = false;
    float shotTime = 25.0f;  // seconds
    uint64_t seed = 0;       // 0: a seed is drawn at start
    std::string clipPath;
    float clipBefore = 4.0f;
    float clipAfter = 6.0f;
    std::string sceneCode;
    std::string reviewShotPath;
    int reviewLevel = -1;  // negative: any level
    int width = 1600;
    int height = 900;

    // Interactive unless a shot prefix or a clip path is given (a capture mode).
    bool interactive() const { return shotsPrefix.empty() && clipPath.empty(); }
    bool clipMode() const { return !clipPath.empty(); }
    bool shotMode() const { return !interactive() && !clipMode(); }
    bool reviewShot() const { return shotMode() && !reviewShotPath.empty(); }
};

// The video-site playlist played when no song is named.
inline constexpr const char* DEFAULT_PLAYLIST =
    "https://www.youtube.com/playlist?list=PLorvalis-default-mix";

struct CommandLine {
    Options options;
    bool help = false;  // -h or --help: print the usage and end
};

// Reads the arguments after the program name. A value that is not a number
// keeps the default, with a line on standard error.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The usage text with its trailing newline.
const std::string& usageText();
