// Files replaced whole: a PNG reported as written is complete, and a failed
// write keeps an older file of the name and leaves no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "renderer/png_file.h"
#include "renderer/whole_file.h"
#include "sound_files.h"

namespace {

namespace fs = std::filesystem;

// 64 x 64 pixels of noise: a PNG of about 12 KB that does not compress away.
std::vector<uint8_t> noise() {
    std::vector<uint8_t> rgb(64 * 64 * 3);
    uint32_t x = 12345;
    for (uint8_t& byte : rgb) byte = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    return rgb;
}

bool writeNoisePng(const std::string& path) {
    const std::vector<uint8_t> rgb = noise();
    return writeRgbPng(path, rgb.data(), 64, 64);
}

// writeRgbPng in a child process whose files may not grow past `limitBytes`,
// so that the write fails in the middle of the file; the child's answer.
bool writeNoisePngWithSizeLimit(const std::string& path, rlim_t limitBytes) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
        rlimit limit{limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(writeNoisePng(path) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(WholeFile, APictureReplacesAnOlderOneWhole) {
    TempFolder folder;
    const fs::path picture = folder.path() / "shot.png";
    writeTextFile(picture, "an older, longer picture than the new one could ever be ... " + std::string(20000, 'x'));
    fs::permissions(picture, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(writeNoisePng(picture.string()));
    const std::string png = readFile(picture);
    EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
    EXPECT_EQ(fileNamesIn(folder.path()), std::vector<std::string>{"shot.png"});
    // The replaced file keeps its permissions; a new one gets the usual ones,
    // not a temporary file's.
    EXPECT_EQ(fs::status(picture).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path fresh = folder.path() / "new.png";
    ASSERT_TRUE(writeNoisePng(fresh.string()));
    struct stat info {};
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// Each way a write can fail: the old file of the name stays byte for byte and
// nothing else is left in the folder.
TEST(WholeFile, AFailedWriteKeepsTheOlderFileAndLeavesNothing) {
    const std::string older = "\x89PNG an older picture";
    struct Case {
        const char* what;
        bool (*write)(const fs::path& picture);
    };
    const Case cases[] = {
        {"a write that fails mid-file", [](const fs::path& p) { return writeNoisePngWithSizeLimit(p.string(), 4096); }},
        {"a name too long for the file system",
         [](const fs::path& p) {
             return writeNoisePng((p.parent_path() / (std::string(300, 'n') + ".png")).string());
         }},
        {"a missing folder",
         [](const fs::path& p) { return writeNoisePng((p.parent_path() / "none/shot.png").string()); }},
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
    EXPECT_FALSE(writeNoisePng((folder.path() / "shot.png").string()));
    EXPECT_EQ(fileNamesIn(folder.path()), std::vector<std::string>{"shot.png"});
    EXPECT_EQ(fileNamesIn(folder.path() / "shot.png"), std::vector<std::string>{"inside"});
}

// What is not a regular file is written in place: a device that reports a
// full disk fails, one that takes everything succeeds, and neither is replaced.
TEST(WholeFile, DevicesAreWrittenInPlace) {
    if (!fs::exists("/dev/full") || !fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/full or /dev/null here";
    EXPECT_FALSE(writeNoisePng("/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(writeNoisePng("/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(planFileReplacement("/dev/null").temporary, "");
}

// A symbolic link keeps pointing at the file it names, which gets the new
// picture; a link to nothing makes its file.
TEST(WholeFile, LinksKeepPointingAtTheirFile) {
    TempFolder folder;
    const fs::path real = folder.path() / "real.png";
    writeTextFile(real, "old");
    fs::create_symlink(real, folder.path() / "link.png");
    fs::create_symlink(folder.path() / "made.png", folder.path() / "dangling.png");
    ASSERT_TRUE(writeNoisePng((folder.path() / "link.png").string()));
    ASSERT_TRUE(writeNoisePng((folder.path() / "dangling.png").string()));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.png"));
    EXPECT_TRUE(readFile(real).starts_with("\x89PNG"));
    EXPECT_TRUE(readFile(folder.path() / "made.png").starts_with("\x89PNG"));
    EXPECT_EQ(fileNamesIn(folder.path()),
              (std::vector<std::string>{"dangling.png", "link.png", "made.png", "real.png"}));
}

// The temporary name sits beside the target with the target's extension, so
// that a program choosing a format by extension (ffmpeg) reads it alike.
TEST(WholeFile, TemporaryNamesKeepFolderAndExtension) {
    const FileReplacement a = planFileReplacement("/tmp/orv-no-such/clip.mp4");
    const FileReplacement b = planFileReplacement("/tmp/orv-no-such/clip.mp4");
    EXPECT_EQ(a.target, "/tmp/orv-no-such/clip.mp4");
    EXPECT_EQ(fs::path(a.temporary).parent_path(), "/tmp/orv-no-such");
    EXPECT_EQ(fs::path(a.temporary).extension(), ".mp4");
    EXPECT_TRUE(fs::path(a.temporary).filename().string().starts_with("clip."));
    EXPECT_NE(a.temporary, b.temporary);
}
