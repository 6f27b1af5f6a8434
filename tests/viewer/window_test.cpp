// Keys typed into the visible viewer window with xdotool; they share the
// display's focus with the game's window tests, so they run alone.
#include <gtest/gtest.h>

#include "program_runner.h"

namespace {

const std::string VIEWER = ORV_VIEWER_PROGRAM;

TEST(ViewerWindow, QAndEscapeQuit) {
    for (const char* key : {"q", "Escape"}) {
        RunningProgram viewer(VIEWER + " --size 320x180");
        // The scene line comes once the window is up (a cold shader compile takes a while).
        ASSERT_TRUE(viewer.waitForOutput("  orvalis --scene ", 120)) << viewer.err();
        std::string out, err;
        ASSERT_EQ(runProgram("xdotool search --sync --onlyvisible --name '^Orvaview$' windowfocus --sync && "
                             "xdotool keydown " + std::string(key) + " sleep 0.3 keyup " + key,
                             30, out, err),
                  0)
            << err;
        EXPECT_EQ(viewer.waitForExit(30), 0) << key << viewer.err();
    }
}

} // namespace
