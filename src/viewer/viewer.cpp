#include "viewer/viewer.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "music/ascii_title.h"
#include "music/json_quote.h"
#include "music/sections.h"
#include "system/standard_output.h"
#include "system/stop_signals.h"
#include "system/whole_file.h"
#include "viewer/options_file.h"
#include "viewer/viewer_input.h"

namespace {

constexpr float SHOT_STEP = 1.0f / 60.0f;
constexpr float MAX_FRAME_STEP = 0.1f;
constexpr double REVIEW_FILL_LEAD = 1.5;  // the review board is filled this long before the shot

// What a stop before the shot leaves: the shot not taken.
void reportShotStopped(const std::string& shot) {
    std::fprintf(stderr, "[shot] stopped: %s was not taken\n", terminalSafe(shot).c_str());
}

} // namespace

int usualLevel(int section) {
    static const int LEVELS[] = {0, 1, 1, 2, 2, 0, 0};  // INTRO .. OUTRO
    return section >= 0 && section < 7 ? LEVELS[section] : 1;
}

SectionAndLevel startSectionAndLevel(const ViewerOptions& options) {
    SectionAndLevel start;
    if (options.section >= 0) {
        start.section = options.section;
        start.level = usualLevel(options.section);
    }
    if (options.level >= 0) start.level = options.level;
    return start;
}

ViewerState::ViewerState(ViewerOptions opts, std::string root)
    : options(std::move(opts)), sourceRoot(std::move(root)) {
    // A review shot is the plain shot without the menu.
    if (!options.reviewShot.empty()) {
        options.shot = options.reviewShot;
        menuShown = false;
    }
}

int ViewerState::run() {
    if (const int status = startUp(); status != 0) return status;
    while (frame(glfwGetTime())) {
    }
    shutDown();
    return exitStatus;
}

