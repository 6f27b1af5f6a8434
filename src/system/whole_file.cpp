#include "system/whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string_view>
#include <vector>

#include "system/platform.h"
#include "system/stop_signals.h"

namespace {

// Symbolic links followed at most, as the kernel does.
constexpr int MAX_LINK_HOPS = 40;
// A temporary name keeps the target's extension (ffmpeg picks its format by
// it) when it is at most this long, so that its length never depends on the
// target's: a name at the file system's limit still gets a temporary one.
constexpr size_t MAX_KEPT_EXTENSION = 16;
constexpr size_t RANDOM_LETTERS = 12;
constexpr int NAME_TRIES = 100;
// How long the open of a FIFO without a reader sleeps between its tries.
constexpr long READER_WAIT_NS = 50'000'000;

// Where the letters of temporary names come from when a test says so.
std::string (*lettersForTests)() = nullptr;
// What runs before a copy into the target when a test says so.
void (*beforeCopyForTests)(const std::string& temporary) = nullptr;
// What runs half way through a write in place when a test says so.
void (*midWriteInPlaceForTests)() = nullptr;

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
    if (lettersForTests != nullptr) return lettersForTests();
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string text;
    for (size_t i = 0; i < count; ++i) text += LETTERS[device() % (sizeof LETTERS - 1)];
    return text;
}

// The name `part` in the folder `folder` ("" for the working folder).
std::string joined(const std::string& folder, const std::string& part) {
    if (folder.empty()) return part;
    return folder.ends_with('/') ? folder + part : folder + "/" + part;
}

// The folder that holds `folder` ("" for the working folder), taken from the
// name alone: right for a name none of whose parts is a link.
std::string parentOf(const std::string& folder) {
    if (folder.empty() || folder == ".." || folder.ends_with("/..")) return joined(folder, "..");
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

// Adds the parts of `name` to `pending`, last first, leaving out the empty
// ones and ".".
void pushParts(const std::string& name, std::vector<std::string>& pending) {
    size_t end = name.size();
    while (end > 0) {
        const size_t slash = name.rfind('/', end - 1);
        const size_t begin = slash == std::string::npos ? 0 : slash + 1;
        if (end > begin && name.compare(begin, end - begin, ".") != 0) pending.push_back(name.substr(begin, end - begin));
        if (slash == std::string::npos) break;
        end = slash;
    }
}

// Whether a link (`link` its lstat) in `folder` may be followed: in a sticky
// folder that everyone may write (/tmp), only a link of the caller's or of
// the folder's owner, as the kernel's protected_symlinks rule has it whatever
// the system's setting: another user's link there could lead the write to any
// file the caller may write. False with errno EACCES when it may not.
bool mayFollow(const std::string& folder, const struct stat& link) {
    struct stat info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != ::geteuid() && link.st_uid != info.st_uid) {
        errno = EACCES;
        return false;
    }
    return true;
}

// The real name of `folder` ("" for the working folder); empty when it has none.
std::string realFolder(const std::string& folder) {
    char real[PATH_MAX];
    return ::realpath(folder.empty() ? "." : folder.c_str(), real) != nullptr ? std::string(real) : std::string();
}

// Follows `path` link by link as the kernel does, each link only as
// mayFollow allows, into `real`: the name it leads to, no part of it a link
// (relative when `path` is; its last part may not exist yet). With
// `followLast` false a link as the last part is not followed. A name in a
// folder of /proc stands for an open descriptor (/dev/stdout leads to
// /proc/self/fd/1) and is not followed: `procName` gets it, its folder's real
// name first ("/proc/1234/fd/1"). False with errno when a folder on the way
// is missing, a link may not be followed (EACCES) or leads too far (ELOOP).
bool resolveName(const std::string& path, bool followLast, std::string& real, std::string& procName) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::vector<std::string> pending;
    pushParts(path, pending);
    std::string done = path.starts_with('/') ? "/" : "";
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == "..") {
            done = parentOf(done);
            continue;
        }
        const std::string name = joined(done, part);
        const bool last = pending.empty();
        if (last && followLast) {
            const std::string folder = realFolder(done);
            if (folder == "/proc" || folder.starts_with("/proc/")) {
                procName = joined(folder, part);
                real = name;
                return true;
            }
        }
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0) {
            if (errno != ENOENT || !last) return false;
            real = name;  // a new file
            return true;
        }
        if (!S_ISLNK(info.st_mode) || (last && !followLast)) {
            done = name;
            continue;
        }
        if (++links > MAX_LINK_HOPS) {
            errno = ELOOP;
            return false;
        }
        if (!mayFollow(done, info)) return false;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
        if (length < 0) return false;
        target.resize(static_cast<size_t>(length));
        if (target.starts_with('/')) done.assign(1, '/');
        pushParts(target, pending);
    }
    real = done.empty() ? "." : done;
    return true;
}

