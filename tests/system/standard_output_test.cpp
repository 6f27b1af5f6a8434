// Which names are standard output: descriptor 1's own names and the other
// names of the file it writes to, while it writes; a device that keeps
// nothing only under descriptor 1's names; a closed standard output
// (reopened for reading) is no file that is written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sound_files.h"
#include "system/standard_output.h"

namespace {

namespace fs = std::filesystem;

// What isStandardOutput answers for each of `names` while descriptor 1 is
// `file` opened with `flags`; descriptor 1 is given back before returning.
std::vector<bool> answersWhileOutputIs(const fs::path& file, int flags, const std::vector<std::string>& names) {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int opened = ::open(file.c_str(), flags);
    std::vector<bool> answers;
    if (saved >= 0 && opened >= 0 && ::dup2(opened, STDOUT_FILENO) == STDOUT_FILENO)
        for (const std::string& name : names) answers.push_back(isStandardOutput(name));
    if (opened >= 0) ::close(opened);
    if (saved >= 0) {
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
    return answers;
}

TEST(StandardOutput, NamesThatOpenIt) {
    TempFolder folder;
    const fs::path output = folder / "out.png", other = folder / "other.png", link = folder / "link.png";
    writeTextFile(output, "");
    writeTextFile(other, "");
    fs::create_symlink(output, link);
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/dev/stdout", true},
        {"/dev/fd/1", true},
        {"/proc/self/fd/1", true},
        {output.string(), true},  // also named by "> out.png"
        {link.string(), true},
        {other.string(), false},
        {(folder / "new.png").string(), false},
        {"/dev/stderr", false},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) names.push_back(c.first);
    const std::vector<bool> writing = answersWhileOutputIs(output, O_WRONLY, names);
    ASSERT_EQ(writing.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(writing[k], cases[k].second) << cases[k].first;
    // A device that keeps nothing counts under descriptor 1's names alone.
    const std::vector<bool> device = answersWhileOutputIs("/dev/null", O_WRONLY, {"/dev/stdout", "/dev/null"});
    EXPECT_EQ(device, (std::vector<bool>{true, false}));
    // Closed when the program started: opened again for reading alone.
    const std::vector<bool> closed = answersWhileOutputIs(output, O_RDONLY, {"/dev/stdout", output.string()});
    EXPECT_EQ(closed, (std::vector<bool>{false, false}));
}

} // namespace
