// The scene viewer's one state record and its run: start-up, the frame loop
// with simulated music and a computer-played board, the two shot modes, and
// the scene operations the menu and keys call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "renderer/hud_text.h"
#include "renderer/music_levels.h"
#include "renderer/renderer.h"
#include "viewer/viewer_options.h"

struct GLFWwindow;

// State of a review send, shared by the viewer and each send thread:
// 0 idle, 1 sending, 2 sent, 3 failed.
using SendStatus = std::shared_ptr<std::atomic<int>>;

constexpr int MENU_ROWS = 13;

struct ViewerState {
    ViewerOptions options;
    GLFWwindow* window = nullptr;
    Renderer renderer;
    Game game;
    MusicLevels levels;
    std::mt19937_64 rng;
    SceneCode code;
    std::array<bool, SCENE_FIELD_COUNT> pins{};
    Scene scene;
    int section = 1;  // VERSE
    int level = 1;    // MID
    int selectedRow = 0;
    int hoverRow = -1;
    float uiScale = 1.0f;
    double clock = 0.0;
    bool autoplayPlanned = false;
    int autoplayRotation = 0;
    int autoplayColumn = 0;
    float autoplayTimer = 0.0f;
    float gravityAcc = 0.0f;
    float restartTimer = 0.0f;
    float beatPulse = 0.0f;
    double lastBeat = 0.0;
    bool typing = false;
    bool swallowNextChar = false;
    bool sendHover = false;
    bool menuShown = true;
    double cursorX = -1.0;
    double cursorY = -1.0;
    std::string comment;
    SendStatus sendStatus = std::make_shared<std::atomic<int>>(0);
    int lastSendStatus = 0;
    float noticeSeconds = 0.0f;
    std::string notice;

    // Where the source tree is: the options file and the review tool live there.
    std::string sourceRoot;
    // Run state of the loop.
    double previousTime = 0.0;
    double shotClock = 0.0;
    int framebufferWidth = 0;   // as read this frame
    int framebufferHeight = 0;
    int renderedWidth = 0;      // the size last handed to the renderer
    int renderedHeight = 0;
    int exitStatus = 0;
    std::vector<HudText> menuTexts;  // the frame's overlay texts, storage reused

    ViewerState(ViewerOptions options, std::string sourceRoot);
    ViewerState(const ViewerState&) = delete;
    ViewerState& operator=(const ViewerState&) = delete;

    // Start-up, the loop with glfwGetTime, the exit; the exit status.
    int run();
    // Everything before the loop; 0, or 1 when GLFW, the window or GL failed.
    int startUp();
    // One frame at time now; false when the loop is over.
    bool frame(double now);
    // Waits for a running send (at most 60 s) and closes the window.
    void shutDown();
    // Saves the frame just drawn to the shot path with its lines (status 1 when it cannot be written).
    void takeShot();

    // The frame's game step and simulated music (no GL).
    void gameStep(float dt);
    void simulateMusic(float dt);

    // Scene operations.
    void newScene();
    void applyScene(float fadeSeconds);
    // The frame's overlay texts (storage kept from frame to frame).
    const std::vector<HudText>& buildMenu();

    bool interactive() const { return options.interactive(); }
    bool reviewShot() const { return !options.reviewShot.empty(); }
};

// The scene level a section usually has: CHORUS and DROP peak, INTRO, BREAK
// and OUTRO are calm, the rest in between.
int usualLevel(int section);

struct SectionAndLevel {
    int section = 1;  // VERSE
    int level = 1;    // MID
};
// The section and level the viewer starts with: --section with its usual
// level, then --level when given.
SectionAndLevel startSectionAndLevel(const ViewerOptions& options);

// The menu row under the cursor (framebuffer pixels fx, fy) at scale s, -1 for
// none; only when interactive, with a window, while not typing.
int hoverRowAt(bool interactive, int windowWidth, bool typing, double fx, double fy, float s);
// Whether the cursor is over the SEND button.
bool sendHoverAt(bool interactive, int windowWidth, double fx, double fy, float s);
