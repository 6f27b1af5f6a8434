// The viewer's command line: its settings, reading the arguments, the usage
// text, and the codes --random-codes prints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ViewerOptions {
    std::string code;
    int width = 1600;
    int height = 900;
    std::string shot;
    float shotAfter = 8.0f;  // seconds
    std::string reviewShot;
    int select = 0;
    int section = -1;  // a SectionType; -1: none given
    int level = -1;    // -1: the section's usual level
    bool disabled = false;

    bool interactive() const { return shot.empty() && reviewShot.empty(); }
};

// What the command line asks for: run the viewer, or end at once.
struct ViewerCommand {
    ViewerOptions options;
    int exitStatus = -1;     // >= 0: end with it after printing the texts below
    int randomCodes = -1;    // >= 0: print that many codes (then end with 0)
    std::string out;         // for standard output
    std::string err;         // for standard error
};

ViewerCommand parseViewerCommandLine(const std::vector<std::string>& arguments);

// The usage text, without its trailing newline.
const std::string& viewerUsageText();

// A seed that differs from run to run: the random device XOR the steady clock.
uint64_t freshSeed();

// Writes n scene codes drawn from neutral traits with fresh seeds, one per
// line, each as it is drawn (any n prints at once, in little memory),
// respecting the switched-off options of the table. Stops when `out` fails.
// 0 when every code reached the stream (it is flushed at the end), else the
// errno of the write that failed.
int writeRandomSceneCodes(std::FILE* out, int n);
