/*
 * Creates one hidden, fixed-size GLFW window asking for a 3.3 core forward-compatible context and
 * loads the GL functions into it through glad. useGlContext then makes that context current each
 * time a test needs it. Each failure step prints its reason to standard error.
 */
#include "gl_harness.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>

namespace {

void printGlfwError(int code, const char* text) {
    std::fprintf(stderr, "[test] GLFW error %d: %s\n", code, text);
}

GLFWwindow* createWindow() {
    glfwSetErrorCallback(printGlfwError);
    if (glfwInit() != GLFW_TRUE) {
        std::fprintf(stderr, "[test] no display: GLFW could not start\n");
        return nullptr;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* window =
        glfwCreateWindow(GL_HARNESS_WIDTH, GL_HARNESS_HEIGHT, "orv tests", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "[test] no GL 3.3 core context\n");
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    if (gladLoadGL(glfwGetProcAddress) == 0) {
        std::fprintf(stderr, "[test] GL functions could not be loaded\n");
        return nullptr;
    }
    return window;
}

} // namespace

bool useGlContext() {
    // A function-local static, so createWindow runs once per program; if it fails, every later
    // call returns false without trying again.
    static GLFWwindow* window = createWindow();
    if (window == nullptr) return false;
    glfwMakeContextCurrent(window);
    // Clears every pending GL error flag, so the caller's first glGetError reports only errors of
    // its own calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}
