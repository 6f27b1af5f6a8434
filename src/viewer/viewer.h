// The scene viewer's one state record and its run: start-up, the frame loop
// with simulated music and a computer-played board, the two shot modes, and
// the scene operations the menu and keys call.
#pragma once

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
#include "viewer/menu.h"
#include "viewer/menu_geometry.h"
#include "viewer/review_sender.h"
#include "viewer/viewer_options.h"

struct GLFWwindow;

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
    bool escapeClosedBox = false;  // the ESC held down closed the comment box: its repeats do not quit
    bool sendHover = false;
    bool menuShown = true;
    double cursorX = -1.0;
    double cursorY = -1.0;
    std::string comment;
    SendStatus sendStatus = std::make_shared<SendTracker>();
    int lastSendStatus = 0;
    double sendWaitSeconds = SEND_WAIT_SECONDS;  // how long the end waits for a running send
    float noticeSeconds = 0.0f;
    std::string notice;

    // Where the source tree is: the options file and the review tool live there.
    std::string sourceRoot;
    // Run state of the loop.
    double previousTime = 0.0;
    double shotClock = 0.0;
    int windowWidth = 0;        // as read this frame
    int windowHeight = 0;
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    int renderedWidth = 0;      // the size last handed to the renderer
    int renderedHeight = 0;
    int exitStatus = 0;
    MenuFrame menu;  // the frame's menu texts and panels, storage reused

    ViewerState(ViewerOptions options, std::string sourceRoot);
    ViewerState(const ViewerState&) = delete;
    ViewerState& operator=(const ViewerState&) = delete;

    // Start-up, the loop with glfwGetTime, the exit; the exit status.
    int run();
    // Everything before the loop; 0, or 1 when GLFW, the window or GL failed.
    int startUp();
    // One frame at time now; false when the loop is over.
    bool frame(double now);
    // Waits for a running send (waitForSends) and closes the window.
    void shutDown();
    // Saves the frame just drawn to the shot path with its lines (status 1 when it cannot be written).
    void takeShot();

    // Reads the window's size and cursor for the frame, then places the cursor.
    void readCursor();
    // The cursor at window coordinates x, y: in framebuffer pixels, with the
    // menu row and SEND button under it (sizes as the frame read them).
    void placeCursor(double x, double y);
    // The notice for a change of the review send's status since the last frame.
    void showSendStatus();
    // The frame's game step and simulated music (no GL).
    void gameStep(float dt);
    void simulateMusic(float dt);

    // Scene operations.
    // A new scene drawn with the pinned options kept, applied with 1.2 s.
    void newScene();
    // Shows the code at the level and prints the scene line.
    void applyScene(float fadeSeconds);
    // Steps menu row 0..12 by +1 or -1 (option rows skip switched-off values
    // unless --disabled) and applies the result.
    void stepRow(int row, int delta);
    // Switches the value shown in an option row on or off, saves the options
    // file and applies the scene again.
    void toggleShownOption(int row);
    // Hands the comment to the review tool on a thread of its own.
    void sendToDashboard();
    void setNotice(const char* text, float seconds);
    // The frame's menu texts; its panels go to the renderer. Sets uiScale.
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
