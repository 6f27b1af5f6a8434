// The capture steps under the GL driver: a clip frame (Renderer::grabFrame
// reading the finished frame back and the write of it, whole, into the
// encoder's pipe, here a process that discards it, with heap allocations
// counted after the first frame), and a screenshot (read-back, flip, PNG
// encoding and the file written whole): a plain shot makes a new file, a
// review shot replaces the one of its name.
#include <benchmark/benchmark.h>

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "system/platform.h"
#include "renderer/renderer.h"

namespace {

// A hidden window of the capture's size, current: its back buffer is what a
// capture reads. Null when there is no display.
GLFWwindow* captureWindow(int width, int height) {
    if (glfwInit() != GLFW_TRUE) return nullptr;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, "capture", nullptr, nullptr);
    if (window == nullptr) return nullptr;
    glfwMakeContextCurrent(window);
    gladLoadGL(glfwGetProcAddress);
    return window;
}

void capture_clipFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    GLFWwindow* window = captureWindow(width, height);
    if (window == nullptr) {
        state.SkipWithError("no display or window");
        return;
    }
    {
        Renderer r;
        r.init(width, height);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        WritingProcess cat = writeProcess("cat > /dev/null");
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        long allocationsAfterFirst = 0;
        bool first = true;
        for (auto _ : state) {
            const long before = heapAllocations();
            r.grabFrame(rgb, w, h);
            std::fwrite(rgb.data(), 1, rgb.size(), cat.input);
            if (!first) allocationsAfterFirst += heapAllocations() - before;
            first = false;
        }
        closeProcess(cat);
        state.counters["allocs_after_first"] = static_cast<double>(allocationsAfterFirst);
        state.counters["frame_MB"] = static_cast<double>(rgb.size()) / 1e6;
    }
    // GLFW stays up: other benchmarks of this program may hold windows.
    glfwDestroyWindow(window);
}
BENCHMARK(capture_clipFrame)->Args({320, 180})->Args({1280, 720})->Unit(benchmark::kMillisecond);

// A 1600 x 900 screenshot of a picture that compresses like a scene (smooth
// gradients under noise): argument 0 writes a new file each time (plain
// shots), 1 replaces one file (review shots).
void capture_screenshot(benchmark::State& state) {
    const bool replace = state.range(0) != 0;
    const int width = 1600, height = 900;
    GLFWwindow* window = captureWindow(width, height);
    if (window == nullptr) {
        state.SkipWithError("no display or window");
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / std::string("orv-shot-bench-").append(std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        Renderer r;
        r.init(width, height);
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
        uint32_t x = 1;
        for (int y = 0; y < height; ++y)
            for (int c = 0; c < width; ++c) {
                uint8_t* p = &rgb[(static_cast<size_t>(y) * width + c) * 3];
                x = x * 1664525u + 1013904223u;
                const int grain = static_cast<int>(x >> 29);
                p[0] = static_cast<uint8_t>(c * 255 / width / 2 + grain);
                p[1] = static_cast<uint8_t>(y * 255 / height / 3 + grain);
                p[2] = static_cast<uint8_t>(90 + grain);
            }
        // Into the back buffer through a framebuffer of a texture holding the picture.
        GLuint texture = 0, framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        int shot = 0;
        bool written = true;
        for (auto _ : state) {
            // Appended, not "s" + a temporary: GCC 12 warns wrongly of overlapping copies there.
            const std::string name = replace ? "review.png" : std::string("s").append(std::to_string(shot++)).append(".png");
            written = r.saveScreenshot((folder / name).string()) && written;
        }
        if (!written) state.SkipWithError("a shot was not written");
        state.counters["png_kB"] =
            static_cast<double>(std::filesystem::file_size(folder / (replace ? "review.png" : "s0.png"))) / 1e3;
    }
    std::filesystem::remove_all(folder);
    glfwDestroyWindow(window);
}
BENCHMARK(capture_screenshot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
