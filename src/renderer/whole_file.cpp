/*
 * Writes whole files without leaving half-written ones. planFileReplacement picks the file to
 * write: a symbolic link is followed to its canonical target, and anything that is neither a
 * regular file nor a folder is written in place. replaceFileContents then writes either that file
 * truncated or a fresh temporary beside it, and finishFileReplacement renames the temporary over
 * the target or removes it. errno keeps the first failure's reason through the cleanup calls.
 */
#include "renderer/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Writes all bytes to `fd`; false on any error (a full disk, a file size limit).
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // An interrupted write is retried; a write of zero bytes becomes EIO so the loop cannot
        // spin forever.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A name beside `path` that no other writer uses at the same time, in this
// process or another, with the path's extension.
std::string temporaryNameFor(const fs::path& path) {
    static std::atomic<unsigned long> made{0};
    char middle[48];
    // The process id plus a per-process atomic counter keeps the name apart from other threads'
    // and other processes' writers.
    std::snprintf(middle, sizeof middle, ".%ld-%lu.tmp", static_cast<long>(getpid()), ++made);
    std::string extension = middle;
    extension += path.extension().string();
    fs::path name = path;
    name.replace_extension(extension);
    return name.string();
}

} // namespace

FileReplacement planFileReplacement(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);  // of what a link leads to
    const bool exists = fs::exists(status);
    // fs::status follows links, so a link to a device or pipe is written in place too.
    if (exists && !fs::is_regular_file(status) && !fs::is_directory(status)) return {path, ""};
    std::string target = path;
    if (fs::is_symlink(path, ec)) {
        // A dangling link has no canonical target and is written in place.
        target = exists ? fs::canonical(path, ec).string() : "";
        if (target.empty() || ec) return {path, ""};
    }
    return {target, temporaryNameFor(target)};
}

bool finishFileReplacement(const FileReplacement& plan, bool written) {
    if (plan.temporary.empty()) return written;
    if (written && ::rename(plan.temporary.c_str(), plan.target.c_str()) == 0) return true;
    // Saved because unlink may overwrite errno.
    const int failure = errno;
    ::unlink(plan.temporary.c_str());
    errno = failure;
    return false;
}

bool replaceFileContents(const std::string& path, const void* data, size_t size) {
    const FileReplacement plan = planFileReplacement(path);
    const bool inPlace = plan.temporary.empty();
    // O_EXCL makes the open fail on a temporary file that already exists instead of writing into
    // it.
    const int fd = ::open(inPlace ? plan.target.c_str() : plan.temporary.c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | (inPlace ? O_TRUNC : O_EXCL), 0666);
    if (fd < 0) return false;
    bool written = true;
    // A replaced file keeps its permissions.
    struct stat old {};
    if (!inPlace && ::stat(plan.target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        written = ::fchmod(fd, old.st_mode & 07777) == 0;
    written = written && writeAll(fd, static_cast<const uint8_t*>(data), size);
    int failure = written ? 0 : errno;
    // close can report a delayed write error, so it counts as a failure, unless an earlier failure
    // already set the reason.
    if (::close(fd) != 0 && written) {
        written = false;
        failure = errno;
    }
    errno = failure;
    return finishFileReplacement(plan, written);
}
