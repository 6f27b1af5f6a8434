/*
 * Platform helpers: locating the executable's, home and cache folders and programs on PATH,
 * quoting text for the shell, and running commands quietly, through popen, or fed by a pipe in
 * their own process group.
 */
#include "music/platform.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "music/ascii_title.h"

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
    // readlink writes no terminating null, hence the byte held back and the length taken from its
    // result.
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

} // namespace

fs::path executableDir() {
    std::error_code ec;
    std::string reported;
    // When the system gives no path, the current folder stands in; either failure yields an empty
    // path.
    if (!reportedExecutablePath(reported)) {
        fs::path cwd = fs::current_path(ec);
        return ec ? fs::path() : cwd;
    }
    // canonical resolves links and relative parts, so the folder is that of the real file.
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
    // A relative XDG_CACHE_HOME is ignored, as the XDG base directory rules require.
    if (xdg && fs::path(xdg).is_absolute()) return fs::path(xdg);
    return homeDir() / ".cache";
#endif
}

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::string();
    std::string list = path;
    size_t start = 0;
    // The <= lets the text after the last colon count; "/usr/bin::/bin" tries /usr/bin then /bin,
    // and skips the empty piece.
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
        // Inside single quotes only the quote itself is special, so each one closes the quote,
        // adds an escaped quote and reopens: it's becomes 'it'\''s'.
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
    // Printable characters gather in a single-quoted run and others in a $'...' run; the shell
    // joins adjacent runs into one word, so "a\nb" becomes 'a'$'\n''b'.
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
    return std::system((command + " >/dev/null 2>&1").c_str());
}

FILE* readProcess(const std::string& command) {
    return popen((command + " 2>/dev/null").c_str(), "r");
}

WritingProcess writeProcess(const std::string& command) {
    WritingProcess process;
    int ends[2];
    if (::pipe(ends) != 0) return process;
    // Neither end reaches other children; the command gets the read end as its
    // standard input (dup2 clears the flag there).
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // The child gets SIGPIPE's default action even if this process ignores it, so a command
    // writing to a closed pipe is ended by the signal.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Process group 0 makes the child lead a new group whose id is its pid, which is why group is
    // set to pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    const char* arguments[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char* const*>(arguments),
                                     environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (started) process.input = ::fdopen(ends[1], "w");
    if (process.input == nullptr) {
        ::close(ends[1]);
        // When the stream cannot be made, closing the write end gives the child end of input, and
        // waitpid reaps it.
        if (started) ::waitpid(pid, nullptr, 0);
        return process;
    }
    process.group = pid;
    return process;
}

int closeProcess(FILE* pipe) {
    return pclose(pipe);
}

int closeProcess(WritingProcess& process) {
    if (process.input == nullptr) return -1;
    // Closing the stream ends the child's input; waitpid is retried while a signal interrupts it,
    // and the raw status is returned.
    std::fclose(process.input);
    process.input = nullptr;
    int status = -1;
    while (::waitpid(process.group, &status, 0) < 0 && errno == EINTR) {
    }
    process.group = -1;
    return status;
}

void lineBufferStdout() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}
