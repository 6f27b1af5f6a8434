// Switching the shown value on and off and saving the options file, each test
// under a temporary source root of its own.
#include <gtest/gtest.h>

#include "game/scene_options.h"
#include "viewer/options_file.h"
#include "viewer_fixture.h"

namespace {

struct OptionsFileTest : testing::Test {
    TempRoot root;
    std::unique_ptr<ViewerState> v;
    std::string out, err;

    void SetUp() override {
        restoreCompiledOptions();
        v = makeViewer(root.string(), "0003131023000200020104");
    }
    void TearDown() override { restoreCompiledOptions(); }

    void toggle(int row) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        v->toggleShownOption(row);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Off and on again: the field stays pinned and the file is as it was.
TEST_F(OptionsFileTest, OffAndOnAgain) {
    const std::string before(compiledSceneOptionsText());
    root.writeOptions(before);
    v->code[FIELD_MOOD] = 0;  // NIGHT, switched on
    toggle(2);
    const std::string path = (root.path() / "src/scene-options.txt").string();
    EXPECT_TRUE(out.starts_with("[orvaview] disabled MOOD NIGHT\n  saved in " + path +
                                " (rebuild orvalis to use it in the game)\n[orvaview] "))
        << out;
    EXPECT_EQ(err, "");
    EXPECT_FALSE(isOptionOn(FIELD_MOOD, 0));
    EXPECT_TRUE(v->pins[FIELD_MOOD]);
    EXPECT_EQ(v->notice, "SAVED: REBUILD THE GAME TO USE IT");
    EXPECT_FLOAT_EQ(v->noticeSeconds, 3.0f);
    EXPECT_NE(root.readOptions().find("\nMOOD NIGHT\nMOOD DUSK\n"), std::string::npos);

    toggle(2);
    EXPECT_TRUE(out.starts_with("[orvaview] enabled MOOD NIGHT\n  saved in ")) << out;
    EXPECT_TRUE(v->pins[FIELD_MOOD]);
    EXPECT_EQ(root.readOptions(), before);
    EXPECT_EQ(entries(root.path() / "src"), std::vector<std::string>{"scene-options.txt"});
}

// PARTICLES 2 switches the PARTICLES entry and names PARTICLES.
TEST_F(OptionsFileTest, SecondParticleLayerNamesParticles) {
    root.writeOptions("");
    parseSceneOptions("");
    v->code[FIELD_PARTICLES] = 1;
    v->code[FIELD_PARTICLES_2] = 29;
    toggle(7);
    EXPECT_TRUE(out.starts_with("[orvaview] disabled PARTICLES " + sceneValueName(FIELD_PARTICLES, 29) + "\n"))
        << out;
    EXPECT_FALSE(isOptionOn(FIELD_PARTICLES, 29));
    EXPECT_TRUE(v->pins[FIELD_PARTICLES_2]);
    EXPECT_EQ(root.readOptions(),
              formatSceneOptionTable({}) + "PARTICLES " + sceneValueName(FIELD_PARTICLES, 29) + "\n");
}

// Values that cannot be switched off, and SECTION and LEVEL: nothing at all.
TEST_F(OptionsFileTest, UnswitchableValuesDoNothing) {
    root.writeOptions("MOOD PALE\n");
    v->code[FIELD_PARTICLES] = 0;
    v->code[FIELD_PARTICLES_2] = 0;
    v->code[FIELD_SURFACE] = 0;
    const SceneOptionTable table = sceneOptionTable();
    for (int row : {0, 1, 4, 6, 7, 8}) {
        toggle(row);
        EXPECT_EQ(out, "") << row;
        EXPECT_EQ(err, "") << row;
    }
    EXPECT_EQ(sceneOptionTable(), table);
    EXPECT_EQ(v->pins, decltype(v->pins){});
    EXPECT_EQ(root.readOptions(), "MOOD PALE\n");
    EXPECT_EQ(v->noticeSeconds, 0.0f);
}

// Without the sources, or with a folder where the file should be: the change
// holds for this run, NOT SAVED shows, nothing is created or left behind.
TEST_F(OptionsFileTest, NotSaved) {
    struct Case {
        const char* what;
        bool srcFolder;
        bool fileIsAFolder;
    };
    for (const Case& c : {Case{"no src", false, false}, Case{"a folder", true, true}}) {
        SCOPED_TRACE(c.what);
        restoreCompiledOptions();
        if (c.fileIsAFolder) fs::create_directories(root.path() / "src/scene-options.txt");
        const std::vector<std::string> before = entries(root.path());
        v->code[FIELD_MOOD] = 2;
        toggle(2);
        EXPECT_TRUE(out.starts_with("[orvaview] disabled MOOD PALE\n[orvaview] ")) << out;  // then the scene line
        const std::string path = (root.path() / "src/scene-options.txt").string();
        EXPECT_TRUE(err.starts_with("[orvaview] could not save " + path + ": ")) << err;
        EXPECT_FALSE(isOptionOn(FIELD_MOOD, 2));
        EXPECT_EQ(v->notice, "OPTIONS NOT SAVED (NO SOURCES)");
        EXPECT_FLOAT_EQ(v->noticeSeconds, 4.0f);
        EXPECT_EQ(entries(root.path()), before);
        if (c.srcFolder) {
            EXPECT_EQ(entries(root.path() / "src"), std::vector<std::string>{"scene-options.txt"});
            EXPECT_TRUE(fs::is_directory(path));
        }
    }
}

// The saved file keeps the old one's permissions.
TEST_F(OptionsFileTest, SavedFileKeepsItsPermissions) {
    root.writeOptions("");
    const fs::path file = root.path() / "src/scene-options.txt";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    std::string error;
    ASSERT_TRUE(saveSceneOptionsFile(root.string(), error)) << error;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(readFile(file), formatSceneOptions());
    EXPECT_FALSE(saveSceneOptionsFile("relative/root", error));
}

} // namespace
