#include "video_site_sandbox.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "music/downloads.h"

namespace fs = std::filesystem;

ScopedEnvironment::~ScopedEnvironment() {
    // Each name is saved once, and a name that had no value is unset, not set to empty.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
        else unsetenv(it->first.c_str());
    }
}

void ScopedEnvironment::save(const std::string& name) {
    // Only the first save counts, so setting a name twice still restores the value from before the
    // first set.
    for (const auto& entry : saved)
        if (entry.first == name) return;
    const char* value = std::getenv(name.c_str());
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
    save(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
    save(name);
    unsetenv(name.c_str());
}

fs::path ytDlpStandIn() {
    return ORV_YTDLP_STANDIN;
}

VideoSiteSandbox::VideoSiteSandbox(bool ytDlpOnPath) {
    fs::create_directories(bin());
    fs::create_directories(root() / "home");
    env.set("XDG_CACHE_HOME", (root() / "cache").string());
    env.set("HOME", (root() / "home").string());
    // Only the sandbox's bin is searched, so a command found by name is one the test put there.
    env.set("PATH", bin().string());
    env.set("STANDIN_LOG", log().string());
    for (const char* name : {"ORVALIS_YTDLP", "ORVALIS_FFMPEG", "STANDIN_LIST", "STANDIN_STATUS", "STANDIN_DELAY",
                             "STANDIN_HOLD", "STANDIN_FILE", "STANDIN_MP3", "STANDIN_FAIL_ID", "STANDIN_PIDS",
                             "STANDIN_STALL"})
        env.unset(name);
    if (ytDlpOnPath) copyStandIn(bin() / "yt-dlp");
}

// The members are destroyed after this body: env restores the environment before folder removes
// the files.
VideoSiteSandbox::~VideoSiteSandbox() {
    release();
    waitForDownloadsIdle();
}

void VideoSiteSandbox::hold() {
    env.set("STANDIN_HOLD", (root() / "release").string());
}

void VideoSiteSandbox::release() const {
    writeTextFile(root() / "release", "");
}

void VideoSiteSandbox::addTool(const std::string& name) const {
    writeTextFile(bin() / name, "");
}

void VideoSiteSandbox::copyStandIn(const fs::path& path) const {
    fs::create_directories(path.parent_path());
    fs::copy_file(ytDlpStandIn(), path, fs::copy_options::overwrite_existing);
    // Owner read, write and execute, group read and execute, others nothing.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::vector<std::vector<std::string>> VideoSiteSandbox::calls() const {
    std::vector<std::vector<std::string>> found;
    std::ifstream in(log(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> arguments;
        std::stringstream fields(line);
        std::string argument;
        while (std::getline(fields, argument, '\x1f')) arguments.push_back(argument);
        found.push_back(std::move(arguments));
    }
    return found;
}

bool waitForDownloadsIdle(double seconds) {
    return waitUntil([] {
        const DownloadRegistryView view = downloadRegistrySnapshot();
        // Idle means both: no worker thread and no id still being downloaded.
        return !view.workerRunning && view.inProgress.empty();
    }, seconds);
}
