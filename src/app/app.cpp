#include "app/app.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "app/capture.h"
#include "system/stop_signals.h"

float readTestSkipSeconds(const char* text) {
    const float seconds = std::strtof(text, nullptr);
    return std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

App::App(Options opts) : options(std::move(opts)) {}

int App::run() {
    if (const int status = startUp(); status != 0) return status;
    while (frame(glfwGetTime())) {
    }
    shutDown();
    return exitStatus;
}

int App::startUp() {
    if (options.seed != 0) {
        runSeed = options.seed;
    } else {
        std::random_device device("/dev/urandom");
        runSeed = static_cast<uint64_t>(device()) ^
                  static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    const bool interactive = options.interactive();
    // A capture that could not write its output (a clip's name in a format
    // that cannot hold it, too) fails before it renders.
    if (options.clipMode() && !clipFormatKnown(options.clipPath)) return 1;
    if (!captureOutputsWritable(options)) return 1;
    if (options.clipMode()) {
        clipEncoderPath = findClipEncoder();
        if (clipEncoderPath.empty()) return 1;
    }
    // Clips and review shots are pictures to look at: no help lines in them.
    if (options.clipMode() || options.reviewShot()) {
        helpVisible = false;
        helpTime = 0.0f;
    }

    // A size no window can have fails like a window that cannot be made,
    // before GLFW sees it (it would assert, or the X server refuse it late).
    if (!windowSizeAllowed(options.width, options.height)) {
        std::fprintf(stderr, "could not create an OpenGL 3.3 window\n");
        return 1;
    }
    if (glfwInit() != GLFW_TRUE) {
        std::fprintf(stderr, "glfwInit failed\n");
        return 1;
    }
    loadGamepadMappings();

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    if (options.hidden) glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    if (!interactive) glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);

    GLFWmonitor* monitor = options.fullscreen ? glfwGetPrimaryMonitor() : nullptr;
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr) monitor = nullptr;
    const int width = monitor != nullptr ? mode->width : options.width;
    const int height = monitor != nullptr ? mode->height : options.height;
    window = glfwCreateWindow(width, height, "Orvalis", monitor, nullptr);
    // Leaving fullscreen goes to a window of the asked size.
    if (monitor != nullptr) {
        windowRect[2] = options.width;
        windowRect[3] = options.height;
    }
    if (window == nullptr) {
        std::fprintf(stderr, "could not create an OpenGL 3.3 window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    // Capture modes render as fast as they can.
    glfwSwapInterval(interactive && !options.hidden ? 1 : 0);

    if (gladLoadGL(glfwGetProcAddress) == 0) {
        std::fprintf(stderr, "could not load OpenGL functions\n");
        glfwDestroyWindow(window);
        window = nullptr;
        glfwTerminate();
        return 1;
    }
    // The loader may leave an error pending, which renderer.init would report.
    glGetError();

    int fbWidth = 0, fbHeight = 0;
    glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
    if (!renderer.init(fbWidth, fbHeight))
        std::fprintf(stderr, "[gl] warning: renderer init reported a GL error\n");
    // The renderer starts at this size: the first frame need not rebuild its targets.
    framebufferWidth = fbWidth;
    framebufferHeight = fbHeight;
    input.init(window);

    prepareRun();

    previousTime = glfwGetTime();
    return 0;
}

void App::prepareRun() {
    if (!audio.open()) std::fprintf(stderr, "[audio] continuing without sound\n");
    // Capture modes are always silent.
    audio.muted = options.mute || !options.interactive();

    library.sampleRate = audio.sampleRate;
    library.shuffle = options.shuffle;
    // A stop during the window's start-up finds no songs and says nothing
    // here; one while the songs were being found leaves their count untold.
    if (!stopRequested()) {
        library.buildSongList(options.songs);
        if (stopRequested())
            std::printf("[app] stopped while finding songs\n");
        else
            std::printf("[app] %zu songs found\n", library.entries.size());
    }
    library.prefetch(runSeed);

    game.reset(runSeed);
    sceneRng = splitmix64(runSeed ^ 0x77195eedull);
    // No song is loaded yet: the first scene comes from the neutral traits.
    chooseRunScene(SongTraits{}, runSeed);
    renderer.setScene(baseScene, false, 0, 0.01f, 0.0f);

    // Test switches, read once for the run.
    if (const char* skip = std::getenv("ORV_TEST_SKIP")) testSkipSeconds = readTestSkipSeconds(skip);
    fpsReport = std::getenv("ORV_FPS") != nullptr;
    if (const char* fx = std::getenv("ORV_FX")) fxSetting = fx;
    if (const char* at = std::getenv("ORV_FX_AT")) fxAt = std::strtof(at, nullptr);
}

void App::shutDown() {
    // A clip cut short by closing the window (or a stop signal) keeps what was recorded.
    if (clipEncoder.input != nullptr) finishClip(true);
    if (stopRequested()) reportStop();
    audio.close();
    glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
}
