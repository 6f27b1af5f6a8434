// Files replaced whole: a file reported as written is complete, and a failed
// write keeps an older file of the name and leaves no temporary file behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/whole_file.h"
#include "sound_files.h"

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
}

// Names that stand for an open descriptor (/dev/stdout with the output
// redirected into a file) write where that descriptor writes: what the file
// held stays, and it stays the same file.
TEST(WholeFile, DescriptorNamesWriteThroughTheDescriptor) {
    if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc here";
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        for (const bool append : {true, false}) {
            TempFolder folder;
            const fs::path log = folder / "log.txt";
            writeTextFile(log, "earlier lines\n");
            struct stat before {};
            ASSERT_EQ(stat(log.c_str(), &before), 0);
            // A child whose standard output is the log, opened as ">>" or as ">" after one line was written.
            const pid_t child = fork();
            if (child == 0) {
                const int fd = open(log.c_str(), append ? O_WRONLY | O_APPEND : O_WRONLY);
                if (!append) lseek(fd, 0, SEEK_END);
                dup2(fd, 1);
                _exit(writeNoise(name) ? 0 : 1);
            }
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
            const std::string text = readFile(log);
            EXPECT_EQ(text, "earlier lines\n" + noise()) << name << (append ? " >>" : " >");
            struct stat after {};
            ASSERT_EQ(stat(log.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << name;
            EXPECT_EQ(fileNamesIn(folder.path()), std::vector<std::string>{"log.txt"}) << name;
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

// Runs `write` in a child process as an ordinary user (nobody, when the tests
// run as root, who may write anything): 0 when it returned true, else errno.
int asOrdinaryUser(bool (*write)(const fs::path& folder), const fs::path& folder) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(255);
        errno = 0;
        _exit(write(folder) ? 0 : (errno != 0 ? errno : 254));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 253;
}

} // namespace

// What the user may not write stays as it is, and what they may write is
// written: a read-only file is refused with "permission denied" whatever its
// folder; a writable file in a folder that takes no new file is written in
// place, as any tool writes it.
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
        writeTextFile(folder / "shot.png", "an older picture");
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
