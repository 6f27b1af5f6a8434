// Files replaced whole: a file reported as written is complete, and a failed
// write keeps an older file of the name and leaves no temporary file behind;
// links lead a write only where the kernel's rule for shared folders allows,
// and what a rename cannot replace is written in place, a full disk keeping
// the older file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "own_mounts.h"
#include "process_deadline.h"
#include "program_runner.h"
#include "sound_files.h"
#include "system/stop_signals.h"
#include "system/whole_file.h"

namespace {

namespace fs = std::filesystem;

// 12 KB of noise, the size of a small picture; it starts with a PNG's signature.
const std::string& noise() {
    static const std::string bytes = [] {
        std::string text = "\x89PNG";
        uint32_t x = 12345;
        while (text.size() < 12 * 1024) text += static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
        return text;
    }();
    return bytes;
}

bool writeNoise(const std::string& path) {
    return replaceFileContents(path, noise().data(), noise().size());
}

// What `fd` gives until its end (a pipe's or a socket's other end closed); it is closed then.
std::string readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// writeNoise in a child process whose files may not grow past `limitBytes`,
// so that the write fails in the middle of the file; the child's answer.
bool writeNoiseWithSizeLimit(const std::string& path, rlim_t limitBytes) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
        rlimit limit{limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(writeNoise(path) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Each way a write can fail: the old file of the name stays byte for byte and
// nothing else is left in the folder.
TEST(WholeFile, AFailedWriteKeepsTheOlderFileAndLeavesNothing) {
    const std::string older = "\x89PNG an older picture";
    struct Case {
        const char* what;
        bool (*write)(const fs::path& picture);
    };
    const Case cases[] = {
        {"a write that fails mid-file", [](const fs::path& p) { return writeNoiseWithSizeLimit(p.string(), 4096); }},
        {"a name too long for the file system",
         [](const fs::path& p) {
             return writeNoise((p.parent_path() / (std::string(300, 'n') + ".png")).string());
         }},
        {"a missing folder",
         [](const fs::path& p) { return writeNoise((p.parent_path() / "none/shot.png").string()); }},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const fs::path picture = folder.path() / "shot.png";
        writeTextFile(picture, older);
        EXPECT_FALSE(c.write(picture)) << c.what;
        EXPECT_TRUE(readFile(picture) == older) << c.what;  // no dump of PNG bytes
        EXPECT_EQ(fileNamesIn(folder.path()), std::vector<std::string>{"shot.png"}) << c.what;
    }
    // A folder under the name: the rename fails, the folder stays as it was.
    TempFolder folder;
    fs::create_directory(folder.path() / "shot.png");
    writeTextFile(folder.path() / "shot.png" / "inside", older);
    EXPECT_FALSE(writeNoise((folder.path() / "shot.png").string()));
    EXPECT_EQ(fileNamesIn(folder.path()), std::vector<std::string>{"shot.png"});
    EXPECT_EQ(fileNamesIn(folder.path() / "shot.png"), std::vector<std::string>{"inside"});
}

// What is not a regular file is written in place: a device that reports a
// full disk fails, one that takes everything succeeds, and neither is replaced.
TEST(WholeFile, DevicesAreWrittenInPlace) {
    if (!fs::exists("/dev/full") || !fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/full or /dev/null here";
    EXPECT_FALSE(writeNoise("/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(writeNoise("/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    FileReplacement plan;
    ASSERT_TRUE(startFileReplacement("/dev/null", plan));
    EXPECT_EQ(plan.temporary, "");
    EXPECT_FALSE(plan.regular);
    EXPECT_TRUE(finishFileReplacement(plan, true));
    // A close that fails fails the write (network file systems and quotas
    // report late write errors there); here the descriptor was closed already.
    ASSERT_TRUE(startFileReplacement("/dev/null", plan));
    close(plan.fd);
    EXPECT_FALSE(finishFileReplacement(plan, true));
    EXPECT_EQ(errno, EBADF);
}

// A program's own file (SpecialFiles::Replaced): whatever else stands at its
// name is replaced by the new file and never opened: a FIFO (whose reader,
// here this test, gets nothing), a link (what it leads to stays as it was).
TEST(WholeFile, ReplacedSpecialFilesAreNeverOpened) {
    TempFolder folder;
    writeTextFile(folder / "elsewhere", "another file");
    const fs::path fifo = folder / "fifo.tsv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // a write into it would not wait
    ASSERT_GE(reader, 0);
    fs::create_symlink(folder / "elsewhere", folder / "to-a-file.tsv");
    fs::create_symlink("/dev/null", folder / "to-a-device.tsv");
    for (const char* name : {"fifo.tsv", "to-a-file.tsv", "to-a-device.tsv"}) {
        EXPECT_TRUE(replaceFileContents((folder / name).string(), noise().data(), noise().size(),
                                        SpecialFiles::Replaced))
            << name;
        // (Read only when it is a regular file: opening a FIFO to read waits.)
        const bool regular = fs::is_regular_file(fs::symlink_status(folder / name));
        EXPECT_TRUE(regular) << name;
        EXPECT_TRUE(regular && readFile(folder / name) == noise()) << name;
    }
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
    EXPECT_EQ(readFile(folder / "elsewhere"), "another file");
    EXPECT_EQ(fileNamesIn(folder.path()),
              (std::vector<std::string>{"elsewhere", "fifo.tsv", "to-a-device.tsv", "to-a-file.tsv"}));
}

// Names that stand for an open descriptor (/dev/stdout with the output
// redirected into a file) write where that descriptor writes: at its end when
// opened as ">>" or after a line written through ">", at its offset when
// opened as "1<>" (not appended), into a socket (which no name in /proc
// opens again); what the file held before stays, and it stays the same file.
TEST(WholeFile, DescriptorNamesWriteThroughTheDescriptor) {
    if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc here";
    struct Mode {
        const char* shell;
        int flags;
        off_t at;  // where the descriptor stands: an offset, or -1 for the end
        std::string after;
    };
    const Mode modes[] = {
        {">>", O_WRONLY | O_APPEND, -1, "earlier lines\n" + noise()},
        {">", O_WRONLY, -1, "earlier lines\n" + noise()},
        {"1<>", O_RDWR, 8, "earlier " + noise()},
    };
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        for (const Mode& mode : modes) {
            TempFolder folder;
            const fs::path log = folder / "log.txt";
            writeTextFile(log, "earlier lines\n");
            struct stat before {};
            ASSERT_EQ(stat(log.c_str(), &before), 0);
            // A child whose standard output is the log.
            const pid_t child = fork();
            if (child == 0) {
                const int fd = open(log.c_str(), mode.flags);
                lseek(fd, mode.at < 0 ? 0 : mode.at, mode.at < 0 ? SEEK_END : SEEK_SET);
                dup2(fd, 1);
                _exit(writeNoise(name) ? 0 : 1);
            }
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " " << mode.shell;
            EXPECT_TRUE(readFile(log) == mode.after) << name << " " << mode.shell;
            struct stat after {};
            ASSERT_EQ(stat(log.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << name;
            EXPECT_EQ(fileNamesIn(folder.path()), std::vector<std::string>{"log.txt"}) << name;
        }
        // Standard output a socket: the bytes arrive at its other end. So
        // they do from the first process of a PID namespace (a sandbox) that
        // sees the system's /proc, where its own number names another process.
        std::string why;
        const bool namespaces = !pidNamespacePrefix(why).empty();
        for (const bool inNamespace : {false, true}) {
            if (inNamespace && !namespaces) continue;
            const char* where = inNamespace ? " as a socket, in a PID namespace" : " as a socket";
            int ends[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
            const pid_t child = fork();
            if (child == 0) {
                close(ends[0]);
                dup2(ends[1], 1);
                if (!inNamespace) _exit(writeNoise(name) ? 0 : 1);
                if (unshare(CLONE_NEWPID) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) _exit(2);
                const pid_t first = fork();
                if (first == 0) _exit(writeNoise(name) ? 0 : 1);
                int status = 0;
                _exit(first > 0 && waitpid(first, &status, 0) == first && WIFEXITED(status) ? WEXITSTATUS(status) : 3);
            }
            close(ends[1]);
            const std::string received = readToEnd(ends[0]);
            close(ends[0]);
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << where << ": " << status;
            EXPECT_TRUE(received == noise()) << name << where << ": " << received.size() << " bytes";
        }
    }
}

// A symbolic link keeps pointing at the file it names, which gets the new
// picture; a link to nothing makes its file.
TEST(WholeFile, LinksKeepPointingAtTheirFile) {
    TempFolder folder;
    const fs::path real = folder.path() / "real.png";
    writeTextFile(real, "old");
    fs::create_symlink(real, folder.path() / "link.png");
    fs::create_symlink(folder.path() / "made.png", folder.path() / "dangling.png");
    ASSERT_TRUE(writeNoise((folder.path() / "link.png").string()));
    ASSERT_TRUE(writeNoise((folder.path() / "dangling.png").string()));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.png"));
    EXPECT_EQ(readFile(real), noise());
    EXPECT_EQ(readFile(folder.path() / "made.png"), noise());
    EXPECT_EQ(fileNamesIn(folder.path()),
              (std::vector<std::string>{"dangling.png", "link.png", "made.png", "real.png"}));
}

namespace {

// A symbolic link at `link` to `target`, owned by `owner` (the tests run as
// root to give one to another user).
void plantLink(const fs::path& link, const fs::path& target, uid_t owner) {
    fs::create_symlink(target, link);
    if (lchown(link.c_str(), owner, owner) != 0) ADD_FAILURE() << "cannot give " << link << " away";
}

} // namespace

// A link in a sticky folder that everyone may write (/tmp) is followed only
// when it is the caller's or the folder owner's, at every link on the way, as
// the kernel does where it protects such folders: another user's link planted
// there is refused with EACCES and what it leads to stays as it was (a
// dangling one makes no file). Elsewhere anybody's link is followed, in a
// sticky folder that only its owner and group may write too.
TEST(WholeFile, LinksInSharedFoldersAreFollowedAsTheKernelAllows) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
    const uid_t nobody = 65534;
    struct Case {
        const char* what;
        const char* written;  // the name written, under the test's folder
        const char* reached;  // where the links lead
        int answer;
    };
    const Case cases[] = {
        {"nobody's link in a shared folder", "shared/by-nobody", "victim", EACCES},
        {"nobody's dangling link in a shared folder", "shared/dangling", "created", EACCES},
        {"the caller's link to nobody's link", "shared/by-root", "victim", EACCES},
        {"a folder through nobody's link", "shared/folder-by-nobody/x.png", "folder/x.png", EACCES},
        {"the caller's link in a shared folder", "shared/own", "victim", 0},
        {"nobody's link in nobody's shared folder", "nobodys/by-nobody", "victim", 0},
        {"nobody's link in a folder that is not sticky", "open/by-nobody", "victim", 0},
        {"nobody's link in a sticky folder not everyone may write", "group/by-nobody", "victim", 0},
    };
    for (const Case& c : cases) {
        TempFolder outer;
        const fs::path root = outer.path();
        for (const char* folder : {"shared", "nobodys", "open", "group", "folder"}) fs::create_directory(root / folder);
        chmod((root / "shared").c_str(), 01777);
        chmod((root / "group").c_str(), 01775);
        chmod((root / "nobodys").c_str(), 01777);
        ASSERT_EQ(chown((root / "nobodys").c_str(), nobody, nobody), 0);
        chmod((root / "open").c_str(), 0777);
        writeTextFile(root / "victim", "root's file");
        plantLink(root / "shared/by-nobody", root / "victim", nobody);
        plantLink(root / "shared/dangling", root / "created", nobody);
        plantLink(root / "shared/by-root", "by-nobody", 0);
        plantLink(root / "shared/folder-by-nobody", root / "folder", nobody);
        plantLink(root / "shared/own", root / "victim", 0);
        plantLink(root / "nobodys/by-nobody", root / "victim", nobody);
        plantLink(root / "open/by-nobody", root / "victim", nobody);
        plantLink(root / "group/by-nobody", root / "victim", nobody);

        errno = 0;
        EXPECT_EQ(writeNoise((root / c.written).string()) ? 0 : errno, c.answer) << c.what;
        const fs::path reached = root / c.reached;
        if (c.answer == 0) EXPECT_TRUE(readFile(reached) == noise()) << c.what;
        else if (c.reached == std::string("victim")) EXPECT_EQ(readFile(reached), "root's file") << c.what;
        else EXPECT_FALSE(fs::exists(reached)) << c.what;
        EXPECT_EQ(fileNamesIn(root / "shared"), (std::vector<std::string>{"by-nobody", "by-root", "dangling",
                                                                          "folder-by-nobody", "own"}))
            << c.what;
        for (const std::string& name : fileNamesIn(root / "shared"))
            EXPECT_TRUE(fs::is_symlink(root / "shared" / name)) << c.what << ": " << name;
    }
}

// The temporary file is made by the writer itself: new (a name nobody could
// know in advance, never an existing one), private until finished, beside the
// target with its extension (ffmpeg picks its format by it) and of a length
// that does not depend on the target's name, so that a name at the file
// system's limit can be replaced too. Written through its name, as ffmpeg
// writes it, it ends with the permissions of the file it replaces.
TEST(WholeFile, TemporaryFiles) {
    TempFolder folder;
    const fs::path clip = folder / "clip.mp4";
    writeTextFile(clip, "an older clip");
    fs::permissions(clip, fs::perms::owner_read | fs::perms::owner_write);
    FileReplacement a, b;
    ASSERT_TRUE(startFileReplacement(clip.string(), a));
    ASSERT_TRUE(startFileReplacement(clip.string(), b));
    EXPECT_EQ(a.target, clip.string());
    EXPECT_NE(a.temporary, b.temporary);
    for (const FileReplacement* plan : {&a, &b}) {
        const fs::path temporary = plan->temporary;
        EXPECT_EQ(temporary.parent_path(), folder.path());
        EXPECT_EQ(temporary.extension(), ".mp4");
        EXPECT_TRUE(temporary.filename().string().starts_with(".orv-")) << temporary;
        EXPECT_EQ(temporary.filename().string().find(std::to_string(getpid())), std::string::npos) << temporary;
        struct stat info {};
        ASSERT_EQ(lstat(temporary.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // Nor in another process: children of this one, one after the other, each
    // making its temporary file and removing it again.
    std::vector<std::string> names = {a.temporary, b.temporary};
    for (int k = 0; k < 2; ++k) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t child = fork();
        if (child == 0) {
            FileReplacement plan;
            const bool made = startFileReplacement(clip.string(), plan);
            const std::string name = made ? plan.temporary : "";
            finishFileReplacement(plan, false);
            _exit(write(ends[1], name.data(), name.size()) == static_cast<ssize_t>(name.size()) ? 0 : 1);
        }
        close(ends[1]);
        const std::string name = readToEnd(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
        names.push_back(name);
    }
    writeTextFile(a.temporary, "the new clip");
    EXPECT_TRUE(finishFileReplacement(a, true));
    EXPECT_FALSE(finishFileReplacement(b, false));
    EXPECT_EQ(readFile(clip), "the new clip");
    EXPECT_EQ(fs::status(clip).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fileNamesIn(folder.path()), std::vector<std::string>{"clip.mp4"});

    // Names of any length up to the limit, and an extension too long to keep.
    for (const std::string& name : {std::string(251, 'a') + ".png", std::string(246, 'c') + ".mp4",
                                    "x." + std::string(200, 'e')}) {
        FileReplacement plan;
        ASSERT_TRUE(startFileReplacement((folder / name).string(), plan)) << name.size();
        EXPECT_EQ(fs::path(plan.temporary).filename().string().size(),
                  name.starts_with("x.") ? 21u : 25u) << plan.temporary;
        EXPECT_TRUE(finishFileReplacement(plan, true));
        EXPECT_TRUE(writeNoise((folder / name).string()));
    }
    EXPECT_EQ(fileNamesIn(folder.path()).size(), 4u);
}

namespace {

// The letters of temporary names while a test plants something at the first
// one: "planted00000", then "fresh0000001", "fresh0000002" and so on.
int namesGiven = 0;
std::string plantedThenFresh() {
    if (namesGiven++ == 0) return "planted00000";
    const std::string number = std::to_string(namesGiven - 1);
    return "fresh" + std::string(7 - number.size(), '0') + number;
}

} // namespace

// Whatever stands at a temporary name (another writer's file, a link planted
// to lead the write elsewhere) is passed over for the next name and left as it
// is; a temporary name taken over while the file is written fails the write,
// and what took it is not removed.
TEST(WholeFile, TemporaryNamesOfOthersAreLeftAlone) {
    struct Planted {
        const char* what;
        void (*plant)(const fs::path& name, const fs::path& elsewhere);
    };
    const Planted plants[] = {
        {"a file", [](const fs::path& name, const fs::path&) { writeTextFile(name, "another writer's file"); }},
        {"a link", [](const fs::path& name, const fs::path& elsewhere) { fs::create_symlink(elsewhere, name); }},
    };
    for (const Planted& p : plants) {
        TempFolder folder;
        const fs::path planted = folder / ".orv-planted00000.tmp.png";
        writeTextFile(folder / "elsewhere", "another file");
        p.plant(planted, folder / "elsewhere");
        namesGiven = 0;
        setTemporaryLettersForTests(plantedThenFresh);
        EXPECT_TRUE(writeNoise((folder / "shot.png").string())) << p.what;
        setTemporaryLettersForTests(nullptr);
        EXPECT_TRUE(readFile(folder / "shot.png") == noise()) << p.what;
        EXPECT_EQ(fs::is_symlink(planted), p.what == std::string("a link")) << p.what;
        EXPECT_EQ(readFile(planted), p.what == std::string("a link") ? "another file" : "another writer's file");
        EXPECT_EQ(readFile(folder / "elsewhere"), "another file") << p.what;
        EXPECT_EQ(fileNamesIn(folder.path()),
                  (std::vector<std::string>{".orv-planted00000.tmp.png", "elsewhere", "shot.png"}))
            << p.what;
    }

    TempFolder folder;
    writeTextFile(folder / "shot.png", "an older picture");
    FileReplacement plan;
    ASSERT_TRUE(startFileReplacement((folder / "shot.png").string(), plan));
    const std::string temporary = plan.temporary;
    writeTextFile(folder / "other", "another writer's file");
    fs::rename(folder / "other", temporary);
    EXPECT_FALSE(finishFileReplacement(plan, true));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile(folder / "shot.png"), "an older picture");
    EXPECT_EQ(readFile(temporary), "another writer's file");
}

namespace {

// Runs `write` in a child process as an ordinary user (nobody, when the tests
// run as root, who may write anything): 0 when it returned true, else errno;
// the signal's number, negative, when a signal ended it.
int asOrdinaryUser(bool (*write)(const fs::path& folder), const fs::path& folder) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(255);
        errno = 0;
        _exit(write(folder) ? 0 : (errno != 0 ? errno : 254));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : 253;
}

// In a writer's process: it catches stop signals as the programs do, leaves
// no core file, and writes noise as the picture in `folder`.
bool writeNoiseCatchingStops(const fs::path& folder) {
    const rlimit noCore{};
    setrlimit(RLIMIT_CORE, &noCore);
    catchStopSignals();
    return writeNoise((folder / "shot.png").string());
}

} // namespace

// What the user may not write stays as it is, and what they may write is
// written: a read-only file is refused with "permission denied" whatever its
// folder; a writable file in a folder that takes no new file is written in
// place, as any tool writes it, and holds the new bytes alone.
TEST(WholeFile, PermissionsAreTheUsersOwn) {
    struct Case {
        const char* what;
        fs::perms folder;
        fs::perms file;
        int answer;
    };
    const fs::perms all = fs::perms::all, readOnly = fs::perms::owner_read | fs::perms::group_read |
                                                     fs::perms::others_read;
    const fs::perms searchable = readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const fs::perms readWrite = readOnly | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const Case cases[] = {
        {"a read-only file in a writable folder", all, readOnly, EACCES},
        {"a writable file in a read-only folder", searchable, readWrite, 0},
        {"a read-only file in a read-only folder", searchable, readOnly, EACCES},
    };
    for (const Case& c : cases) {
        TempFolder outer;
        fs::permissions(outer.path(), all);
        const fs::path folder = outer / "folder";
        fs::create_directory(folder);
        writeTextFile(folder / "shot.png", "an older picture, longer than the new one " + std::string(20000, 'x'));
        fs::permissions(folder / "shot.png", c.file);
        fs::permissions(folder, c.folder);
        EXPECT_EQ(asOrdinaryUser([](const fs::path& f) { return writeNoise((f / "shot.png").string()); }, folder),
                  c.answer)
            << c.what;
        EXPECT_EQ(readFile(folder / "shot.png") == noise(), c.answer == 0) << c.what;
        EXPECT_EQ(fs::status(folder / "shot.png").permissions(), c.file) << c.what;
        EXPECT_EQ(fileNamesIn(folder), std::vector<std::string>{"shot.png"}) << c.what;
        fs::permissions(folder, all);
    }
}

// The check at start-up answers as the writer will, asked as an ordinary user
// (nobody, when the tests run as root, who may write anything), the writer's
// own answer beside it: a new file needs a folder that takes one; a file that
// may be written is written in place in a read-only folder; a read-only file
// and a folder in the name's place are refused, and so are a UNIX socket at
// the name (no open takes it) and a name whose temporary file beside it would
// be too long for the system (a name of 4 085 characters); links are followed
// by the writer's rules (another user's, planted in a sticky folder everyone
// may write, is refused). Nothing is opened, so a FIFO at the name does not
// block the check (a reader here lets the writer in). For another program (a
// clip's encoder), a file written in place needs a file of its own in the
// system's temporary folder, which the check names when it takes none.
TEST(WholeFile, TheCheckAnswersAsTheWriter) {
    const ProcessDeadline deadline(60);
    const uid_t nobody = 65534, someoneElse = 1;
    TempFolder root;
    const fs::perms open = fs::perms::all, closed = fs::perms::owner_read | fs::perms::owner_exec |
                                                    fs::perms::group_read | fs::perms::group_exec |
                                                    fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(root.path(), closed);
    for (const char* folder : {"open/a-folder.png", "closed", "shared"}) fs::create_directories(root / folder);
    writeTextFile(root / "a-file", "");
    for (const char* file : {"open/read-only.png", "open/linked.png", "closed/writable.png"})
        writeTextFile(root / file, "");
    fs::permissions(root / "open/read-only.png", fs::perms::owner_read | fs::perms::others_read);
    fs::permissions(root / "open/linked.png", open);
    fs::permissions(root / "closed/writable.png", open);
    const fs::path fifo = root / "open/fifo.mp4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    fs::permissions(fifo, open);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const fs::path socketName = root / "open/socket.png";
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketName.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketName.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    fs::permissions(socketName, open);
    // A folder whose name leaves room for a file's name, not for a temporary one's.
    fs::path deep = root / "open";
    while (deep.string().size() + 101 < 4076) deep /= std::string(99, 'd');
    deep /= std::string(4075 - deep.string().size(), 'e');
    fs::create_directories(deep);
    const std::string longName = (deep / "long.png").string().substr(root.path().string().size() + 1);
    ASSERT_EQ((root / longName).string().size(), 4085u);
    // Folders made open after the files in them.
    for (fs::path folder = deep; folder != root / "open"; folder = folder.parent_path())
        fs::permissions(folder, open);
    plantLink(root / "shared/planted.png", root / "open/linked.png", someoneElse);
    plantLink(root / "shared/dangling.png", root / "open/made.png", someoneElse);
    plantLink(root / "shared/own.png", root / "open/linked.png", nobody);
    fs::permissions(root / "open", open);
    fs::permissions(root / "closed", closed);
    fs::permissions(root / "shared", open | fs::perms::sticky_bit);
    const struct {
        std::string name;
        int answer;
        Writer writer = Writer::ThisProcess;
        const char* temporaryFolder = nullptr;  // TMPDIR, in the root
    } cases[] = {
        {"open/new.png", 0},           {"missing/new.png", ENOENT},        {"a-file/new.png", ENOTDIR},
        {"closed/new.png", EACCES},    {"closed/writable.png", 0},         {"open/read-only.png", EACCES},
        {"open/fifo.mp4", 0},          {"open/a-folder.png", EISDIR},      {"shared/planted.png", EACCES},
        {"shared/dangling.png", EACCES}, {"shared/own.png", 0},            {"open/socket.png", ENXIO},
        {longName, ENAMETOOLONG},
        {"closed/writable.png", 0, Writer::AnotherProgram, "open"},
        {"closed/writable.png", ENOENT, Writer::AnotherProgram, "missing"},
        {"closed/writable.png", ENOTDIR, Writer::AnotherProgram, "a-file"},
        {"closed/writable.png", EACCES, Writer::AnotherProgram, "closed"},
        {"open/new.png", 0, Writer::AnotherProgram, "missing"},
    };
    for (const auto& c : cases) {
        const std::string path = (root / c.name).string();
        const std::string what = c.name.substr(0, 40) + (c.temporaryFolder != nullptr ? c.temporaryFolder : "");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t child = fork();
        if (child == 0) {
            if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(255);
            if (c.temporaryFolder != nullptr) setenv("TMPDIR", (root / c.temporaryFolder).c_str(), 1);
            std::string named;
            int answers[3] = {replacementProblem(path, c.writer, &named), 0, 0};
            answers[2] = named.empty() ? 0 : c.temporaryFolder != nullptr && named == root / c.temporaryFolder ? 1 : 2;
            errno = 0;
            if (c.writer == Writer::ThisProcess) {
                answers[1] = writeNoise(path) ? 0 : errno;
            } else {
                // The other program's file is made, then given up.
                FileReplacement plan;
                answers[1] = startFileReplacement(path, plan, SpecialFiles::WrittenInto, c.writer) ? 0 : errno;
                if (answers[1] == 0) finishFileReplacement(plan, false);
            }
            _exit(write(ends[1], answers, sizeof answers) == sizeof answers ? 0 : 1);
        }
        close(ends[1]);
        const std::string answers = readToEnd(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_EQ(answers.size(), 3 * sizeof(int)) << what;
        int got[3] = {};
        std::memcpy(got, answers.data(), sizeof got);
        EXPECT_EQ(got[0], c.answer) << what;
        EXPECT_EQ(got[1], c.answer) << what;
        // The temporary folder is named when the problem is its own.
        EXPECT_EQ(got[2], c.answer != 0 && c.temporaryFolder != nullptr ? 1 : 0) << what;
    }
    close(reader);
    close(listening);
    EXPECT_FALSE(fs::exists(root / "open/made.png"));
    EXPECT_TRUE(fs::is_empty(deep));
    EXPECT_EQ(fileNamesIn(root / "open"), (std::vector<std::string>{"a-folder.png", std::string(99, 'd'), "fifo.mp4",
                                                                     "linked.png", "new.png", "read-only.png",
                                                                     "socket.png"}));
    fs::permissions(root.path(), open);
    fs::permissions(root / "closed", open);
}

// Targets that cannot be renamed over are written in place: a file mounted
// over the name (EBUSY, as containers do), another user's writable file in a
// sticky folder (EPERM), besides a writable file in a read-only folder. In
// place, the disk space is secured before anything of the old file changes:
// on a full disk the write fails and the older file stays byte for byte. No
// temporary file stays either way.
TEST(WholeFile, WhatCannotBeRenamedOverIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting and another user's files take root";
    TempFolder outer;
    fs::permissions(outer.path(), fs::perms::all);
    const int answer = withOwnMounts([&] {
        const fs::path root = outer.path();
        const std::string older = "an older picture, longer than the new one " + std::string(20000, 'x');
        // A small disk, filled once its files are there.
        const fs::path disk = root / "disk";
        fs::create_directories(disk);
        ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k,mode=0755"), 0) << std::strerror(errno);
        fs::create_directories(disk / "read-only");
        for (const fs::path& file : {root / "mounted", disk / "mounted", disk / "read-only/shot.png"})
            writeTextFile(file, "an older picture");
        chmod((disk / "read-only/shot.png").c_str(), 0666);
        chmod((disk / "read-only").c_str(), 0555);
        fillDisk(disk);
        // The names the files are mounted over, and a sticky folder.
        for (const char* folder : {"plain", "full", "sticky"}) fs::create_directories(root / folder);
        for (const char* folder : {"plain", "full"}) writeTextFile(root / folder / "shot.png", "the name's own file");
        ASSERT_EQ(mount((root / "mounted").c_str(), (root / "plain/shot.png").c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount((disk / "mounted").c_str(), (root / "full/shot.png").c_str(), nullptr, MS_BIND, nullptr), 0);
        chmod((root / "sticky").c_str(), 01777);
        writeTextFile(root / "sticky/shot.png", older);
        chmod((root / "sticky/shot.png").c_str(), 0666);

        struct Case {
            const char* what;
            fs::path folder;
            bool asNobody;
            int answer;
        };
        const Case cases[] = {
            {"a file mounted over the name", root / "plain", false, 0},
            {"a file mounted over the name from a full disk", root / "full", false, ENOSPC},
            {"another user's file in a sticky folder", root / "sticky", true, 0},
            {"a writable file in a read-only folder on a full disk", disk / "read-only", true, ENOSPC},
        };
        for (const Case& c : cases) {
            const fs::path picture = c.folder / "shot.png";
            const std::string before = readFile(picture);
            struct stat was {};
            stat(picture.c_str(), &was);
            errno = 0;
            const auto write = [](const fs::path& folder) { return writeNoise((folder / "shot.png").string()); };
            const int got = c.asNobody ? asOrdinaryUser(write, c.folder) : write(c.folder) ? 0 : errno;
            EXPECT_EQ(got, c.answer) << c.what;
            EXPECT_TRUE(readFile(picture) == (c.answer == 0 ? noise() : before)) << c.what;
            struct stat is {};
            stat(picture.c_str(), &is);
            EXPECT_EQ(is.st_ino, was.st_ino) << c.what;
            EXPECT_EQ(is.st_uid, 0u) << c.what;
            EXPECT_EQ(fileNamesIn(c.folder), std::vector<std::string>{"shot.png"}) << c.what;
        }
        EXPECT_EQ(readFile(root / "mounted"), noise());
        EXPECT_EQ(readFile(disk / "mounted"), "an older picture");
    });
    if (answer == 2) GTEST_SKIP() << "no mount namespace of its own for this test";
    EXPECT_EQ(answer, 0) << "see the failures above";
}


// A reservation that fails part way gives back what it got: on a file system
// that keeps the growth of a failed reservation (ext2, unlike tmpfs), a file
// written in place (nobody's, in a read-only folder) on a disk with some room
// left, but less than the new bytes need, keeps its old length and bytes.
TEST(WholeFile, AFailedReservationGivesBackWhatItGot) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting takes root";
    const ProcessDeadline deadline(60);
    TempFolder outer;
    fs::permissions(outer.path(), fs::perms::all);
    const int answer = withOwnMounts([&] {
        const fs::path disk = outer / "disk";
        mountExt2(outer / "disk.img", disk, 1024);
        fs::create_directories(disk / "read-only");
        writeTextFile(disk / "read-only/shot.png", "an older picture");
        chmod((disk / "read-only/shot.png").c_str(), 0666);
        chmod((disk / "read-only").c_str(), 0555);
        // Three blocks of 1 KB left: less than the new picture's 12 KB.
        fillDisk(disk);
        fs::resize_file(disk / "filler", fs::file_size(disk / "filler") - 3 * 1024);
        EXPECT_EQ(asOrdinaryUser([](const fs::path& folder) { return writeNoise((folder / "shot.png").string()); },
                                 disk / "read-only"),
                  ENOSPC);
        const std::string kept = readFile(disk / "read-only/shot.png");
        EXPECT_TRUE(kept == "an older picture") << kept.size() << " bytes";  // no dump of what grew
        EXPECT_EQ(fileNamesIn(disk / "read-only"), std::vector<std::string>{"shot.png"});
    });
    if (answer == 2) GTEST_SKIP() << "no mount namespace of its own for this test";
    if (answer == 3) GTEST_SKIP() << "no ext2 file system of its own for this test (see the line above)";
    EXPECT_EQ(answer, 0) << "see the failures above";
}

namespace {

// A sticky folder that everyone may write, in `outer`, holding root's
// picture "shot.png" that everyone may write: another user's write replaces
// it by a copy into it, as a rename over another user's file is refused.
fs::path stickyFolderWithRootsPicture(const TempFolder& outer) {
    fs::permissions(outer.path(), fs::perms::all);
    const fs::path sticky = outer / "sticky";
    fs::create_directory(sticky);
    chmod(sticky.c_str(), 01777);
    writeTextFile(sticky / "shot.png", "root's picture");
    chmod((sticky / "shot.png").c_str(), 0666);
    return sticky;
}

} // namespace

// The copy into a target that a rename cannot replace (another user's file in
// a sticky folder) reads the temporary file only while it is still the
// writer's own: one put at its name after it was finished is neither copied
// nor removed, and the write fails with the target as it was.
TEST(WholeFile, ACopyTakesOnlyItsOwnTemporary) {
    if (geteuid() != 0) GTEST_SKIP() << "another user's file takes root";
    const ProcessDeadline deadline(20);
    TempFolder outer;
    const fs::path sticky = stickyFolderWithRootsPicture(outer);
    setBeforeCopyForTests([](const std::string& temporary) {
        writeTextFile(temporary + ".other", "another file");
        fs::rename(temporary + ".other", temporary);
    });
    const int answer =
        asOrdinaryUser([](const fs::path& folder) { return writeNoise((folder / "shot.png").string()); }, sticky);
    setBeforeCopyForTests(nullptr);
    EXPECT_EQ(answer, EEXIST);
    EXPECT_EQ(readFile(sticky / "shot.png"), "root's picture");
    const std::vector<std::string> names = fileNamesIn(sticky);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].starts_with(".orv-")) << names[0];
    EXPECT_EQ(readFile(sticky / names[0]), "another file");
}

// A hard stop (Ctrl-\\) during the copy into a target that a rename cannot
// replace waits for the copy: the target holds the new bytes whole, not a mix
// of old and new, the temporary file is gone, and the writer then ends by the
// signal.
TEST(WholeFile, AHardStopWaitsForACopyIntoTheTarget) {
    if (geteuid() != 0) GTEST_SKIP() << "another user's file takes root";
    const ProcessDeadline deadline(20);
    TempFolder outer;
    const fs::path sticky = stickyFolderWithRootsPicture(outer);
    setBeforeCopyForTests([](const std::string&) { raise(SIGQUIT); });
    const int answer = asOrdinaryUser(writeNoiseCatchingStops, sticky);
    setBeforeCopyForTests(nullptr);
    EXPECT_EQ(answer, -SIGQUIT);
    EXPECT_TRUE(readFile(sticky / "shot.png") == noise()) << "not the new picture";
    EXPECT_EQ(fileNamesIn(sticky), std::vector<std::string>{"shot.png"});
}

namespace {

// The signals that raiseSignalsMidWrite raises, in turn.
std::vector<int> signalsMidWrite;

void raiseSignalsMidWrite() {
    for (const int signal : signalsMidWrite) raise(signal);
}

} // namespace

// A hard stop (Ctrl-\\, or a second request) that comes half way through a
// write over an old file in place (a writable file in a read-only folder)
// waits for the write to end: the file holds the new picture whole, never its
// first half with the old file's bytes after it, and the writer then ends by
// the stop's signal.
TEST(WholeFile, AHardStopWaitsForAWriteInPlace) {
    const ProcessDeadline deadline(20);
    const std::vector<int> cases[] = {{SIGQUIT}, {SIGTERM, SIGINT}};
    for (const std::vector<int>& signals : cases) {
        TempFolder outer;
        fs::permissions(outer.path(), fs::perms::all);
        const fs::path folder = outer / "read-only";
        fs::create_directory(folder);
        // Longer than the new picture, so that a write cut short leaves old bytes.
        writeTextFile(folder / "shot.png", std::string(20000, 'o'));
        chmod((folder / "shot.png").c_str(), 0666);
        chmod(folder.c_str(), 0555);
        signalsMidWrite = signals;
        setMidWriteInPlaceForTests(raiseSignalsMidWrite);
        const int answer = asOrdinaryUser(writeNoiseCatchingStops, folder);
        setMidWriteInPlaceForTests(nullptr);
        EXPECT_EQ(answer, -signals.back()) << strsignal(signals.back());
        const std::string now = readFile(folder / "shot.png");
        EXPECT_TRUE(now == noise()) << strsignal(signals.back()) << ": " << now.size() << " bytes, "
                                    << std::count(now.begin(), now.end(), 'o') << " of them old ones";
        EXPECT_EQ(fileNamesIn(folder), std::vector<std::string>{"shot.png"});
        chmod(folder.c_str(), 0755);
    }
}

namespace {

// Waits for the child `pid` to end and reaps it: its wait status, or -1 when
// it still ran after `seconds` (it is killed then).
int childStatus(pid_t pid, double seconds) {
    int status = 0;
    if (waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) return status;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// A child process that catches stop signals, as the programs do, and writes
// `bytes` as the file `path`: it ends with 0 when written, else errno.
pid_t startWriter(const fs::path& path, const std::string& bytes) {
    const pid_t writer = fork();
    if (writer == 0) {
        catchStopSignals();
        _exit(replaceFileContents(path.string(), bytes.data(), bytes.size()) ? 0 : errno);
    }
    return writer;
}

} // namespace

// A FIFO at the name is written as a shell's "> name" writes it: the writer
// waits for a reader (it sleeps between its tries to open the FIFO); a reader
// that comes during the wait gets every byte, however little the pipe holds at
// a time. A stop request during the wait ends it, and none begins after one:
// the write fails with EINTR and the FIFO stays as it was. Each writer is
// seen waiting before the reader comes or the stop is sent.
TEST(WholeFile, AFifoWaitsForItsReaderUntilAStop) {
    const ProcessDeadline deadline(30);
    constexpr double PATIENCE = 10;
    TempFolder folder;
    const fs::path fifo = folder / "shot.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string picture;
    while (picture.size() < 1024 * 1024) picture += noise();  // far more than a pipe holds

    // A reader comes during the wait.
    const pid_t writer = startWriter(fifo, picture);
    ASSERT_TRUE(waitForSleepInOpenOrPause(writer, PATIENCE)) << "the writer did not wait for a reader";
    // Read once the writer has filled the pipe and waits for room.
    const std::string received = readFifoOnceOpened(fifo, writer, PATIENCE, true);
    const int written = childStatus(writer, PATIENCE);
    EXPECT_TRUE(WIFEXITED(written) && WEXITSTATUS(written) == 0) << written;
    EXPECT_TRUE(received == picture) << received.size() << " bytes";

    // No reader comes: a stop (Ctrl-C) during the wait ends it.
    const pid_t stopped = startWriter(fifo, noise());
    ASSERT_TRUE(waitForSleepInOpenOrPause(stopped, PATIENCE)) << "the writer did not wait for a reader";
    kill(stopped, SIGINT);
    const int status = childStatus(stopped, PATIENCE);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == EINTR) << status;

    // After a stop no wait begins.
    const pid_t late = fork();
    if (late == 0) {
        requestStop(SIGINT);
        _exit(writeNoise(fifo.string()) ? 0 : errno);
    }
    const int lateStatus = childStatus(late, PATIENCE);
    EXPECT_TRUE(WIFEXITED(lateStatus) && WEXITSTATUS(lateStatus) == EINTR) << lateStatus;
    EXPECT_EQ(fileNamesIn(folder.path()), std::vector<std::string>{"shot.png"});
    EXPECT_TRUE(fs::is_fifo(fifo));
}