// The descriptor of this process that a name in /proc stands for, or -1.
// This process's folder there is the one /proc/self leads to: inside a PID
// namespace (a sandbox), /proc may be the system's, where getpid() is another
// process's number.
int ownDescriptorOf(const std::string& procName) {
    char self[32];
    const ssize_t length = ::readlink("/proc/self", self, sizeof self);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof self)) return -1;
    const std::string own = "/proc/" + std::string(self, static_cast<size_t>(length)) + "/";
    const size_t at = procName.rfind("/fd/");
    if (!procName.starts_with(own) || at == std::string::npos) return -1;
    const std::string number = procName.substr(at + 4);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(number.c_str());
}

// The folder part of `name`, its last slash included ("" for none).
std::string folderPart(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// The name of a temporary file for `target` in `folder` (a folder part: ""
// or ending in '/'), `letters` its unpredictable part.
std::string temporaryName(const std::string& target, const std::string& folder, const std::string& letters) {
    const std::string base = target.substr(folderPart(target).size());
    const size_t dot = base.rfind('.');
    std::string extension = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    if (extension.size() > MAX_KEPT_EXTENSION) extension.clear();
    return folder + ".orv-" + letters + ".tmp" + extension;
}

// True when a temporary file for `target` in `folder` would have a name too
// long for the system (its folder's name near PATH_MAX).
bool temporaryNameTooLong(const std::string& target, const std::string& folder) {
    return temporaryName(target, folder, std::string(RANDOM_LETTERS, 'x')).size() >= PATH_MAX;
}

// Creates a new file of mode 0600 for `plan.target` in `folder` (a folder
// part: "" or ending in '/') under a name nobody can know in advance, never
// one that exists already (a link planted there included); false with errno
// when the folder takes none.
bool createTemporary(FileReplacement& plan, const std::string& folder) {
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        const std::string name = temporaryName(plan.target, folder, randomLetters(RANDOM_LETTERS));
        plan.fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (plan.fd >= 0) {
            plan.temporary = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Opens `name` for writing (`flags`) as a shell's "> name" opens it: a FIFO
// waits for a reader, but not past a stop request (-1 with errno EINTR then).
// The stop handler restarts an interrupted open, so a FIFO is tried without
// waiting, and the tries sleep in between (a stop signal ends a sleep early).
int openForWriting(const std::string& name, int flags) {
    for (;;) {
        const int fd = ::open(name.c_str(), flags | O_NONBLOCK);
        if (fd >= 0) {
            // Written as the shell writes: each write waits for room.
            const int status = ::fcntl(fd, F_GETFL);
            if (status != -1 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0) return fd;
            const int failure = errno;
            ::close(fd);
            errno = failure;
            return -1;
        }
        // ENXIO: a FIFO without a reader, or a device without its hardware.
        const int failure = errno;
        struct stat info {};
        if (failure != ENXIO || ::stat(name.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
            errno = failure;
            return -1;
        }
        if (stopRequested()) {
            errno = EINTR;
            return -1;
        }
        const timespec pause{0, READER_WAIT_NS};
        ::nanosleep(&pause, nullptr);
    }
}

// The regular file `name` opened to be written in place, nothing of it
// changed yet; -1 with errno otherwise. A link is not followed, and the open
// never waits (for a FIFO put there meanwhile, or another program's lease).
int openInPlace(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Gets the disk space for `size` bytes of the regular file `fd` before any of
// its bytes change, so that a full disk leaves the old content whole. False
// with errno (the file as it was) when there is not enough.
bool secureSpace(int fd, size_t size) {
    if (size == 0) return true;
    struct stat before {};
    if (::fstat(fd, &before) != 0) return false;
    int error = 0;
    do error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    while (error == EINTR);
    if (error == 0) return true;
    // A file system may keep what it got before it failed: the old length
    // again, as far as it goes (longer still, the old bytes are whole).
    struct stat after {};
    if (::fstat(fd, &after) == 0 && after.st_size != before.st_size) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, before.st_size);
    }
    errno = error;
    return false;
}

// Writes `size` bytes over the regular file `fd` from its start, the space
// secured first, and cuts it to that size; a hard stop waits for the end.
bool writeInPlace(int fd, const uint8_t* data, size_t size) {
    const HardStopHold hold;
    if (!secureSpace(fd, size)) return false;
    // Written in two parts only when a test looks in between.
    const size_t first = midWriteInPlaceForTests != nullptr ? size / 2 : size;
    if (!writeAll(fd, data, first)) return false;
    if (midWriteInPlaceForTests != nullptr) midWriteInPlaceForTests();
    return writeAll(fd, data + first, size - first) && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// For a target that cannot be renamed over: the finished temporary file's
// bytes written into the target itself, as writeInPlace does. `made` is what
// the temporary file was when it was closed; `ours` turns false when its name
// holds something else now, which is neither copied nor to be removed.
bool copyIntoTarget(const FileReplacement& plan, const struct stat& made, bool& ours) {
    if (beforeCopyForTests != nullptr) beforeCopyForTests(plan.temporary);
    const int from = ::open(plan.temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    ours = from >= 0 && ::fstat(from, &info) == 0 && info.st_dev == made.st_dev && info.st_ino == made.st_ino;
    if (!ours) {
        const int failure = from < 0 ? errno : EEXIST;
        if (from >= 0) ::close(from);
        errno = failure;
        return false;
    }
    const int to = openInPlace(plan.target);
    bool copied = to >= 0 && secureSpace(to, static_cast<size_t>(info.st_size));
    uint8_t buffer[65536];
    off_t total = 0;
    while (copied) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        copied = writeAll(to, buffer, static_cast<size_t>(n));
        total += n;
    }
    copied = copied && ::ftruncate(to, total) == 0;
    int failure = errno;
    if (to >= 0 && ::close(to) != 0 && copied) {
        copied = false;
        failure = errno;
    }
    ::close(from);
    errno = failure;
    return copied;
}

// The system's temporary folder as a folder part, ending in '/'.
std::string temporaryFolderPart() {
    std::string folder = temporaryDir().string();
    if (!folder.ends_with('/')) folder += '/';
    return folder;
}

// Why the folder `part` (a folder part: "" or ending in '/') would take no
// new file, as an errno value; 0 when it would.
int folderProblem(const std::string& part) {
    const std::string folder =
        part.empty() ? std::string(".") : part.size() == 1 ? part : part.substr(0, part.size() - 1);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

} // namespace

void setTemporaryLettersForTests(std::string (*letters)()) {
    lettersForTests = letters;
}

void setBeforeCopyForTests(void (*hook)(const std::string& temporary)) {
    beforeCopyForTests = hook;
}

void setMidWriteInPlaceForTests(void (*hook)()) {
    midWriteInPlaceForTests = hook;
}

bool startFileReplacement(const std::string& path, FileReplacement& plan, SpecialFiles special, Writer writer) {
    plan = FileReplacement{};
    const bool writtenInto = special == SpecialFiles::WrittenInto;
    std::string procName;
    if (!resolveName(path, writtenInto, plan.target, procName)) return false;
    // /dev/stdout and its kind: written where the descriptor writes, so that
    // output redirected into a file (">> log.txt") is added to, not replaced.
    if (!procName.empty()) {
        const int own = ownDescriptorOf(procName);
        plan.fd = own >= 0 ? ::fcntl(own, F_DUPFD_CLOEXEC, 0)
                           : openForWriting(procName, O_WRONLY | O_APPEND | O_CLOEXEC);
        return plan.fd >= 0;
    }
    struct stat info {};
    const bool exists = ::lstat(plan.target.c_str(), &info) == 0;
    const bool regular = exists && S_ISREG(info.st_mode);
    // A device or a pipe: renaming over it would replace it.
    if (exists && !regular && !S_ISDIR(info.st_mode) && writtenInto) {
        plan.fd = openForWriting(plan.target, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        return plan.fd >= 0;
    }
    // A file its owner made read-only stays as it is, as with any tool.
    if (regular && ::faccessat(AT_FDCWD, plan.target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    plan.mode = regular ? info.st_mode & 0777 : 0666 & ~currentUmask();
    if (createTemporary(plan, folderPart(plan.target))) {
        plan.regular = true;
        return true;
    }
    // A folder that takes no new file: a file in it that may be written is
    // written in place.
    const int failure = errno;
    if (!regular || (failure != EACCES && failure != EPERM && failure != EROFS)) {
        errno = failure;
        return false;
    }
    plan.fd = openInPlace(plan.target);
    if (plan.fd < 0) return false;
    plan.regular = true;
    if (writer == Writer::ThisProcess) return true;
    // Another program would cut the old file to nothing before its first
    // byte: it writes a file of its own elsewhere, copied in when finished.
    ::close(plan.fd);
    plan.fd = -1;
    plan.copiedIn = true;
    if (!createTemporary(plan, temporaryFolderPart())) {
        plan.regular = false;
        return false;
    }
    return true;
}

bool finishFileReplacement(FileReplacement& plan, bool written) {
    int failure = written ? 0 : errno;
    // The temporary name must still be the file this process made (another
    // writer of the folder could have put something else there).
    bool ours = true;
    struct stat made {};
    if (plan.fd >= 0) {
        if (!plan.temporary.empty()) {
            struct stat named {};
            ours = ::fstat(plan.fd, &made) == 0 && ::lstat(plan.temporary.c_str(), &named) == 0 &&
                   made.st_dev == named.st_dev && made.st_ino == named.st_ino;
            if (written && !ours) {
                written = false;
                failure = EEXIST;
            }
            if (written && !plan.copiedIn && ::fchmod(plan.fd, static_cast<mode_t>(plan.mode)) != 0) {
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
        // A hard stop waits for a copy into the target and for the temporary's removal.
        const HardStopHold hold;
        const bool renamed = written && !plan.copiedIn && ::rename(plan.temporary.c_str(), plan.target.c_str()) == 0;
        if (written && !renamed) {
            written = false;
            failure = plan.copiedIn ? 0 : errno;
            // A file mounted over the name (EBUSY) or another user's file in
            // a sticky folder (EPERM) cannot be renamed over, nor a target
            // from a temporary file elsewhere: it is written in place, as a
            // shell's "> file" writes it.
            if (plan.copiedIn || failure == EBUSY || failure == EPERM) {
                written = copyIntoTarget(plan, made, ours);
                if (!written) failure = errno;
            }
        }
        if (!renamed && ours) ::unlink(plan.temporary.c_str());
        plan.temporary.clear();
        plan.copiedIn = false;
    }
    errno = failure;
    return written;
}

bool replaceFileContents(const std::string& path, const void* data, size_t size, SpecialFiles special) {
    FileReplacement plan;
    if (!startFileReplacement(path, plan, special)) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const bool inPlace = plan.temporary.empty() && plan.regular;
    return finishFileReplacement(plan, inPlace ? writeInPlace(plan.fd, bytes, size) : writeAll(plan.fd, bytes, size));
}

int replacementProblem(const std::string& path, Writer writer, std::string* temporaryFolder) {
    if (temporaryFolder != nullptr) temporaryFolder->clear();
    std::string real, procName;
    if (!resolveName(path, true, real, procName)) return errno;
    struct stat info {};
    // /dev/stdout and its kind: this process's own descriptor must be open
    // for writing; another's is opened through /proc.
    if (!procName.empty()) {
        const int own = ownDescriptorOf(procName);
        if (own < 0) return ::faccessat(AT_FDCWD, procName.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
        const int flags = ::fcntl(own, F_GETFL);
        if (flags == -1) return errno;
        return (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
    }
    const std::string part = folderPart(real);
    if (::lstat(real.c_str(), &info) == 0) {
        // A folder in the name's place is never replaced, nor a socket opened
        // (once its permissions let the open try); any other file that may be
        // written is, in place when its folder takes no new file.
        if (S_ISDIR(info.st_mode)) return EISDIR;
        if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) return errno;
        if (S_ISSOCK(info.st_mode)) return ENXIO;
        if (!S_ISREG(info.st_mode)) return 0;
        if (temporaryNameTooLong(real, part)) return ENAMETOOLONG;
        if (writer == Writer::ThisProcess || folderProblem(part) == 0) return 0;
        // Written in place by another program: through a file of its own in
        // the system's temporary folder.
        const std::string elsewhere = temporaryFolderPart();
        const int problem = temporaryNameTooLong(real, elsewhere) ? ENAMETOOLONG : folderProblem(elsewhere);
        if (problem != 0 && temporaryFolder != nullptr) *temporaryFolder = temporaryDir().string();
        return problem;
    }
    if (errno != ENOENT) return errno;
    // No such file: its folder must take a new one.
    if (temporaryNameTooLong(real, part)) return ENAMETOOLONG;
    return folderProblem(part);
}

int ownDescriptorNamed(const std::string& path) {
    std::string real, procName;
    if (!resolveName(path, true, real, procName) || procName.empty()) return -1;
    return ownDescriptorOf(procName);
}
