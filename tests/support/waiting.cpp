#include "waiting.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "sound_files.h"

std::vector<pid_t> processIdsIn(const std::filesystem::path& file) {
    std::istringstream in(readFile(file));
    std::vector<pid_t> ids;
    for (long id = 0; in >> id;) ids.push_back(static_cast<pid_t>(id));
    return ids;
}

bool processAlive(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The state follows the command's name in parentheses.
    const size_t name = stat.rfind(") ");
    return name != std::string::npos && stat.size() > name + 2 && stat[name + 2] != 'Z' && stat[name + 2] != 'X';
}

bool waitUntil(const std::function<bool()>& done, double seconds, pid_t watched) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // What the process did before it ended is looked at once more.
        if (watched > 0 && !processAlive(watched)) return done();
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
