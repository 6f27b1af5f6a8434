// The capture step of a clip frame: Renderer::grabFrame reading the finished
// frame back and the write of it, whole, into the encoder's pipe (here a
// process that discards it), under the GL driver, with heap allocations
// counted after the first frame.
#include <benchmark/benchmark.h>

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <vector>

#include "allocation_counter.h"
#include "music/platform.h"
#include "renderer/renderer.h"

namespace {

void capture_clipFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    // A hidden window of the clip's size: its back buffer is what a clip reads.
    if (glfwInit() != GLFW_TRUE) {
        state.SkipWithError("no display");
        return;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, "capture", nullptr, nullptr);
    if (window == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    glfwMakeContextCurrent(window);
    gladLoadGL(glfwGetProcAddress);
    {
        Renderer r;
        r.init(width, height);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        FILE* pipe = writeProcess("cat > /dev/null");
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        long allocationsAfterFirst = 0;
        bool first = true;
        for (auto _ : state) {
            const long before = heapAllocations();
            r.grabFrame(rgb, w, h);
            std::fwrite(rgb.data(), 1, rgb.size(), pipe);
            if (!first) allocationsAfterFirst += heapAllocations() - before;
            first = false;
        }
        closeProcess(pipe);
        state.counters["allocs_after_first"] = static_cast<double>(allocationsAfterFirst);
        state.counters["frame_MB"] = static_cast<double>(rgb.size()) / 1e6;
    }
    // GLFW stays up: other benchmarks of this program may hold windows.
    glfwDestroyWindow(window);
}
BENCHMARK(capture_clipFrame)->Args({320, 180})->Args({1280, 720})->Unit(benchmark::kMillisecond);

} // namespace
