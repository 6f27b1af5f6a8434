// A sandbox for the tests of video-site songs: a cache, a home and a search
// path of its own, and a yt-dlp stand-in that takes its behaviour from the
// environment and logs its arguments. No test reaches the user's cache or a
// real yt-dlp.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sound_files.h"
#include "waiting.h"

// Sets and unsets environment variables, restoring every one when it goes.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void save(const std::string& name);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;  // each name's first value
};

// The stand-in script in the source tree.
std::filesystem::path ytDlpStandIn();

class VideoSiteSandbox {
public:
    // XDG_CACHE_HOME, HOME and PATH point into a fresh folder, the stand-in's
    // log (STANDIN_LOG) too; ORVALIS_YTDLP, ORVALIS_FFMPEG and the stand-in's
    // other variables are unset. With `ytDlpOnPath` the stand-in is "yt-dlp"
    // in the search path's only folder.
    explicit VideoSiteSandbox(bool ytDlpOnPath = true);
    // Releases the stand-in and waits for the download worker and the loading
    // tasks to end first: they read the environment that is restored then.
    ~VideoSiteSandbox();

    // From now on the stand-in's calls wait (after their delay) until release();
    // the test sees what happens while they run, whatever a busy machine's
    // scheduling does.
    void hold();
    void release() const;

    const std::filesystem::path& root() const { return folder.path(); }
    std::filesystem::path bin() const { return root() / "bin"; }
    std::filesystem::path log() const { return root() / "calls.log"; }

    // Puts an empty file named `name` in the search path (node, deno).
    void addTool(const std::string& name) const;
    // Copies the stand-in to `path` (made executable), for ORVALIS_YTDLP.
    void copyStandIn(const std::filesystem::path& path) const;

    // The arguments of every finished call of the stand-in, in the order they ended.
    std::vector<std::vector<std::string>> calls() const;

    TempFolder folder;
    ScopedEnvironment env;
};

// Waits until no worker runs and no id is being downloaded; false after `seconds`.
bool waitForDownloadsIdle(double seconds = 60.0);
