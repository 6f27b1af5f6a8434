// Pictures written whole: a PNG reported as written is complete, and an
// encoder that runs out of memory fails like any unwritable picture.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "renderer/png_file.h"
#include "sound_files.h"

namespace {

namespace fs = std::filesystem;

// 64 x 64 pixels of noise: a PNG of about 12 KB that does not compress away.
bool writeNoisePng(const std::string& path) {
    std::vector<uint8_t> rgb(64 * 64 * 3);
    uint32_t x = 12345;
    for (uint8_t& byte : rgb) byte = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    return writeRgbPng(path, rgb.data(), 64, 64);
}

} // namespace

TEST(PngFile, APictureReplacesAnOlderOneWhole) {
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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORV_UNDER_SANITIZER 1
#endif

// An encoder that runs out of memory (the largest window's picture under a
// memory limit) fails like any unwritable picture, never crashes, and leaves
// the older picture alone.
TEST(PngFile, AnEncoderOutOfMemoryFails) {
#ifdef ORV_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers reserve more address space than a limit allows";
#else
    TempFolder folder;
    const fs::path picture = folder / "big.png";
    writeTextFile(picture, "an older picture");
    const pid_t child = fork();
    if (child == 0) {
        // 2048 x 2048 pixels of noise: 12 MB, which no encoding shrinks.
        std::vector<uint8_t> rgb(2048 * 2048 * 3);
        uint32_t x = 12345;
        for (uint8_t& byte : rgb) byte = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
        // Room for the encoder's filtered copy of the pixels, not for its output.
        long sizeKb = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmSize:")) sizeKb = std::atol(line.c_str() + 7);
        const rlim_t bytes = static_cast<rlim_t>(sizeKb) * 1024 + 20 * 1024 * 1024;
        rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
        const bool written = writeRgbPng(picture.string(), rgb.data(), 2048, 2048);
        _exit(written ? 0 : errno == ENOMEM ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(picture), "an older picture");
    EXPECT_EQ(fileNamesIn(folder.path()), std::vector<std::string>{"big.png"});
#endif
}
