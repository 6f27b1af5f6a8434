/*
 * Builds the path of a named PNG in the frames folder, creating that folder, and saves the
 * renderer's screenshot there.
 */
#include "test_frames.h"

#include <filesystem>
#include <system_error>

#include "renderer/renderer.h"

std::string testFramePath(const std::string& name) {
    const std::filesystem::path dir = ORV_TEST_FRAMES_DIR;
    // Errors are dropped, so a path is always returned.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return (dir / (name + ".png")).string();
}

bool saveTestFrame(Renderer& renderer, const std::string& name) {
    return renderer.saveScreenshot(testFramePath(name));
}
