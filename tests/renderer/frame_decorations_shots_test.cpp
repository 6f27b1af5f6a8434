// The animated frame styles in the viewer program: shots of ORBIT, VINES,
// LANTERNS and SCANNER scenes, the four programs run side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "game/scene_code.h"
#include "program_runner.h"
#include "renderer/frame_decorations.h"
#include "test_frames.h"

namespace {

const std::string VIEWER = ORV_VIEWER_PROGRAM;

// A plain NIGHT scene without particles and with CHAMFER blocks, quick to
// draw under software GL, with the given FRAME value.
std::string codeWithFrame(int frame) {
    SceneCode code;
    EXPECT_TRUE(parseSceneCode("0003130400000001040004", code));
    code[FIELD_FRAME] = frame;
    return sceneCodeString(code);
}

} // namespace

TEST(FrameDecorationShots, ViewerShotsOfAnimatedStyles) {
    const int styles[] = {frame_style::ORBIT, frame_style::VINES, frame_style::LANTERNS,
                          frame_style::SCANNER};
    std::string paths[4], codes[4];
    for (int k = 0; k < 4; ++k) {
        codes[k] = codeWithFrame(styles[k]);
        paths[k] = testFramePath("viewer_frame_" + sceneValueName(FIELD_FRAME, styles[k]));
        std::filesystem::remove(paths[k]);
    }
    // A short wait: the scene is in after 0.01 s, and every style moves from the start.
    RunningProgram runs[] = {
        RunningProgram(VIEWER + " --size 320x180 --shot-after 0.5 --shot " + paths[0] + " " + codes[0]),
        RunningProgram(VIEWER + " --size 320x180 --shot-after 0.5 --shot " + paths[1] + " " + codes[1]),
        RunningProgram(VIEWER + " --size 320x180 --shot-after 0.5 --shot " + paths[2] + " " + codes[2]),
        RunningProgram(VIEWER + " --size 320x180 --shot-after 0.5 --shot " + paths[3] + " " + codes[3]),
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(sceneValueName(FIELD_FRAME, styles[k]));
        EXPECT_EQ(runs[k].waitForExit(600), 0) << runs[k].err();
        EXPECT_EQ(runs[k].out().rfind("[orvaview] " + codes[k] + "  |  ", 0), 0u) << runs[k].out();
        EXPECT_NE(runs[k].out().find("[shot] " + paths[k] + "\n"), std::string::npos) << runs[k].out();
        EXPECT_EQ(pngSize(paths[k]), std::make_pair(320, 180));
    }
}
