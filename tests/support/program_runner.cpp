/*
 * Runs shell commands through bash in child processes for tests. RunningProgram sends a command's
 * standard output and error into files in its own TempFolder and polls them, together with
 * waitpid, every 50 ms. reap is the only place it collects the child's end, setting running,
 * status and signalled, which stop and sendSignal check so an ended child is not signalled.
 * runInTerminal does the same kind of polling over a pseudo-terminal. The remaining helpers look
 * into /proc for where a process sleeps, read a FIFO once its writer has written, and take sizes
 * from PNG bytes.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
// The decoder's one copy for the tests that link this library.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "system/platform.h"

namespace {

std::chrono::steady_clock::time_point after(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

RunningProgram::RunningProgram(const std::string& command) {
    // The braces let one pair of redirections cover the whole command line; the newline before "}"
    // closes the group even when the command ends in a comment or without a semicolon.
    const std::string shell =
        "{ " + command + "\n} >" + (folder / "out").string() + " 2>" + (folder / "err").string();
    child = fork();
    if (child == 0) {
        // The child leads a new process group whose id is its own pid, so kill(-child) reaches
        // every process the command starts.
        setpgid(0, 0);
        execl("/bin/bash", "bash", "-c", shell.c_str(), static_cast<char*>(nullptr));
        // 127 when bash itself cannot be run.
        _exit(127);
    }
    // A failed fork leaves running false, so the object acts as an ended program with status -1.
    running = child > 0;
}

RunningProgram::~RunningProgram() {
    stop();
}

bool RunningProgram::reap(bool block) {
    if (!running) return true;
    int raw = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, which reads as not reaped.
    if (waitpid(child, &raw, block ? 0 : WNOHANG) != child) return false;
    running = false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    signalled = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    return true;
}

bool RunningProgram::waitForOutput(const std::string& text, double seconds, int times) {
    const auto deadline = after(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Reaping before reading the output means a program that printed the text and then exited
        // still returns true.
        const bool ended = reap(false);
        if (countOf(out(), text) >= times) return true;
        if (ended) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int RunningProgram::waitForExit(double seconds) {
    const auto deadline = after(seconds);
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // stop also sets status to -1, so -1 is returned either way.
            stop();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

void RunningProgram::stop() {
    if (!running) return;
    kill(-child, SIGKILL);
    reap(true);
    // -1 replaces whatever exit status reap collected, since the program was killed.
    status = -1;
}

void RunningProgram::sendSignal(int signal, bool wholeGroup) {
    if (running) kill(wholeGroup ? -child : child, signal);
}

std::string RunningProgram::out() const {
    return readFile(folder / "out");
}

std::string RunningProgram::err() const {
    return readFile(folder / "err");
}

int runProgram(const std::string& command, double seconds, std::string& out, std::string& err) {
    RunningProgram program(command);
    const int status = program.waitForExit(seconds);
    out = program.out();
    err = program.err();
    return status;
}

std::string pidNamespacePrefix(std::string& why) {
    // Named whole: a test's search path may be its own.
    const std::string unshare = findOnPath("unshare");
    if (unshare.empty()) {
        why = "unshare is not installed";
        return std::string();
    }
    // Tried in order: first without a user namespace, which needs root, then with one mapping the
    // caller to root.
    const std::string prefixes[] = {unshare + " --pid --fork --mount-proc ",
                                    unshare + " --user --map-root-user --pid --fork --mount-proc "};
    std::string out;
    for (const std::string& prefix : prefixes) {
        // Inside, the shell is the first process and its group is not seen.
        if (runProgram(prefix + "sh -c 'set -- $(cat /proc/$$/stat); echo $$ $5'", 60.0, out, why) == 0 &&
            out == "1 0\n")
            return prefix;
    }
    // `why` still holds the standard error of the last try.
    why = "no PID namespace can be made here: " + why;
    return std::string();
}

int runInTerminal(const std::string& command, double seconds, std::string& shown) {
    shown.clear();
    int terminal = -1;
    // forkpty gives the child a new session whose controlling terminal is the pseudo-terminal;
    // `terminal` is the master end.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return -1;
    ::fcntl(terminal, F_SETFL, ::fcntl(terminal, F_GETFL) | O_NONBLOCK);
    // Reads what the terminal holds; false once nothing can come (EIO: no
    // process has it open any more).
    const auto readShown = [&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n > 0) {
                shown.append(buffer, static_cast<size_t>(n));
            } else {
                // EAGAIN means nothing is there yet but more can come; a return of 0 or any other
                // error, such as EIO once the child's side is closed, means nothing more will
                // come.
                return n < 0 && (errno == EAGAIN || errno == EINTR);
            }
        }
    };
    const auto deadline = after(seconds);
    int raw = 0;
    bool readable = true;
    pid_t ended = 0;
    // The loop stops once the child has ended or the deadline has passed; after the terminal stops
    // being readable, it only sleeps and polls waitpid.
    while ((ended = waitpid(child, &raw, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        if (!readable) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        pollfd ready{terminal, POLLIN, 0};
        ::poll(&ready, 1, 50);
        readable = readShown();
    }
    if (ended == 0) {
        // The child leads its own session and so its own group; the whole group is killed and the
        // child reaped.
        kill(-child, SIGKILL);
        waitpid(child, &raw, 0);
    }
    // Takes what the child wrote just before it ended.
    if (readable) readShown();
    ::close(terminal);
    // Only a normal exit of the child gives its status; a timeout or a signal gives -1.
    return ended == child && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    // Counts occurrences that do not overlap: "aa" appears in "aaaa" twice.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

namespace {

// True while the main thread of `pid` sleeps as waitForSleepInOpenOrPause waits for.
bool sleepsInOpenOrPause(pid_t pid) {
    // The main thread's task id equals the process id.
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    // Asleep, not waiting for the disk ("S" after the name in parentheses).
    const std::string stat = readFile(task + "/stat");
    // rfind is used because the command name in parentheses may itself contain ") ".
    const size_t name = stat.rfind(") ");
    if (name == std::string::npos || stat.compare(name + 2, 1, "S") != 0) return false;
    // The system call it sleeps in comes first ("running" while it runs).
    long call = -1;
    // When the thread is running, the file starts with "running", extraction fails, and call stays
    // -1, matching no sleeper.
    std::istringstream(readFile(task + "/syscall")) >> call;
    for (const long sleeper : {long{SYS_openat}, long{SYS_clock_nanosleep},
#if defined(SYS_open)
                               long{SYS_open},
#endif
#if defined(SYS_nanosleep)
                               long{SYS_nanosleep},
#endif
         })
        if (call == sleeper) return true;
    return false;
}

} // namespace

bool waitForSleepInOpenOrPause(pid_t pid, double seconds) {
    return waitUntil([pid] { return sleepsInOpenOrPause(pid); }, seconds, pid);
}

std::string readFifoOnceOpened(const std::filesystem::path& fifo, pid_t writer, double seconds, bool fullFirst) {
    // A FIFO opened for reading with O_NONBLOCK opens at once, even with no writer.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return "";
    // Before a writer comes, a read would find the end at once.
    const int wanted = fullFirst ? fcntl(reader, F_GETPIPE_SZ) : 1;
    int held = 0;
    const bool written =
        waitUntil([&] { return ioctl(reader, FIONREAD, &held) == 0 && held >= wanted; }, seconds, writer);
    std::string text;
    // With O_NONBLOCK cleared, read blocks until data comes and returns 0 once every writer has
    // closed, which ends the loop.
    if (written && fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK) == 0) {
        char buffer[4096];
        for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    }
    close(reader);
    return text;
}

std::pair<int, int> pngSize(const std::filesystem::path& path) {
    const std::string bytes = readFile(path);
    // Only the letters of the signature are checked. Width and height are the big-endian words at
    // bytes 16 and 20, after the 8-byte signature and the IHDR chunk's length and type.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    const auto be32 = [&](size_t at) {
        int v = 0;
        for (size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    return {be32(16), be32(20)};
}

std::pair<int, int> pngAloneSize(const std::string& bytes) {
    // A whole IEND chunk: zero length, its type, and its fixed CRC.
    static const std::string END("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    if (!bytes.starts_with("\x89PNG\r\n\x1a\n") || !bytes.ends_with(END)) return {0, 0};
    int width = 0, height = 0, components = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &width, &height, &components, 3);
    if (pixels == nullptr) return {0, 0};
    stbi_image_free(pixels);
    return {width, height};
}
