#include "system/platform.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "system/terminal_text.h"
#include "system/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The running executable's path as the system reports it; false when it cannot.
bool reportedExecutablePath(std::string& out) {
    char buffer[4096];
#if defined(__APPLE__)
    uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) != 0) return false;
    out = buffer;
#else
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return false;
    out.assign(buffer, static_cast<size_t>(n));
#endif
    return true;
}

// One byte as an escape inside $'...', the ANSI-C quoting of bash and zsh.
void appendAnsiCEscape(std::string& out, unsigned char byte) {
    if (byte == '\n') {
        out += "\\n";
    } else if (byte == '\t') {
        out += "\\t";
    } else if (byte == 0x1B) {
        out += "\\e";
    } else {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        out += escape;
    }
}

// What a child's standard stream is: a descriptor of this process, or one of these.
constexpr int INHERIT = -1;  // this process's own
constexpr int DISCARD = -2;  // /dev/null

// A pipe whose ends no child inherits (posix_spawn's dup2 clears the flag on
// the end a child gets): made so at once, as other threads may start children
// meanwhile.
bool makePipe(int ends[2]) {
#if defined(__APPLE__)
    if (::pipe(ends) != 0) return false;
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
#else
    return ::pipe2(ends, O_CLOEXEC) == 0;
#endif
}

// Starts `sh -c command` as the leader of a new process group, with no signal
// blocked and SIGPIPE at its default; `streams` says what its standard input,
// output and error are. The process id, or -1.
pid_t spawnShell(const std::string& command, const int (&streams)[3]) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int target = 0; target < 3; ++target) {
        if (streams[target] == DISCARD)
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
        else if (streams[target] >= 0)
            posix_spawn_file_actions_adddup2(&actions, streams[target], target);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const char* arguments[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char* const*>(arguments), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the child `pid` to end and reaps it; its status, -1 when it could
// not be waited for. Its place among the groups a stop ends (`slot`, -1 for
// none) is given up before it is reaped, while its id cannot be given out again.
int waitForChild(pid_t pid, int slot) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    removeChildGroup(slot);
    int status = -1;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// Closes the pipe to or from a started command and waits for the command:
// its status, -1 when it never started (no pipe).
int closeAndWait(FILE*& pipe, pid_t& group, int slot) {
    if (pipe == nullptr) return -1;
    std::fclose(pipe);
    pipe = nullptr;
    const int status = waitForChild(group, slot);
    group = -1;
    return status;
}

} // namespace

fs::path executableDir() {
    std::error_code ec;
    std::string reported;
    if (!reportedExecutablePath(reported)) {
        fs::path cwd = fs::current_path(ec);
        return ec ? fs::path() : cwd;
    }
    fs::path canonical = fs::canonical(reported, ec);
    if (ec) return fs::path();
    return canonical.parent_path();
}

fs::path homeDir() {
    const char* home = std::getenv("HOME");
    return home ? fs::path(home) : fs::path(".");
}

fs::path cachesDir() {
#if defined(__APPLE__)
    return homeDir() / "Library" / "Caches";
#else
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && fs::path(xdg).is_absolute()) return fs::path(xdg);
    return homeDir() / ".cache";
#endif
}

fs::path temporaryDir() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir && fs::path(tmpdir).is_absolute()) return fs::path(tmpdir);
    return fs::path("/tmp");
}

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::string();
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        std::string dir = list.substr(start, colon - start);
        start = colon + 1;
        if (dir.empty()) continue;  // an empty piece never means the current folder
        // Joining puts one slash between the parts, and an absolute name replaces the folder.
        fs::path candidate = fs::path(dir) / name;
        std::error_code ec;
        if (fs::is_regular_file(fs::status(candidate, ec))) return candidate.string();
    }
    return std::string();
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string shellQuoteToPrint(const std::string& text) {
    if (text.empty()) return shellQuote(text);
    std::string quoted, plain, escapes;  // at most one of the two runs is open
    auto closeRun = [&] {
        if (!plain.empty()) quoted += shellQuote(plain);
        if (!escapes.empty()) quoted += "$'" + escapes + "'";
        plain.clear();
        escapes.clear();
    };
    for (size_t i = 0; i < text.size();) {
        const TerminalChar c = terminalCharAt(text, i);
        if (c.printable) {
            if (!escapes.empty()) closeRun();
            plain.append(text, i, c.length);
        } else {
            if (!plain.empty()) closeRun();
            for (size_t k = i; k < i + c.length; ++k) appendAnsiCEscape(escapes, static_cast<unsigned char>(text[k]));
        }
        i += c.length;
    }
    closeRun();
    return quoted;
}

int runQuiet(const std::string& command) {
    if (childGroupsEnded()) return -1;
    const pid_t pid = spawnShell(command, {DISCARD, DISCARD, DISCARD});
    if (pid < 0) return -1;
    return waitForChild(pid, addChildGroup(pid));
}

int runCommand(const std::string& command) {
    const pid_t pid = spawnShell(command, {DISCARD, INHERIT, INHERIT});
    if (pid < 0) return -1;
    return waitForChild(pid, -1);
}

ReadingProcess readProcess(const std::string& command) {
    ReadingProcess process;
    int ends[2];
    if (childGroupsEnded() || !makePipe(ends)) return process;
    const pid_t pid = spawnShell(command, {DISCARD, ends[1], DISCARD});
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return process;
    }
    const int slot = addChildGroup(pid);
    process.output = ::fdopen(ends[0], "r");
    if (process.output == nullptr) {
        ::close(ends[0]);
        ::kill(-pid, SIGKILL);
        waitForChild(pid, slot);
        return process;
    }
    process.group = pid;
    process.slot = slot;
    return process;
}

int closeProcess(ReadingProcess& process) {
    const int status = closeAndWait(process.output, process.group, process.slot);
    process.slot = -1;
    return status;
}

WritingProcess writeProcess(const std::string& command) {
    WritingProcess process;
    int ends[2];
    if (!makePipe(ends)) return process;
    const pid_t pid = spawnShell(command, {ends[0], INHERIT, INHERIT});
    ::close(ends[0]);
    if (pid >= 0) process.input = ::fdopen(ends[1], "w");
    if (process.input == nullptr) {
        ::close(ends[1]);
        if (pid >= 0) waitForChild(pid, -1);
        return process;
    }
    process.group = pid;
    return process;
}

int closeProcess(WritingProcess& process) {
    return closeAndWait(process.input, process.group, -1);
}

void lineBufferStdout() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}
