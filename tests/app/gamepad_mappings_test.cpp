// Input tests that need GLFW started, and so a display: mapping files, init and
// poll's joystick reads, on a machine without joysticks.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/input.h"
#include "system/platform.h"
#include "sound_files.h"

namespace fs = std::filesystem;

namespace {

const char* const VALID_MAPPING =
    "03000000de280000ff11000001000000,Test Pad,a:b0,b:b1,x:b2,y:b3,back:b6,start:b7,"
    "leftshoulder:b4,rightshoulder:b5,leftx:a0,lefty:a1,platform:Linux,\n";
// Starts like a mapping (a hex digit) but its GUID is too short.
const char* const BROKEN_MAPPING = "0300de28,Broken Pad,a:b0,b:b1,platform:Linux,\n";

class GlfwStarted : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(glfwInit(), GLFW_TRUE) << "no display"; }
    void TearDown() override { glfwTerminate(); }
};

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

int noKeyHeld(GLFWwindow*, int) {
    return GLFW_RELEASE;
}

bool anyJoystick() {
    for (int id = GLFW_JOYSTICK_1; id <= GLFW_JOYSTICK_LAST; ++id)
        if (glfwJoystickPresent(id) == GLFW_TRUE) return true;
    return false;
}

const char* frenchKeyName(int key, int) {
    switch (key) {
    case GLFW_KEY_Q: return "a";
    case GLFW_KEY_A: return "q";
    default: return nullptr;
    }
}

} // namespace

using GamepadMappings = GlfwStarted;

TEST_F(GamepadMappings, TakesTheFirstFileGlfwAccepts) {
    TempFolder tmp;
    fs::create_directories(tmp / "folder.txt");
    writeFile(tmp / "broken.txt", BROKEN_MAPPING);
    writeFile(tmp / "valid.txt", VALID_MAPPING);
    writeFile(tmp / "also_valid.txt", VALID_MAPPING);

    testing::internal::CaptureStdout();
    const fs::path taken = loadGamepadMappingsFrom(
        {tmp / "missing.txt", tmp / "folder.txt", tmp / "broken.txt", tmp / "valid.txt",
         tmp / "also_valid.txt"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[input] gamepad mappings loaded from " + (tmp / "valid.txt").string() + "\n");
    EXPECT_EQ(taken, tmp / "valid.txt");
}

TEST_F(GamepadMappings, FileWithOneBrokenLineIsNotTaken) {
    // GLFW keeps the good lines of such a file, but reports the broken one.
    TempFolder tmp;
    writeFile(tmp / "mixed.txt",
              std::string("# a comment line\n") + VALID_MAPPING + BROKEN_MAPPING);
    writeFile(tmp / "broken.txt", BROKEN_MAPPING);

    testing::internal::CaptureStdout();
    const fs::path taken = loadGamepadMappingsFrom({tmp / "mixed.txt", tmp / "broken.txt"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(taken, fs::path());
    EXPECT_EQ(loadGamepadMappingsFrom({}), fs::path());
}

TEST_F(GamepadMappings, ErrorLeftPendingBeforeDoesNotSpoilTheNextFile) {
    TempFolder tmp;
    writeFile(tmp / "valid.txt", VALID_MAPPING);
    glfwUpdateGamepadMappings(BROKEN_MAPPING);  // leaves GLFW_INVALID_VALUE pending

    testing::internal::CaptureStdout();
    EXPECT_EQ(loadGamepadMappingsFrom({tmp / "valid.txt"}), tmp / "valid.txt");
    testing::internal::GetCapturedStdout();
}

TEST_F(GamepadMappings, LoadsTheFileBesideTheProgram) {
    const fs::path beside = executableDir() / "gamecontrollerdb.txt";
    if (fs::exists(beside)) GTEST_SKIP() << beside << " is already there";
    writeFile(beside, VALID_MAPPING);
    setenv("SDL_GAMECONTROLLERCONFIG", BROKEN_MAPPING, 1);  // handed over, never reported

    testing::internal::CaptureStdout();
    loadGamepadMappings();
    const std::string output = testing::internal::GetCapturedStdout();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    fs::remove(beside);
    EXPECT_EQ(output, "[input] gamepad mappings loaded from " + beside.string() + "\n");
}

class InputWithGlfw : public GlfwStarted {
protected:
    void SetUp() override {
        GlfwStarted::SetUp();
        if (anyJoystick()) GTEST_SKIP() << "a joystick is connected";
    }
};

TEST_F(InputWithGlfw, InitWithoutJoysticksStaysOnTheKeyboard) {
    InputState in;
    testing::internal::CaptureStdout();
    in.init(nullptr, frenchKeyName);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(in.letterKeys['a' - 'a'], GLFW_KEY_Q);
    EXPECT_EQ(in.letterKeys['q' - 'a'], GLFW_KEY_A);
    EXPECT_EQ(in.letterKeys['b' - 'a'], GLFW_KEY_B);
    EXPECT_EQ(in.gamepadId, -1);
    EXPECT_FALSE(in.usingGamepad);
    EXPECT_EQ(in.noticeTime, 0.0f);
}

TEST_F(InputWithGlfw, InitReadsTheLayoutOfTheDisplay) {
    // The virtual display has a US layout, or none that GLFW can name: either way
    // each letter is on its own key.
    InputState in;
    in.init(nullptr);
    for (int i = 0; i < 26; ++i) EXPECT_EQ(in.letterKeys[static_cast<size_t>(i)], GLFW_KEY_A + i);
}

TEST_F(InputWithGlfw, PollFollowsJoystickEvents) {
    InputState in;
    in.readKey = noKeyHeld;
    in.init(nullptr);
    in.gamepadId = 3;  // as if it had been there until now
    in.gamepadName = "Test Pad";
    in.usingGamepad = true;

    onJoystickChanged(3, GLFW_DISCONNECTED);
    testing::internal::CaptureStdout();
    in.poll(1.0f / 60.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[input] gamepad disconnected, using keyboard\n");
    EXPECT_EQ(in.gamepadId, -1);
    EXPECT_FALSE(in.usingGamepad);
    EXPECT_NEAR(in.noticeTime, 3.0f - 1.0f / 60.0f, 1e-5f);

    // The event is handled once: no new look at the joysticks until the next one.
    in.gamepadId = 3;
    in.poll(1.0f / 60.0f);
    EXPECT_EQ(in.gamepadId, 3);
}

TEST_F(InputWithGlfw, PollWithAGamepadThatCannotBeReadCountsNoPadControl) {
    for (bool mapped : {true, false}) {
        InputState in;
        in.readKey = noKeyHeld;
        in.init(nullptr);
        in.gamepadId = 2;  // gone without an event yet
        in.gamepadMapped = mapped;
        in.poll(1.0f / 60.0f);
        for (bool down : in.down) EXPECT_FALSE(down) << mapped;
        EXPECT_EQ(in.gamepadId, 2);
    }
}
