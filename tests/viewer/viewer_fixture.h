// Viewers for tests: a ViewerState over a temporary source root (checked to be
// absolute and not the source tree before anything is written to it), the
// review tool's stand-in, and the menu's texts and panels of one row.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "sound_files.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

// Whether tests may write under root: an absolute path that is not the source
// tree, and within it only under the build folder.
bool safeToWrite(const fs::path& root);

// Puts the review tool's stand-in at root/tools/tallyboard.py.
void installReviewStub(const fs::path& root);

// A temporary source root, removed with its content at the end.
class TempRoot {
public:
    TempRoot();  // throws when the folder would not be safe to write to
    const fs::path& path() const { return folder.path(); }
    std::string string() const { return folder.path().string(); }
    // Writes src/scene-options.txt, making src.
    void writeOptions(const std::string& text) const;
    std::string readOptions() const;
    void installReviewStub() const { ::installReviewStub(path()); }

private:
    TempFolder folder;
};

// A viewer without a window over root, showing code (a random scene when empty)
// at 1600x900, menu shown.
std::unique_ptr<ViewerState> makeViewer(const std::string& root, const std::string& code = "",
                                        ViewerOptions options = {});

// The whole process-wide options table back to the compiled-in list.
void restoreCompiledOptions();

// What the menu shows in one row.
struct RowView {
    std::string label;
    std::string value;
    const HudText* valueText = nullptr;
    std::string onOff;  // "ON", "OFF" or empty
    int pinPanels = 0;
    const HudPanel* pinHead = nullptr;
    const HudPanel* strike = nullptr;
    const HudPanel* onOffPanel = nullptr;
};
RowView rowView(const MenuFrame& menu, int row, float s);

// One run of the review tool's stand-in: its arguments, and whether it ended.
struct StubCall {
    std::vector<std::string> args;
    bool done = false;
    pid_t pid = 0;  // the stub's process
};
// The runs recorded in folder (ORV_STUB_RECORD), in no particular order.
std::vector<StubCall> stubCalls(const fs::path& folder);
