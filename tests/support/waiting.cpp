/*
 * Polls conditions and reads process state from Linux's /proc for the tests. The /proc readers
 * parse a process's stat line after the last ") ", since a command name may hold spaces and
 * parentheses. waitUntil calls its predicate every 5 ms until it holds, the deadline passes or a
 * watched process ends.
 */
#include "waiting.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "sound_files.h"

std::vector<pid_t> processIdsIn(const std::filesystem::path& file) {
    std::istringstream in(readFile(file));
    std::vector<pid_t> ids;
    // Parsing stops at the first text that is not a number; a missing file gives no ids.
    for (long id = 0; in >> id;) ids.push_back(static_cast<pid_t>(id));
    return ids;
}

bool processAlive(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The state follows the command's name in parentheses.
    const size_t name = stat.rfind(") ");
    // Z is a zombie and X a dead process; a missing stat file reads empty and counts as not
    // running.
    return name != std::string::npos && stat.size() > name + 2 && stat[name + 2] != 'Z' && stat[name + 2] != 'X';
}

std::vector<pid_t> descendantsNamed(pid_t ancestor, const std::string& name) {
    struct Process {
        pid_t id, parent;
        std::string name;
        bool running;
    };
    std::vector<Process> all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string id = entry.path().filename().string();
        // Skips entries such as self that are not process ids.
        if (id.find_first_not_of("0123456789") != std::string::npos) continue;
        // "id (name) state parent ...": the name may hold spaces and parentheses.
        const std::string stat = readFile(entry.path() / "stat");
        const size_t open = stat.find(" ("), close = stat.rfind(") ");
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long parent = 0;
        if (!(rest >> state >> parent)) continue;
        all.push_back({static_cast<pid_t>(std::stol(id)), static_cast<pid_t>(parent),
                       stat.substr(open + 2, close - open - 2), state != 'Z' && state != 'X'});
    }
    // Breadth-first: below grows while it is walked, hence an index rather than an iterator. Ended
    // processes are still walked through but never reported.
    std::vector<pid_t> below = {ancestor}, found;
    for (size_t i = 0; i < below.size(); ++i)
        for (const Process& p : all)
            if (p.parent == below[i] && p.id != ancestor) {
                below.push_back(p.id);
                if (p.running && p.name == name) found.push_back(p.id);
            }
    return found;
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
