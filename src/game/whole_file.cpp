#include "game/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Symbolic links followed at most, as the kernel does.
constexpr int MAX_LINK_HOPS = 40;
// A temporary name keeps the target's extension (ffmpeg picks its format by
// it) when it is at most this long, so that its length never depends on the
// target's: a name at the file system's limit still gets a temporary one.
constexpr size_t MAX_KEPT_EXTENSION = 16;
constexpr size_t RANDOM_LETTERS = 12;
constexpr int NAME_TRIES = 100;

// Writes all bytes to `fd`; false on any error (a full disk, a file size limit).
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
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

// The process's umask. Linux tells it without changing it, which another
// thread creating a file at the same moment would feel.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:")) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::string randomLetters(size_t count) {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string text;
    for (size_t i = 0; i < count; ++i) text += LETTERS[device() % (sizeof LETTERS - 1)];
    return text;
}

// Creates a new file of mode 0600 beside `target` under a name nobody can
// know in advance, never one that exists already (a link planted there
// included); false with errno when the folder takes none.
bool createTemporary(FileReplacement& plan) {
    const fs::path target = plan.target;
    std::string extension = target.extension().string();
    if (extension.size() > MAX_KEPT_EXTENSION) extension.clear();
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        const std::string name =
            (target.parent_path() / (".orv-" + randomLetters(RANDOM_LETTERS) + ".tmp" + extension)).string();
        plan.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (plan.fd >= 0) {
            plan.temporary = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool isInProc(const fs::path& folder) {
    std::error_code ec;
    const std::string real = fs::canonical(folder.empty() ? "." : folder, ec).string();
    return !ec && (real == "/proc" || real.starts_with("/proc/"));
}

// The name in /proc that `path` is or leads to through symbolic links
// (/dev/stdout -> /proc/self/fd/1, /dev/fd/1), with its folder made canonical
// ("/proc/1234/fd/1"); empty when it leads elsewhere. Such a name stands for
// an open descriptor, never for a file to replace.
std::string procNameOf(fs::path path) {
    std::error_code ec;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        if (isInProc(path.parent_path())) return (fs::canonical(path.parent_path(), ec) / path.filename()).string();
        if (!fs::is_symlink(path, ec)) return "";
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) return "";
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return "";
}

// The descriptor of this process that a name in /proc stands for, or -1.
int ownDescriptorOf(const std::string& procName) {
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
    const size_t at = procName.rfind("/fd/");
    if (!procName.starts_with(own) || at == std::string::npos) return -1;
    const std::string number = procName.substr(at + 4);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(number.c_str());
}

} // namespace

bool startFileReplacement(const std::string& path, FileReplacement& plan) {
    plan = FileReplacement{};
    plan.target = path;
    // /dev/stdout and its kind: written where the descriptor writes, so that
    // output redirected into a file (">> log.txt") is added to, not replaced.
    if (const std::string proc = procNameOf(path); !proc.empty()) {
        const int own = ownDescriptorOf(proc);
        plan.fd = own >= 0 ? ::fcntl(own, F_DUPFD_CLOEXEC, 0) : ::open(proc.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        return plan.fd >= 0;
    }
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;  // of what a link leads to
    const bool regular = exists && S_ISREG(info.st_mode);
    // A device or a pipe: renaming over it would replace it.
    if (exists && !regular && !S_ISDIR(info.st_mode)) {
        plan.fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return plan.fd >= 0;
    }
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        if (!exists) {
            // A link to nothing makes its file.
            plan.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            plan.regular = plan.fd >= 0;
            return plan.fd >= 0;
        }
        // The link keeps pointing at its file, which is the one replaced.
        plan.target = fs::canonical(path, ec).string();
        if (ec) {
            errno = ec.value();
            return false;
        }
    }
    // A file its owner made read-only stays as it is, as with any tool.
    if (regular && ::faccessat(AT_FDCWD, plan.target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    plan.mode = regular ? info.st_mode & 0777 : 0666 & ~currentUmask();
    if (createTemporary(plan)) {
        plan.regular = true;
        return true;
    }
    // A folder that takes no new file: a file in it that may be written is
    // written in place.
    const int failure = errno;
    if (regular && (failure == EACCES || failure == EPERM || failure == EROFS)) {
        plan.fd = ::open(plan.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        plan.regular = plan.fd >= 0;
        return plan.fd >= 0;
    }
    errno = failure;
    return false;
}

bool finishFileReplacement(FileReplacement& plan, bool written) {
    int failure = written ? 0 : errno;
    // The temporary name must still be the file this process made (another
    // writer of the folder could have put something else there).
    bool ours = true;
    if (plan.fd >= 0) {
        if (!plan.temporary.empty()) {
            struct stat made {}, named {};
            ours = ::fstat(plan.fd, &made) == 0 && ::lstat(plan.temporary.c_str(), &named) == 0 &&
                   made.st_dev == named.st_dev && made.st_ino == named.st_ino;
            if (written && !ours) {
                written = false;
                failure = EEXIST;
            }
            if (written && ::fchmod(plan.fd, static_cast<mode_t>(plan.mode)) != 0) {
                written = false;
                failure = errno;
            }
        }
        if (::close(plan.fd) != 0 && written) {
            written = false;
            failure = errno;
        }
        plan.fd = -1;
    }
    if (!plan.temporary.empty()) {
        if (written && ::rename(plan.temporary.c_str(), plan.target.c_str()) != 0) {
            written = false;
            failure = errno;
        }
        if (!written && ours) ::unlink(plan.temporary.c_str());
        plan.temporary.clear();
    }
    errno = failure;
    return written;
}

bool replaceFileContents(const std::string& path, const void* data, size_t size) {
    FileReplacement plan;
    if (!startFileReplacement(path, plan)) return false;
    return finishFileReplacement(plan, writeAll(plan.fd, static_cast<const uint8_t*>(data), size));
}
