// Waits in tests: each polls for what it waits for until its deadline, and
// one that watches a process gives up as soon as that process has ended, so
// that a fault fails the test at once instead of holding it until CTest's
// limit.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// The process ids that commands wrote to `file`, separated by white space.
std::vector<pid_t> processIdsIn(const std::filesystem::path& file);

// True while the process `pid` runs: it exists and is not a zombie.
bool processAlive(pid_t pid);

// The running processes below `ancestor` (its children, theirs, ...) whose
// command name, as /proc gives it, is `name`.
std::vector<pid_t> descendantsNamed(pid_t ancestor, const std::string& name);

// Polls `done` until it holds; false once `seconds` have passed, or (when
// `watched` is a process id) once that process has ended without `done`
// holding.
bool waitUntil(const std::function<bool()>& done, double seconds, pid_t watched = 0);