int ViewerState::startUp() {
    // Shot modes are repeatable.
    rng.seed(interactive() ? freshSeed() : 1);
    // A shot that could not be written fails before it renders.
    if (!interactive()) {
        if (const int problem = replacementProblem(options.shot); problem != 0) {
            std::fprintf(stderr, "[shot] could not write %s: %s\n", terminalSafe(options.shot).c_str(),
                         std::strerror(problem));
            return 1;
        }
    }

    // A size no window can have fails like a window that cannot be made,
    // before GLFW sees it (the X server would refuse it only late).
    if (!windowSizeAllowed(options.width, options.height)) {
        std::fprintf(stderr, "could not create an OpenGL 3.3 window\n");
        return 1;
    }
    if (glfwInit() != GLFW_TRUE) {
        std::fprintf(stderr, "glfwInit failed\n");
        return 1;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    if (!interactive()) {
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    }
    window = glfwCreateWindow(options.width, options.height, "Orvaview", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "could not create an OpenGL 3.3 window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(interactive() ? 1 : 0);
    if (gladLoadGL(glfwGetProcAddress) == 0) {
        std::fprintf(stderr, "could not load OpenGL functions\n");
        glfwDestroyWindow(window);
        window = nullptr;
        glfwTerminate();
        return 1;
    }
    glGetError();

    glfwSetWindowUserPointer(window, this);
    installViewerCallbacks(window);

    int fbWidth = 0, fbHeight = 0;
    glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
    if (!renderer.init(fbWidth, fbHeight))
        std::fprintf(stderr, "[gl] warning: renderer init reported a GL error\n");
    framebufferWidth = renderedWidth = fbWidth;
    framebufferHeight = renderedHeight = fbHeight;
    uiScale = menuScale(fbHeight);
    selectedRow = std::clamp(options.select, 0, MENU_ROWS - 1);

    loadSceneOptionsFile(sourceRoot);

    // Every run starts on a partly filled board.
    game.reset(rng());
    game.fillBoardForReview(rng());

    const SectionAndLevel start = startSectionAndLevel(options);
    section = start.section;
    level = start.level;

    if (options.code.empty()) {
        newScene();
    } else {
        // Parsed into a local value: a refused code never leaves the shown one half written.
        SceneCode parsed;
        if (parseSceneCode(options.code, parsed)) {
            code = parsed;
            applyScene(0.01f);
        } else {
            std::fprintf(stderr, "[orvaview] bad scene code '%s', using a random scene\n",
                         terminalSafe(options.code).c_str());
            newScene();
        }
    }

    previousTime = glfwGetTime();
    return 0;
}

bool ViewerState::frame(double now) {
    if (glfwWindowShouldClose(window)) return false;
    // A stop ends the loop; in a shot mode, the shot (which ends it) was not taken yet.
    if (stopRequested()) {
        if (!interactive()) reportShotStopped(options.shot);
        return false;
    }

    const float dt = interactive() ? static_cast<float>(std::min(now - previousTime, double{MAX_FRAME_STEP}))
                                   : SHOT_STEP;
    clock += dt;
    glfwPollEvents();
    // The character of the D press that opened the comment box came in this
    // poll; a D that typed none (Control+D) must not eat the next one.
    swallowNextChar = false;

    readCursor();

    noticeSeconds = std::max(noticeSeconds - dt, 0.0f);
    showSendStatus();

    // A review shot shows a freshly filled board, left alone for its last 1.5 s.
    const double before = shotClock;
    const double after = shotClock + dt;
    const double fillAt = options.shotAfter - REVIEW_FILL_LEAD;
    if (reviewShot() && before < fillAt && fillAt <= after) game.fillBoardForReview(rng());
    if (!(reviewShot() && before >= fillAt)) gameStep(dt);

    game.update(dt);
    for (const GameEvent& event : game.events) renderer.onGameEvent(event);
    game.clearEvents();

    previousTime = now;
    simulateMusic(dt);

    if (framebufferWidth >= 1 && framebufferHeight >= 1) {
        if (framebufferWidth != renderedWidth || framebufferHeight != renderedHeight) {
            renderer.resize(framebufferWidth, framebufferHeight);
            renderedWidth = framebufferWidth;
            renderedHeight = framebufferHeight;
        }
        renderer.renderFrame(game, levels, false, buildMenu(), clock, dt, 1.0f);
    }

    if (!interactive()) {
        shotClock = after;
        if (after >= options.shotAfter) {
            takeShot();
            return false;
        }
    }
    glfwSwapBuffers(window);
    return true;
}

void ViewerState::readCursor() {
    double x = 0.0, y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    glfwGetWindowSize(window, &windowWidth, &windowHeight);
    glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
    placeCursor(x, y);
}

void ViewerState::placeCursor(double x, double y) {
    if (windowWidth <= 0 || windowHeight <= 0) {
        hoverRow = -1;
        sendHover = false;
        return;
    }
    const double fx = x * framebufferWidth / windowWidth;
    const double fy = y * framebufferHeight / windowHeight;
    hoverRow = hoverRowAt(interactive(), windowWidth, typing, fx, fy, uiScale);
    sendHover = sendHoverAt(interactive(), windowWidth, fx, fy, uiScale);
    cursorX = fx;
    cursorY = fy;
}

void ViewerState::showSendStatus() {
    const int status = sendStatus->status.load();
    if (status == lastSendStatus) return;
    lastSendStatus = status;
    if (status == 1) setNotice("SENDING TO THE DASHBOARD...", 1e9f);  // until the status changes
    else setNotice(status == 2 ? "SENT: IN TO PROCESS" : "COULD NOT SEND (SEE THE TERMINAL)", 4.0f);
}

void ViewerState::takeShot() {
    if (!renderer.saveScreenshot(options.shot)) {
        const int error = errno;
        // A stop ended the wait for a FIFO's reader.
        if (error == EINTR && stopRequested()) {
            reportShotStopped(options.shot);
            return;
        }
        std::fprintf(stderr, "[shot] could not write %s: %s\n", terminalSafe(options.shot).c_str(),
                     std::strerror(error));
        exitStatus = 1;
        return;
    }
    // Scripts read these lines: lost, the run fails.
    errno = 0;
    std::printf("[shot] %s\n", terminalSafe(options.shot).c_str());
    if (reviewShot()) {
        std::printf("[review] {\"code\": %s, \"scene\": %s, \"level\": %d, \"section\": %s, \"bpm\": %.0f}\n",
                    jsonQuote(scene.code).c_str(), jsonQuote(scene.description).c_str(), level,
                    jsonQuote(sectionTypeName(static_cast<unsigned>(section))).c_str(), 120.0);
    }
    if (!standardOutputArrived("[shot]")) exitStatus = 1;
}

void ViewerState::shutDown() {
    waitForSends(*sendStatus, sendWaitSeconds);
    glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
}
