#include "system/standard_output.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/stop_signals.h"
#include "system/whole_file.h"

void openClosedStandardDescriptors() {
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as those below it are open.
        const int null = ::open("/dev/null", descriptor == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (null >= 0 && null != descriptor) {
            ::dup2(null, descriptor);
            ::close(null);
        }
    }
}

bool isStandardOutput(const std::string& path) {
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) return false;
    if (ownDescriptorNamed(path) == STDOUT_FILENO) return true;
    // The same file under another name; a device that keeps nothing written
    // to it (a terminal, /dev/null, /dev/full) only as descriptor 1's name.
    struct stat named {}, output {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
           named.st_dev == output.st_dev && named.st_ino == output.st_ino && !S_ISCHR(output.st_mode);
}

void linesToStandardError() {
    std::fflush(stdout);
    // The C library's stdout is a variable that may be set (glibc, the BSDs).
    stdout = stderr;
}

int flushError(std::FILE* stream) {
    if (std::fflush(stream) == 0 && !std::ferror(stream)) return 0;
    return errno != 0 ? errno : EIO;
}

bool standardOutputArrived(const char* kind) {
    // The lines go to standard error: nothing of them to check here.
    if (stdout == stderr) {
        std::fflush(stderr);
        return true;
    }
    // errno stays as the failed write left it.
    if (flushError(stdout) == 0) return true;
    // The reader left (`orvalis ... | head`): the run stops by SIGPIPE, and
    // nobody waits for the lines.
    if (outputClosed()) {
        std::clearerr(stdout);
        return false;
    }
    // A line lost earlier may have left no reason (line-buffered output is
    // written, and dropped, line by line).
    if (errno != 0) {
        std::fprintf(stderr, "%s could not write to standard output: %s\n", kind, std::strerror(errno));
    } else {
        std::fprintf(stderr, "%s could not write to standard output\n", kind);
    }
    std::clearerr(stdout);
    return false;
}
